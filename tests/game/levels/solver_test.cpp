// The section solver on small cases: the star rule, exact packings, mixed containers, and
// sections that cannot be finished at all.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "game/level/level.h"
#include "game/levels/level_solver.h"

namespace {

using Levels::SolverContainer;
using Levels::SolverGroup;

// The arrangement is a real one: every grocery inside its container, no cell used twice,
// every grocery placed once, and its uniform count is what it claims.
void ExpectValid(const std::vector<SolverContainer>& containers,
                 const std::vector<SolverGroup>& groups, const Levels::SectionSolution& s) {
  std::set<std::tuple<int, int, int>> used;
  std::vector<int> placed(groups.size(), 0);
  std::vector<std::set<std::string>> kinds(containers.size());
  for (const auto& p : s.placements) {
    const auto& g = groups[static_cast<size_t>(p.group)];
    const auto& c = containers[static_cast<size_t>(p.container)];
    ASSERT_GE(p.row, 0);
    ASSERT_GE(p.column, 0);
    ASSERT_LE(p.row + g.rows, c.rows);
    ASSERT_LE(p.column + g.columns, c.columns);
    for (int r = p.row; r < p.row + g.rows; ++r)
      for (int col = p.column; col < p.column + g.columns; ++col)
        EXPECT_TRUE(used.insert({p.container, r, col}).second) << "cell used twice";
    ++placed[static_cast<size_t>(p.group)];
    kinds[static_cast<size_t>(p.container)].insert(g.kind);
  }
  for (size_t g = 0; g < groups.size(); ++g)
    EXPECT_EQ(placed[g], groups[g].count) << groups[g].kind;
  int uniform = 0;
  for (const auto& k : kinds) uniform += k.size() <= 1 ? 1 : 0;
  EXPECT_EQ(uniform, s.uniform);
}

TEST(StarRule, CeilingOfTheUniformShareTimesThree) {
  struct Case {
    int uniform, containers, stars;
  };
  const Case cases[] = {{3, 3, 3}, {2, 3, 2},   {1, 3, 1}, {0, 3, 0}, {3, 4, 3},
                        {2, 4, 2}, {1, 4, 1},   {4, 5, 3}, {3, 5, 2}, {5, 6, 3},
                        {4, 6, 2}, {11, 12, 3}, {1, 1, 3}, {0, 1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(MonoObjects::Level::Stars(c.uniform, c.containers), c.stars)
        << c.uniform << " of " << c.containers;
}

TEST(Solver, OneKindPerContainerGivesThreeStars) {
  std::vector<SolverContainer> containers{{2, 3}, {1, 4}};
  std::vector<SolverGroup> groups{{"eggs", 2, 3, 1}, {"can", 1, 1, 4}};
  auto s = Levels::SolveSection(containers, groups);
  ASSERT_TRUE(s.placeable);
  EXPECT_EQ(s.stars, 3);
  EXPECT_EQ(s.uniform, 2);
  EXPECT_TRUE(s.reason.empty());
  ExpectValid(containers, groups, s);
}

TEST(Solver, OneMixedContainerOfFourStillGivesThreeStars) {
  // Peas (1x2) fill only two cells of each row of the 2x3; the cans must share it.
  std::vector<SolverContainer> containers{{2, 2}, {2, 2}, {2, 2}, {2, 3}};
  std::vector<SolverGroup> groups{
      {"pizza", 2, 2, 2}, {"icecream", 2, 1, 2}, {"peas", 1, 2, 2}, {"can", 1, 1, 2}};
  auto s = Levels::SolveSection(containers, groups);
  ASSERT_TRUE(s.placeable);
  EXPECT_EQ(s.uniform, 3);
  EXPECT_EQ(s.stars, 3);
  ExpectValid(containers, groups, s);
}

TEST(Solver, BestStarsBelowThreeComeWithAReason) {
  // A 1x3 shelf holds one 1x2 block at most, so three butter blocks need all three shelves, and
  // the cans must share them: every shelf is mixed.
  std::vector<SolverContainer> containers{{1, 3}, {1, 3}, {1, 3}};
  std::vector<SolverGroup> groups{{"butter", 1, 2, 3}, {"can", 1, 1, 3}};
  auto s = Levels::SolveSection(containers, groups);
  ASSERT_TRUE(s.placeable);
  EXPECT_EQ(s.uniform, 0);
  EXPECT_EQ(s.stars, 0);
  EXPECT_NE(s.reason.find("three stars need 3"), std::string::npos) << s.reason;
  ExpectValid(containers, groups, s);

  // Two of three uniform: two stars.
  std::vector<SolverGroup> two{{"butter", 1, 2, 1}, {"can", 1, 1, 4}, {"jam", 1, 1, 1}};
  s = Levels::SolveSection(containers, two);
  ASSERT_TRUE(s.placeable);
  EXPECT_EQ(s.uniform, 2);
  EXPECT_EQ(s.stars, 2);
  ExpectValid(containers, two, s);
}

TEST(Solver, SectionsThatCannotBeFinished) {
  struct Case {
    const char* name;
    std::vector<SolverContainer> containers;
    std::vector<SolverGroup> groups;
  };
  const Case cases[] = {
      {"too many cells", {{1, 2}}, {{"can", 1, 1, 3}}},
      {"too wide, never turned", {{3, 1}}, {{"carrots", 1, 3, 1}}},
      {"enough cells, wrong shape", {{2, 3}}, {{"butter", 1, 2, 3}}},
      {"no container", {}, {{"can", 1, 1, 1}}},
  };
  for (const auto& c : cases) {
    auto s = Levels::SolveSection(c.containers, c.groups);
    EXPECT_FALSE(s.placeable) << c.name;
    EXPECT_EQ(s.stars, 0) << c.name;
    EXPECT_FALSE(s.reason.empty()) << c.name;
  }
}

TEST(Solver, ExactPackingOfMixedShapes) {
  // A 2x4 holding an egg box (2x3) and two single cans only works with the eggs at one end.
  std::vector<SolverContainer> containers{{2, 4}};
  std::vector<SolverGroup> groups{{"eggs", 2, 3, 1}, {"can", 1, 1, 2}};
  auto s = Levels::SolveSection(containers, groups);
  ASSERT_TRUE(s.placeable);
  EXPECT_EQ(s.stars, 0);  // one container with two kinds
  ExpectValid(containers, groups, s);
}

TEST(Solver, EmptyContainersCountAsUniform) {
  std::vector<SolverContainer> containers{{2, 2}, {2, 2}, {1, 1}};
  std::vector<SolverGroup> groups{{"apple", 1, 1, 3}};
  auto s = Levels::SolveSection(containers, groups);
  ASSERT_TRUE(s.placeable);
  EXPECT_EQ(s.uniform, 3);
  EXPECT_EQ(s.stars, 3);
  ExpectValid(containers, groups, s);
}

TEST(Solver, APreferredKindStaysInItsContainer) {
  // Two identical shelves: either way round gives three stars; the preference decides.
  std::vector<SolverContainer> containers{{1, 4}, {1, 4}};
  std::vector<SolverGroup> groups{{"can", 1, 1, 4}, {"butter", 1, 2, 2}};
  for (int32_t first : {0, 1}) {
    auto s = Levels::SolveSection(containers, groups, {first, 1 - first});
    ASSERT_EQ(s.stars, 3);
    ExpectValid(containers, groups, s);
    for (const auto& p : s.placements) EXPECT_EQ(p.group, p.container == 0 ? first : 1 - first);
  }
}

TEST(Solver, ManyIdenticalContainersStayFast) {
  // Eight identical shelves and four kinds: symmetric roles are searched once.
  std::vector<SolverContainer> containers(8, {1, 4});
  std::vector<SolverGroup> groups{
      {"can", 1, 1, 8}, {"butter", 1, 2, 6}, {"fish", 1, 3, 2}, {"jam", 1, 1, 6}};
  auto s = Levels::SolveSection(containers, groups);
  ASSERT_TRUE(s.placeable);
  ExpectValid(containers, groups, s);
  EXPECT_LT(s.steps, 2000000u);
}

}  // namespace

TEST(Solver, KindsThatFitOnlyOneContainerAndLikeShapedKindsStayFast) {
  struct Case {
    const char* name;
    std::vector<SolverContainer> containers;
    std::vector<SolverGroup> groups;
    std::vector<int32_t> preferred;
    int32_t uniform;
  };
  const Case cases[] = {
      // The pizza fits only the 2x3: a role search that does not see it tries every other
      // kind there first (1.6 million steps).
      {"one place for the pizza",
       {{1, 4}, {1, 3}, {1, 4}, {2, 3}, {1, 4}, {1, 3}},
       {{"apple", 1, 1, 4},
        {"carrots", 1, 3, 1},
        {"pizza", 2, 2, 1},
        {"juice", 1, 1, 4},
        {"sausages", 1, 2, 1},
        {"broccoli", 1, 1, 4}},
       {-1, 0, -1, -1, 0, -1},
       6},
      // Two containers must mix three one-cell kinds: packings that only swap kinds of one
      // footprint are the same packing (1.5 million steps when searched kind by kind).
      {"one-cell kinds mixed",
       {{2, 3}, {1, 2}, {2, 2}, {2, 2}, {1, 4}, {1, 4}, {1, 4}},
       {{"can", 1, 1, 3},
        {"milk", 1, 1, 7},
        {"broccoli", 1, 1, 6},
        {"butter", 1, 2, 1},
        {"watermelon", 2, 2, 1},
        {"icecream", 2, 1, 3}},
       {-1, -1, -1, 0, 2, -1, 1},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Levels::SolveSection(c.containers, c.groups, c.preferred);
    ASSERT_TRUE(s.placeable);
    EXPECT_EQ(s.uniform, c.uniform);
    ExpectValid(c.containers, c.groups, s);
    EXPECT_LT(s.steps, 50000u);
  }
}
