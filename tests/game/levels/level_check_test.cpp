// The level check over files of a content folder: a sound level, one whose best is below three
// stars, and one that breaks a rule.
#include "game/levels/level_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

// Checks levels against a temporary copy of the content folder, so tests can add files without
// touching the sources. The suite shares the copy, while each test gets its own engine and a
// library rooted in it.
class LevelCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One folder per process: CTest runs the cases of this suite side by side.
    root = fs::temp_directory_path() / ("coldcells-level-check-" + std::to_string(::getpid()));
    // The copy below does not overwrite, so files left by an earlier process with the same id
    // would make it fail.
    fs::remove_all(root);
    fs::copy(fs::path(COLDCELLS_SOURCE_DIR) / "content", root, fs::copy_options::recursive);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }

  LevelCheckTest() : library(root) {
    engine::InstallEngineSystems(engine, {});
    Levels::RegisterLevelContentTypes(library.Types());
  }

  // Puts the given text in as section 0 and fills sections 1 to 3 with a 1x2 shelf and two cans,
  // so a poor result points to section 0.
  static void Write(const std::string& name, const std::string& firstSection) {
    const std::string plain =
        R"({"containers": [{"size": [1, 2], "at": [0, 0]}], "groceries": [{"kind": "can", "count": 2}]})";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the check opens it.
    std::ofstream(root / "levels" / name) << R"({"name": "Probe", "sections": [)" << firstSection
                                          << "," << plain << "," << plain << "," << plain << "]}";
  }

  static inline fs::path root;
  engine::Engine engine;
  engine::ContentLibrary library;
};

TEST_F(LevelCheckTest, ASoundLevelReportsThreeStarsPerSection) {
  Write("sound.json",
        R"({"containers": [{"size": [2, 3], "at": [0, 0]}], "groceries": [{"kind": "eggs"}]})");
  auto r = Levels::CheckLevel(library, "levels/sound.json", true);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_TRUE(r.ThreeStars());
  ASSERT_EQ(r.sections.size(), 4u);
  EXPECT_EQ(r.sections[0].containers, 1);
  EXPECT_EQ(r.sections[0].groceries, 1);
  ASSERT_EQ(r.sections[0].solution.placements.size(), 1u);
  EXPECT_EQ(r.sections[0].kinds[0], "eggs");
}

// Few stars are a result, not an error: Ok() stays true and the reason sits in the section's
// solution.
TEST_F(LevelCheckTest, BestStarsBelowThreeFailTheLevelWithTheReason) {
  // Three 1x3 shelves for three butter blocks and three cans: every shelf must mix.
  Write(
      "mixed.json",
      R"({"containers": [{"size": [1, 3], "at": [0, 0]}, {"size": [1, 3], "at": [2, 0]}, {"size": [1, 3], "at": [4, 0]}],
      "groceries": [{"kind": "butter", "count": 3}, {"kind": "can", "count": 3}]})");
  auto r = Levels::CheckLevel(library, "levels/mixed.json", true);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_FALSE(r.ThreeStars());
  EXPECT_EQ(r.sections[0].solution.stars, 0);
  EXPECT_NE(r.sections[0].solution.reason.find("three stars need 3"), std::string::npos);
  // Sections are scored separately, so the plain one keeps its three stars.
  EXPECT_EQ(r.sections[1].solution.stars, 3);
}

// A 1x2 container at column 8 needs columns 8 and 9, but the tray's last column is 8.
TEST_F(LevelCheckTest, ABrokenRuleIsTheLevelsError) {
  Write("broken.json",
        R"({"containers": [{"size": [1, 2], "at": [0, 8]}], "groceries": [{"kind": "can"}]})");
  auto r = Levels::CheckLevel(library, "levels/broken.json", true);
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(r.ThreeStars());
  EXPECT_NE(
      r.error.find(
          "levels/broken.json: /sections/0/containers/0: expected a container inside the tray"),
      std::string::npos)
      << r.error;

  // A file that does not exist is also reported through the error, with its path.
  auto missing = Levels::CheckLevel(library, "levels/none.json", true);
  EXPECT_FALSE(missing.Ok());
  EXPECT_NE(missing.error.find("levels/none.json"), std::string::npos) << missing.error;
}

}  // namespace
