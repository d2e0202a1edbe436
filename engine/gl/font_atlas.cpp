#include "engine/gl/font_atlas.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "engine/log/log.h"

namespace engine::gl {
namespace {

// Symbols beyond Latin-1 that interface texts use: punctuation, arrows, stars, ticks, hearts.
constexpr uint32_t EXTRA_CODEPOINTS[] = {
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190,
    0x2191, 0x2192, 0x2193, 0x21BA, 0x21BB, 0x2605, 0x2606, 0x2665, 0x266A, 0x25B6,
    0x25C0, 0x2713, 0x2714, 0x2715, 0x2716, 0x2717, 0x2699, 0xFFFD,
};

}  // namespace

bool FontAtlas::Place(int w, int h, int& x, int& y) {
  if (_penX + w + 1 > SIZE) {
    _penX = 1;
    _penY += _rowHeight + 1;
    _rowHeight = 0;
  }
  if (_penY + h + 1 > SIZE) return false;
  x = _penX;
  y = _penY;
  _penX += w + 1;
  if (h > _rowHeight) _rowHeight = h;
  return true;
}

bool FontAtlas::AddFont(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = fmt::format("cannot read the font {}", path);
    return false;
  }
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (data.empty() ||
      !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
    error = fmt::format("{} is not a TrueType font", path);
    return false;
  }
  float scale = stbtt_ScaleForPixelHeight(&info, BASE_PIXELS);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  Font font;
  font.ascent = float(ascent) * scale;

  bool full = false;
  auto add = [&](uint32_t cp) {
    int index = stbtt_FindGlyphIndex(&info, int(cp));
    if (index == 0 && cp != ' ') return;
    Glyph g;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &lsb);
    g.advance = float(advance) * scale;
    g.present = true;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf =
        stbtt_GetGlyphSDF(&info, scale, index, PADDING, 128, 128.f / PADDING, &w, &h, &xoff, &yoff);
    if (sdf) {
      int x = 0, y = 0;
      if (Place(w, h, x, y)) {
        for (int row = 0; row < h; ++row)
          std::copy_n(sdf + row * w, w, _pixels.begin() + (ptrdiff_t(y + row) * SIZE + x));
        g.u0 = float(x) / SIZE;
        g.v0 = float(y) / SIZE;
        g.u1 = float(x + w) / SIZE;
        g.v1 = float(y + h) / SIZE;
        g.left = float(xoff);
        g.top = float(-yoff);
        g.width = float(w);
        g.height = float(h);
      } else {
        full = true;
      }
      stbtt_FreeSDF(sdf, nullptr);
    }
    if (cp < 256)
      font.low[cp] = g;
    else
      font.high[cp] = g;
  };
  for (uint32_t cp = 32; cp < 127; ++cp) add(cp);
  for (uint32_t cp = 160; cp < 256; ++cp) add(cp);
  for (uint32_t cp : EXTRA_CODEPOINTS) add(cp);
  if (full) LogWarning("font atlas full: some glyphs of {} are left out", path);
  _fonts.push_back(std::move(font));
  return true;
}

const Glyph* FontAtlas::Find(int font, uint32_t codepoint) const {
  if (font < 0 || font >= FontCount()) return nullptr;
  const Font& f = _fonts[static_cast<size_t>(font)];
  if (codepoint < 256) {
    if (f.low[codepoint].present) return &f.low[codepoint];
  } else if (auto it = f.high.find(codepoint); it != f.high.end()) {
    return &it->second;
  }
  return f.low['?'].present ? &f.low['?'] : nullptr;
}

uint32_t FontAtlas::NextCodepoint(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t b = byte(i++);
  if (b < 0x80) return b;
  int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  return cp;
}

}  // namespace engine::gl
