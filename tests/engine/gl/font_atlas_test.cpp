// The glyph atlas kept between starts: read back exactly as it was saved, and never when the
// file is damaged, stale or made from other font files.
#include "engine/gl/font_atlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace engine::gl {
namespace {

const std::string FONTS = "/usr/share/fonts/truetype/dejavu";

// Gives each test a folder of its own, with the test's name in its path. SetUp deletes it first,
// so files from a run that never reached TearDown cannot change the result.
class FontAtlasCacheTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("coldcells-font-atlas-" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// The assertions on null end only this helper, before it would read through the pointers; the
// caller goes on with the next glyph. Values are compared exactly, since a cache must return what
// was stored.
void ExpectSameGlyph(const Glyph* a, const Glyph* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->u0, b->u0);
  EXPECT_EQ(a->v1, b->v1);
  EXPECT_EQ(a->left, b->left);
  EXPECT_EQ(a->top, b->top);
  EXPECT_EQ(a->width, b->width);
  EXPECT_EQ(a->advance, b->advance);
  EXPECT_EQ(a->present, b->present);
}

TEST_F(FontAtlasCacheTest, ASavedAtlasReadsBackAsItWasBuilt) {
  const std::vector<std::string> fonts = {FONTS + "/DejaVuSans.ttf",
                                          FONTS + "/DejaVuSans-Bold.ttf"};
  FontAtlas built;
  std::string error;
  ASSERT_TRUE(built.AddFont(fonts[0], error)) << error;
  ASSERT_TRUE(built.AddFont(fonts[1], error)) << error;
  const uint64_t key = FontAtlas::CacheKey(fonts);
  const std::string file = (dir / "atlas.bin").string();
  ASSERT_TRUE(built.SaveCache(file, key));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1)
      << "no temporary file is left beside the cache";

  // No font is added here, so whatever it holds comes from the cache file.
  FontAtlas read;
  ASSERT_TRUE(read.LoadCache(file, key));
  ASSERT_EQ(read.FontCount(), 2);
  EXPECT_EQ(read.Pixels(), built.Pixels());
  for (int font = 0; font < 2; ++font) {
    EXPECT_EQ(read.Ascent(font), built.Ascent(font));
    // Plain letters, a space, an accented letter, a symbol, and the highest code point, which no
    // font maps to a character. Find must return a glyph for each, and present must agree between
    // both atlases.
    for (uint32_t cp : {uint32_t('A'), uint32_t('g'), uint32_t(' '), 0xE9u, 0x2605u, 0x10FFFFu})
      ExpectSameGlyph(read.Find(font, cp), built.Find(font, cp));
  }
}

// Starts from one valid file and spoils a single thing per case, so each refusal has one cause.
// The key + 1 case leaves the file intact and changes only what the reader expects.
TEST_F(FontAtlasCacheTest, ADamagedStaleOrMissingCacheIsNotRead) {
  const std::vector<std::string> fonts = {FONTS + "/DejaVuSans.ttf"};
  FontAtlas built;
  std::string error;
  ASSERT_TRUE(built.AddFont(fonts[0], error)) << error;
  const uint64_t key = FontAtlas::CacheKey(fonts);
  const std::filesystem::path good = dir / "good.bin";
  ASSERT_TRUE(built.SaveCache(good.string(), key));
  const std::string bytes = Read(good);
  std::string badMagic = bytes, badFlag = bytes, hugeCount = bytes;
  badMagic[0] = 'X';
  // The sum is byte 60, and the font count below is at byte 16. Both follow the file layout, so a
  // change of layout must change them too, or the cases would damage some other byte.
  badFlag[4 + 4 + 8 + 4 + 4 + 9 * 4] = 7;  // the first glyph's "present" byte
  hugeCount[4 + 4 + 8] = char(0xFF);       // the font count
  struct Case {
    const char* name;
    std::string contents;  // empty: no file
    uint64_t key;
  };
  const Case cases[] = {
      {"no file", "", key},
      {"another key (other fonts, other layout)", bytes, key + 1},
      {"cut short", bytes.substr(0, bytes.size() - 1), key},
      {"longer than written", bytes + "x", key},
      {"only a header", bytes.substr(0, 20), key},
      {"not a cache file", badMagic, key},
      {"a flag that is not 0 or 1", badFlag, key},
      {"an absurd font count", hugeCount, key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / "case.bin";
    // All cases share one file name; without this the outcome of "no file" would depend on its
    // place in the list.
    std::filesystem::remove(file);
    if (!c.contents.empty()) Write(file, c.contents);
    // A new atlas per case, so the count of 0 below speaks for this load alone.
    FontAtlas atlas;
    EXPECT_FALSE(atlas.LoadCache(file.string(), c.key));
    EXPECT_EQ(atlas.FontCount(), 0) << "a refused cache leaves the atlas as it was";
  }
}

TEST_F(FontAtlasCacheTest, TheKeyFollowsTheFontFilesContents) {
  const std::filesystem::path font = dir / "font.ttf";
  std::filesystem::copy_file(FONTS + "/DejaVuSans.ttf", font);
  const uint64_t original = FontAtlas::CacheKey({font.string()});
  EXPECT_EQ(FontAtlas::CacheKey({font.string()}), original);
  std::string bytes = Read(font);
  // Flips one bit in the middle and keeps the size, so a key made from path and size alone would
  // fail here.
  bytes[bytes.size() / 2] ^= 1;
  Write(font, bytes);
  EXPECT_NE(FontAtlas::CacheKey({font.string()}), original);
  Write(font, "");
  // CacheKey gives a value for an empty file and for a missing one as well, and the two must
  // differ.
  const uint64_t empty = FontAtlas::CacheKey({font.string()});
  std::filesystem::remove(font);
  EXPECT_NE(FontAtlas::CacheKey({font.string()}), empty) << "an absent file is not an empty one";
}

}  // namespace
}  // namespace engine::gl
