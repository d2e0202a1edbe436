#pragma once
// FontAtlas: signed-distance glyphs of a few TrueType fonts packed into one 8-bit texture image,
// so text stays crisp at any size and every text of a canvas draws from one texture. Built from
// ASCII, Latin-1 and a few symbols the interface uses; building takes a moment, so a start may
// read the atlas that an earlier one saved for the very same font files instead.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::gl {

struct Glyph {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas texture coordinates, v0 the top row
  float left = 0, top = 0;               // bitmap top-left from the pen, in BASE_PIXELS units, y up
  float width = 0, height = 0;           // bitmap size, same units
  float advance = 0;
  bool present = false;
};

class FontAtlas {
 public:
  static constexpr float BASE_PIXELS = 36.f;  // glyph size in the atlas (ascent - descent)
  static constexpr int PADDING = 5;           // distance-field reach in atlas pixels
  static constexpr int SIZE = 1024;

  // Adds a font file; false (with `error`) when it cannot be read or parsed.
  bool AddFont(const std::string& path, std::string& error);
  int FontCount() const { return static_cast<int>(_fonts.size()); }
  const std::vector<uint8_t>& Pixels() const { return _pixels; }  // empty once released
  // Frees the pixels (once they are uploaded); the glyphs stay. Not to be saved or loaded after.
  void ReleasePixels() { std::vector<uint8_t>().swap(_pixels); }

  // A key for cache files of the atlas of these font files: their contents and the layout of
  // the atlas. Unreadable files count as absent.
  static uint64_t CacheKey(const std::vector<std::string>& fontPaths);
  // Writes the atlas to `path` (a temporary file renamed over it); false when it cannot.
  bool SaveCache(const std::string& path, uint64_t key) const;
  // Replaces this atlas with the one in `path`; false, leaving it as it was, when the file is
  // missing, damaged or saved under another key.
  bool LoadCache(const std::string& path, uint64_t key);

  // The glyph for a code point, falling back to '?'; null when the font has neither.
  const Glyph* Find(int font, uint32_t codepoint) const;
  float Ascent(int font) const {
    return _fonts[static_cast<size_t>(font)].ascent;
  }  // BASE_PIXELS units

  // Decodes one UTF-8 code point at `i`, advancing it; malformed bytes read as U+FFFD.
  static uint32_t NextCodepoint(std::string_view text, size_t& i);

 private:
  struct Font {
    std::array<Glyph, 256> low{};
    std::unordered_map<uint32_t, Glyph> high;
    float ascent = 0;
  };
  bool Place(int w, int h, int& x, int& y);
  std::vector<Font> _fonts;
  std::vector<uint8_t> _pixels = std::vector<uint8_t>(size_t(SIZE) * SIZE, 0);
  int _penX = 1, _penY = 1, _rowHeight = 0;
};

}  // namespace engine::gl
