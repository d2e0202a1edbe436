/*
 * Rasterises font files into one shared distance-field image, looks glyphs up by code point, and
 * round-trips the finished atlas through a binary cache file. AddFont renders glyphs one at a
 * time, asks Place for a spot, and copies the bitmap into the pixels that all fonts share.
 * CacheKey hashes everything a cached atlas is checked against, and SaveCache and LoadCache must
 * agree byte for byte on the file layout. Text drawing then needs only NextCodepoint to decode and
 * Find to get the glyph.
 */
#include "engine/gl/font_atlas.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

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

// Cache files: "CCFA", the format version, the key, then per font its ascent, its 256 low glyphs
// and its other glyphs, then the pixels. Native byte order: the cache belongs to one machine.
constexpr char CACHE_MAGIC[4] = {'C', 'C', 'F', 'A'};
// Written to the file and also hashed into the key. Raise it when the record layout or the way
// glyphs are rendered changes, since the key otherwise covers only sizes, symbols and font bytes.
constexpr uint32_t CACHE_VERSION = 1;
// These limits bound the counts read from a damaged file before they drive allocation or loops.
constexpr uint32_t MAX_CACHED_FONTS = 8;
constexpr uint32_t MAX_CACHED_HIGH_GLYPHS = 4096;

// Takes the running hash and returns the next one, so calls chain; zero bytes leave it unchanged.
uint64_t Fnv1a(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

template <typename T>
void Put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Nine floats and one byte, 37 bytes without struct padding. The order must match
// Reader::GetGlyph.
void PutGlyph(std::string& out, const Glyph& g) {
  for (float f : {g.u0, g.v0, g.u1, g.v1, g.left, g.top, g.width, g.height, g.advance}) Put(out, f);
  Put(out, static_cast<uint8_t>(g.present ? 1 : 0));
}

// Reads from a whole cache file, failing once past its end.
struct Reader {
  // A reference: the string must outlive the reader.
  const std::string& data;
  size_t at = 0;
  bool ok = true;
  template <typename T>
  T Get() {
    T v{};
    // The offset never passes the end of the data, so this subtraction cannot wrap around.
    if (!ok || data.size() - at < sizeof v) {
      ok = false;
      return v;
    }
    std::memcpy(&v, data.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
  Glyph GetGlyph() {
    Glyph g;
    for (float* f : {&g.u0, &g.v0, &g.u1, &g.v1, &g.left, &g.top, &g.width, &g.height, &g.advance})
      *f = Get<float>();
    const uint8_t present = Get<uint8_t>();
    if (present > 1) ok = false;
    g.present = present == 1;
    return g;
  }
};

}  // namespace

uint64_t FontAtlas::CacheKey(const std::vector<std::string>& fontPaths) {
  uint64_t h = 0xcbf29ce484222325ull;
  const float basePixels = BASE_PIXELS;
  for (uint32_t v : {CACHE_VERSION, static_cast<uint32_t>(SIZE), static_cast<uint32_t>(PADDING)})
    h = Fnv1a(h, &v, sizeof v);
  h = Fnv1a(h, &basePixels, sizeof basePixels);
  for (uint32_t cp : EXTRA_CODEPOINTS) h = Fnv1a(h, &cp, sizeof cp);
  for (const std::string& path : fontPaths) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    uint64_t size = std::numeric_limits<uint64_t>::max();  // an absent file differs from any
    if (in) {
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      size = bytes.size();
    }
    // Hashing the size ahead of the contents keeps file boundaries apart: "ab" then "c" gives
    // other input than "a" then "bc". The order of the paths counts too.
    h = Fnv1a(h, &size, sizeof size);
    h = Fnv1a(h, bytes.data(), bytes.size());
  }
  return h;
}

bool FontAtlas::SaveCache(const std::string& path, uint64_t key) const {
  std::string out;
  out.reserve(_pixels.size() + 64 * 1024);
  out.append(CACHE_MAGIC, sizeof CACHE_MAGIC);
  Put(out, CACHE_VERSION);
  Put(out, key);
  Put(out, static_cast<uint32_t>(_fonts.size()));
  for (const Font& f : _fonts) {
    Put(out, f.ascent);
    for (const Glyph& g : f.low) PutGlyph(out, g);
    Put(out, static_cast<uint32_t>(f.high.size()));
    for (const auto& [cp, g] : f.high) {
      Put(out, cp);
      PutGlyph(out, g);
    }
  }
  // The pixels go last and without a length; LoadCache takes whatever remains and checks its size.
  out.append(reinterpret_cast<const char*>(_pixels.data()), _pixels.size());
  // Another start may read the file while this one writes it: it only ever sees a whole one.
  const std::string temp = fmt::format("{}.{}-{}.tmp", path, static_cast<const void*>(this),
                                       std::chrono::steady_clock::now().time_since_epoch().count());
  {
    // The inner scope closes the file before it is renamed.
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush()) {
      file.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::remove(temp.c_str());
  return !ec;
}

// Parses into local fonts and touches the members only after the last check, so a failure halfway
// changes nothing.
bool FontAtlas::LoadCache(const std::string& path, uint64_t key) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < sizeof CACHE_MAGIC || std::memcmp(data.data(), CACHE_MAGIC, 4) != 0)
    return false;
  Reader r{data, sizeof CACHE_MAGIC};
  if (r.Get<uint32_t>() != CACHE_VERSION || r.Get<uint64_t>() != key) return false;
  const uint32_t fontCount = r.Get<uint32_t>();
  if (!r.ok || fontCount == 0 || fontCount > MAX_CACHED_FONTS) return false;
  std::vector<Font> fonts(fontCount);
  for (Font& f : fonts) {
    f.ascent = r.Get<float>();
    for (Glyph& g : f.low) g = r.GetGlyph();
    const uint32_t high = r.Get<uint32_t>();
    if (!r.ok || high > MAX_CACHED_HIGH_GLYPHS) return false;
    for (uint32_t i = 0; i < high && r.ok; ++i) {
      const uint32_t cp = r.Get<uint32_t>();
      f.high[cp] = r.GetGlyph();
    }
  }
  // Exactly one image must remain, 1024 * 1024 = 1048576 bytes; both a truncated file and trailing
  // bytes are refused.
  if (!r.ok || data.size() - r.at != _pixels.size()) return false;
  _fonts = std::move(fonts);
  std::memcpy(_pixels.data(), data.data() + r.at, _pixels.size());
  return true;
}

// Fills rows left to right with a one-pixel gap. A 40-pixel-wide glyph still fits at pen 983 (983
// + 40 + 1 = 1024) but wraps at 984. The next row starts below the tallest glyph of the current
// one. On failure x and y are not set.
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
  // stb_truetype keeps a pointer into these bytes, so they must live until the last glyph is
  // rendered.
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (data.empty() ||
      !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
    error = fmt::format("{} is not a TrueType font", path);
    return false;
  }
  // Makes ascent minus descent 36 pixels: with 1900 and -500 font units the scale is 36 / 2400 =
  // 0.015, and the ascent 28.5.
  float scale = stbtt_ScaleForPixelHeight(&info, BASE_PIXELS);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  Font font;
  font.ascent = float(ascent) * scale;

  bool full = false;
  auto add = [&](uint32_t cp) {
    int index = stbtt_FindGlyphIndex(&info, int(cp));
    // Index 0 means the font lacks the character; it stays absent so Find can fall back. A space
    // is kept regardless, for its advance.
    if (index == 0 && cp != ' ') return;
    Glyph g;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &lsb);
    g.advance = float(advance) * scale;
    g.present = true;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // The outline lies at value 128 and each pixel of distance changes it by 128 / 5 = 25.6, so it
    // reaches 0 five pixels outside. A glyph without an outline gives null and keeps only its
    // advance.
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
        // stb_truetype counts y downwards, the glyph upwards: an offset of -27 becomes a top of
        // 27.
        g.top = float(-yoff);
        g.width = float(w);
        g.height = float(h);
      } else {
        // The glyph is still stored, with zero size, so its advance keeps the text spacing.
        full = true;
      }
      stbtt_FreeSDF(sdf, nullptr);
    }
    if (cp < 256)
      font.low[cp] = g;
    else
      font.high[cp] = g;
  };
  // Control codes, 0 to 31 and 127 to 159, are skipped and stay absent.
  for (uint32_t cp = 32; cp < 127; ++cp) add(cp);
  for (uint32_t cp = 160; cp < 256; ++cp) add(cp);
  for (uint32_t cp : EXTRA_CODEPOINTS) add(cp);
  if (full) LogWarning("font atlas full: some glyphs of {} are left out", path);
  _fonts.push_back(std::move(font));
  return true;
}

// The pointer refers into the stored fonts, so do not keep it across AddFont or LoadCache.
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

// Needs i below text.size(). Each call consumes at least one byte, so a loop over the text ends.
uint32_t FontAtlas::NextCodepoint(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t b = byte(i++);
  if (b < 0x80) return b;
  int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the lead byte's payload bits. For E2 82 AC, extra is 2 and the mask 0x0F, giving 0x2,
  // then 0x82, then 0x20AC.
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so the next call decodes it as a fresh start.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  return cp;
}

}  // namespace engine::gl
