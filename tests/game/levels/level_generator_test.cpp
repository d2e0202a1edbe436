// The level generator: the same request gives the same file, every level it writes passes the
// level check with three stars, requests it cannot meet fail with a reason, and the measured
// difficulty rises with the difficulty asked for.
#include "game/levels/level_generator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/runtime/runtime.h"
#include "game/levels/level_check.h"
#include "game/levels/level_template.h"

namespace {

namespace fs = std::filesystem;

// Tests the generator together with the level check. Levels are generated as text in memory from
// the catalogue of a temporary content copy; a test that wants them checked writes them into that
// copy, where the library can read them.
class LevelGeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("coldcells-level-generator-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(fs::path(COLDCELLS_SOURCE_DIR) / "content", root, fs::copy_options::recursive);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }

  // The content types are registered before the catalogue is loaded through the library. If
  // loading fails, the failure is recorded and the catalogue stays empty.
  LevelGeneratorTest() : library(root) {
    engine::InstallEngineSystems(engine, {});
    Levels::RegisterLevelContentTypes(library.Types());
    auto c = Levels::LoadCatalogue(library);
    EXPECT_TRUE(c) << c.Error();
    if (c) catalogue = *c;
  }

  // The defaults leave the choice to the generator: 0 containers and a mustMix of -1 mean not
  // requested. A mustMix of 0 is a real request, that no container has to mix kinds.
  engine::Expected<Levels::GeneratedLevel> Generate(uint64_t seed, int32_t difficulty,
                                                    int32_t containers = 0, int32_t mustMix = -1) {
    Levels::GeneratorRequest request;
    request.seed = seed;
    request.difficulty = difficulty;
    request.containers = containers;
    request.mustMix = mustMix;
    return Levels::GenerateLevel(catalogue, request, "levels/generated.json");
  }

  static inline fs::path root;
  engine::Engine engine;
  engine::ContentLibrary library;
  Levels::GroceryCatalogue catalogue;
};

TEST_F(LevelGeneratorTest, TheSameRequestGivesTheSameFile) {
  auto a = Generate(42, 6);
  auto b = Generate(42, 6);
  auto other = Generate(43, 6);
  ASSERT_TRUE(a && b && other);
  EXPECT_EQ(a->text, b->text);
  EXPECT_NE(a->text, other->text);
  // A batch takes its seeds from one base number and an index: another index gives another seed,
  // and the same pair repeats it.
  EXPECT_NE(Levels::LevelSeed(7, 0), Levels::LevelSeed(7, 1));
  EXPECT_EQ(Levels::LevelSeed(7, 1), Levels::LevelSeed(7, 1));
}

// A round trip: the generated text is saved, read back and solved by the check, which must agree
// with what the generator reported.
TEST_F(LevelGeneratorTest, EveryLevelPassesTheCheckWithThreeStars) {
  struct Case {
    uint64_t seed;
    int32_t difficulty, containers, mustMix;
  };
  // Seeds 1 to 10 walk through the difficulties with everything else open. The last three rows fix
  // the layout: {13, 5, 8, 2} asks for 8 containers per section, 2 of which must mix.
  const Case cases[] = {{1, 1, 0, -1}, {2, 2, 0, -1},   {3, 3, 0, -1},   {4, 4, 0, -1},
                        {5, 5, 0, -1}, {6, 6, 0, -1},   {7, 7, 0, -1},   {8, 8, 0, -1},
                        {9, 9, 0, -1}, {10, 10, 0, -1}, {11, 10, 0, -1}, {12, 1, 1, 0},
                        {13, 5, 8, 2}, {14, 9, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", difficulty " << c.difficulty);
    auto level = Generate(c.seed, c.difficulty, c.containers, c.mustMix);
    ASSERT_TRUE(level) << level.Error();
    // The seeds differ, so no case overwrites another's file.
    const std::string name = "levels/generated_" + std::to_string(c.seed) + ".json";
    std::ofstream(root / name) << level->text;
    Levels::LevelReport r = Levels::CheckLevel(library, name, true);
    engine.Frame();
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_TRUE(r.ThreeStars());
    ASSERT_EQ(r.sections.size(), 4u);
    for (size_t s = 0; s < r.sections.size(); ++s) {
      const auto& measures = r.sections[s].measures;
      // The check measures the saved level afresh, so a difference means the generator described
      // another level than it wrote.
      EXPECT_EQ(measures.Difficulty(), level->measures[s].Difficulty());
      if (c.containers > 0) {
        EXPECT_EQ(r.sections[s].containers, c.containers);
      }
      if (c.mustMix >= 0) {
        EXPECT_EQ(measures.mustMix, c.mustMix);
      }
    }
  }
}

// Two kinds of refusal are covered: requests ruled out by their numbers, such as difficulty 0 or
// 11 just outside 1 to 10, and a permitted one for which no layout is found.
TEST_F(LevelGeneratorTest, ARequestItCannotMeetFailsWithTheReason) {
  struct Case {
    int32_t difficulty, containers, mustMix;
    const char* reason;
  };
  const Case cases[] = {
      {0, 0, -1, "expected a difficulty from 1 to 10, found 0"},
      {11, 0, -1, "expected a difficulty from 1 to 10, found 11"},
      {5, 13, -1, "expected from 1 to 12 containers per section, found 13"},
      {5, 3, 1, "three stars with 3 containers per section allow at most 0 of them to mix kinds"},
      {1, 0, 1, "three stars with up to 2 containers per section allow at most 0"},
      // Twelve containers fit the tray only as 1x2 shelves in four rows, which the layout does
      // not draw on purpose: the draws run out.
      {5, 12, -1, "no draw met the request in 400 attempts"},
  };
  for (const auto& c : cases) {
    auto level = Generate(1, c.difficulty, c.containers, c.mustMix);
    ASSERT_FALSE(level) << c.reason;
    EXPECT_NE(level.Error().find(c.reason), std::string::npos) << level.Error();
    EXPECT_EQ(level.Error().rfind("levels/generated.json: ", 0), 0u) << level.Error();
  }
}

// Uses the same twelve seeds at every difficulty, so the difficulty is the only input that
// changes.
TEST_F(LevelGeneratorTest, MeasuresRiseWithTheDifficulty) {
  // Holds sums, not averages. Each difficulty adds up the same number of levels, so comparing sums
  // gives the same order as comparing means.
  struct Mean {
    double moves = 0, deadEnds = 0, mustMix = 0, misplaced = 0, filled = 0, difficulty = 0;
  };
  const int32_t difficulties[] = {1, 4, 7, 10};
  std::vector<Mean> means;
  constexpr int LEVELS = 12;
  for (int32_t d : difficulties) {
    Mean m;
    for (int i = 0; i < LEVELS; ++i) {
      auto level = Generate(Levels::LevelSeed(2026, i), d);
      ASSERT_TRUE(level) << level.Error();
      for (const auto& s : level->measures) {
        m.moves += s.moves;
        m.deadEnds += s.deadEnds;
        m.mustMix += s.mustMix;
        m.misplaced += s.misplaced;
        // Free space is turned round so that this value should rise too: 30 percent free counts as
        // 70.
        m.filled += 100 - s.FreePercent();
      }
      // Added once per level, outside the loop over its sections.
      m.difficulty += level->Difficulty();
    }
    means.push_back(m);
  }
  for (size_t i = 1; i < means.size(); ++i) {
    SCOPED_TRACE(testing::Message()
                 << "difficulty " << difficulties[i - 1] << " to " << difficulties[i]);
    EXPECT_GT(means[i].moves, means[i - 1].moves);
    EXPECT_GT(means[i].deadEnds, means[i - 1].deadEnds);
    // These two may stay equal from one step to the next, while the strictly compared values must
    // grow each time.
    EXPECT_GE(means[i].mustMix, means[i - 1].mustMix);
    EXPECT_GE(means[i].misplaced, means[i - 1].misplaced);
    EXPECT_GT(means[i].filled, means[i - 1].filled);
    EXPECT_GT(means[i].difficulty, means[i - 1].difficulty);
  }
  // The ends differ plainly, not by noise.
  EXPECT_GT(means.back().mustMix, 0);
  EXPECT_EQ(means.front().mustMix, 0);
  // With a sum of 20 at difficulty 1, for example, difficulty 10 would have to exceed 50.
  EXPECT_GT(means.back().difficulty, 2.5 * means.front().difficulty);
}

}  // namespace
