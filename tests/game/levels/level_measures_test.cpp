// The measures of a section: what the greedy player runs into, what the best arrangement moves,
// and the free cells left.
#include "game/levels/level_measures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/levels/level_file.h"

namespace {

// Feeds small hand-written sections through the whole chain of parser, solver and measuring, and
// compares each number with one worked out by hand. The catalogue text is parsed once, and its
// kinds give the sizes that the section texts refer to by name. Each section is solved first,
// because the measures are taken from the section together with its solution. A second test fills
// in measures by hand, so the difficulty sums are checked without the parser or the solver.
const char* MEASURED_CATALOGUE = R"({"kinds": [
  {"kind": "can", "size": [1, 1], "look": "groceries/looks/can.json"},
  {"kind": "jam", "size": [1, 1], "look": "groceries/looks/jam.json"},
  {"kind": "butter", "size": [1, 2], "look": "groceries/looks/butter.json"}]})";

struct Case {
  const char* what;
  const char* section;
  // In the first case three cans and one butter make 4 moves, and they cover 3 + 2 = 5 cells of
  // the 3 + 2 there are, so 0 stay free.
  int moves, misplaced, deadEnds, mustMix, freeCells;
};

TEST(LevelMeasures, GreedyDeadEndsMisplacedGroceriesAndFreeCells) {
  auto cat = Levels::ParseCatalogue(MEASURED_CATALOGUE, "groceries.json");
  ASSERT_TRUE(cat) << cat.Error();
  const Case cases[] = {
      {"one kind per container, taken in a good order",
       R"({"containers": [{"size": [1, 3], "at": [0, 0]}, {"size": [1, 2], "at": [2, 0]}],
           "groceries": [{"kind": "can", "count": 3}, {"kind": "butter"}]})",
       4, 0, 0, 0, 0},
      {"the butter first takes the shelf the cans need: the last can has no single-kind place",
       R"({"containers": [{"size": [1, 3], "at": [0, 0]}, {"size": [1, 2], "at": [2, 0]}],
           "groceries": [{"kind": "butter"}, {"kind": "can", "count": 3}]})",
       4, 0, 1, 0, 0},
      {"a can that starts on the butter's shelf must move; the greedy player leaves it there",
       R"({"containers": [{"size": [1, 3], "at": [0, 0]}, {"size": [1, 2], "at": [2, 0]}],
           "groceries": [{"kind": "can", "inside": 1}, {"kind": "can", "count": 2},
                         {"kind": "butter"}]})",
       4, 1, 1, 0, 0},
      {"two kinds and one shelf: it must mix, and one cell stays free",
       R"({"containers": [{"size": [1, 4], "at": [0, 0]}],
           "groceries": [{"kind": "can", "count": 2}, {"kind": "jam"}]})",
       3, 0, 1, 1, 1},
  };
  // Fills the other three places of the four-section level text; only section 0 is measured.
  const std::string plain =
      R"({"containers": [{"size": [1, 2], "at": [0, 0]}], "groceries": [{"kind": "can"}]})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The doubled braces are fmt escapes for the single braces of the JSON object.
    auto level = Levels::ParseLevelFile(
        fmt::format(R"({{"sections": [{}, {}, {}, {}]}})", c.section, plain, plain, plain),
        "levels/m.json", *cat);
    ASSERT_TRUE(level) << level.Error();
    const auto& section = level->sections[0];
    // The same groups go to StartingKinds and SolveSection, since preferences name a group by its
    // index in this list.
    const auto groups = Levels::SolverGroups(section);
    const auto solution = Levels::SolveSection(Levels::SolverContainers(section), groups,
                                               Levels::StartingKinds(section, groups));
    const auto m = Levels::MeasureSection(section, solution);
    EXPECT_EQ(m.moves, c.moves);
    EXPECT_EQ(m.misplaced, c.misplaced);
    EXPECT_EQ(m.deadEnds, c.deadEnds);
    EXPECT_EQ(m.mustMix, c.mustMix);
    EXPECT_EQ(m.freeCells, c.freeCells);
    EXPECT_EQ(m.searchSteps, solution.steps);
  }
}

// The hard section is a copy of the easy one, so it keeps 4 moves and 10 cells. Its 2 dead ends
// add 4, the forced mix 3, the misplaced grocery 1 and the full shelves 5, which makes 17. With 7
// for the easy one the level comes to 24.
TEST(LevelMeasures, DifficultyAddsTheMeasuresUp) {
  Levels::SectionMeasures easy;
  easy.moves = 4;
  easy.cells = 10;
  easy.freeCells = 5;
  Levels::SectionMeasures hard = easy;
  hard.deadEnds = 2;
  hard.mustMix = 1;
  hard.misplaced = 1;
  hard.freeCells = 0;
  EXPECT_EQ(easy.FreePercent(), 50);
  EXPECT_EQ(easy.Difficulty(), 4 + 3);              // half full: 2.5 rounds to 3
  EXPECT_EQ(hard.Difficulty(), 4 + 4 + 3 + 1 + 5);  // tight: 5
  EXPECT_EQ(Levels::LevelDifficulty({easy, hard}), easy.Difficulty() + hard.Difficulty());
}

}  // namespace
