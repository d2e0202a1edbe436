// The solver against plain exhaustive search on many small random sections: the same answer to
// "can it be finished" and the same best number of single-kind containers.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "game/level/level.h"
#include "game/levels/level_solver.h"

namespace {

using Levels::SolverContainer;
using Levels::SolverGroup;

// Finds the best arrangement by trying every position for every grocery, with none of the solver's
// shortcuts, so that the two can be compared. Place goes through the groups in order, marks cells
// and kinds, calls itself for the next grocery and undoes both marks on return. The test draws
// small sections from a fixed seed, runs this search and the solver on each, and compares their
// results. The containers and groups are held by reference and must outlive the search.
struct Brute {
  const std::vector<SolverContainer>& containers;
  const std::vector<SolverGroup>& groups;
  std::vector<std::vector<int>> cells;    // per container: group index + 1, 0 free
  std::vector<std::multiset<int>> kinds;  // per container: groups placed
  // Stays -1 until a complete arrangement is found, which keeps "cannot be finished" apart from
  // "finished with 0 uniform containers".
  int best = -1;

  void Place(size_t group, int left) {
    if (group == groups.size()) {
      int uniform = 0;
      // An empty container has a set of size 0 and counts as uniform too.
      for (const auto& k : kinds) uniform += std::set<int>(k.begin(), k.end()).size() <= 1 ? 1 : 0;
      best = std::max(best, uniform);
      return;
    }
    if (left == 0) {
      // After the last group this passes 0 and an index equal to groups.size(), which the first
      // test of the next call catches before groups is read.
      Place(group + 1, group + 1 < groups.size() ? groups[group + 1].count : 0);
      return;
    }
    const SolverGroup& g = groups[group];
    for (size_t c = 0; c < containers.size(); ++c)
      for (int r = 0; r + g.rows <= containers[c].rows; ++r)
        for (int col = 0; col + g.columns <= containers[c].columns; ++col) {
          if (!Free(c, r, col, g)) continue;
          Mark(c, r, col, g, static_cast<int>(group) + 1);
          kinds[c].insert(static_cast<int>(group));
          Place(group, left - 1);
          // Erases through an iterator to take out one copy; erasing by value would drop all
          // groceries of this group from the container.
          kinds[c].erase(kinds[c].find(static_cast<int>(group)));
          Mark(c, r, col, g, 0);
          // All containers uniform cannot be beaten, so the search unwinds, after the marks have
          // been undone.
          if (best == static_cast<int>(containers.size())) return;
        }
  }
  bool Free(size_t c, int r, int col, const SolverGroup& g) const {
    for (int y = r; y < r + g.rows; ++y)
      for (int x = col; x < col + g.columns; ++x)
        if (cells[c][static_cast<size_t>(y * containers[c].columns + x)]) return false;
    return true;
  }
  void Mark(size_t c, int r, int col, const SolverGroup& g, int v) {
    for (int y = r; y < r + g.rows; ++y)
      for (int x = col; x < col + g.columns; ++x)
        cells[c][static_cast<size_t>(y * containers[c].columns + x)] = v;
  }
};

TEST(SolverCross, MatchesExhaustiveSearchOnSmallSections) {
  std::mt19937 rng(12345);
  const std::vector<std::pair<int, int>> shapes{{1, 1}, {1, 2}, {2, 1}, {1, 3}, {2, 2}, {2, 3}};
  int unplaceable = 0, mixed = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<SolverContainer> containers;
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i)
      containers.push_back({1 + static_cast<int>(rng() % 2), 1 + static_cast<int>(rng() % 4)});
    std::vector<SolverGroup> groups;
    const int k = 1 + static_cast<int>(rng() % 3);
    int items = 0;
    for (int i = 0; i < k; ++i) {
      auto [rows, columns] = shapes[rng() % shapes.size()];
      const int count = 1 + static_cast<int>(rng() % 3);
      items += count;
      groups.push_back({"kind" + std::to_string(i), rows, columns, count});
    }
    // Three groups of three could give 9 groceries; the search grows too quickly with their
    // number, so sections above 7 are skipped.
    if (items > 7) continue;
    Brute brute{containers, groups, {}, {}, -1};
    for (const auto& c : containers)
      brute.cells.emplace_back(static_cast<size_t>(c.rows * c.columns), 0);
    brute.kinds.resize(containers.size());
    brute.Place(0, groups[0].count);

    auto s = Levels::SolveSection(containers, groups);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(s.placeable, brute.best >= 0);
    if (brute.best < 0) {
      ++unplaceable;
      continue;
    }
    EXPECT_EQ(s.uniform, brute.best);
    EXPECT_EQ(s.stars, MonoObjects::Level::Stars(brute.best, n));
    EXPECT_EQ(s.placements.size(), static_cast<size_t>(items));
    mixed += brute.best < n ? 1 : 0;
  }
  // The random sections cover all three outcomes.
  EXPECT_GT(unplaceable, 10);
  // Guards the comparison itself: if the draws gave hardly any mixed sections, agreement would
  // prove little.
  EXPECT_GT(mixed, 10);
}

}  // namespace
