#pragma once
// The section solver: can every grocery of a fridge section be put away, and with how many
// stars at best? Pure logic over rectangles of cells; items keep their orientation.
//
// A section scores when its last grocery is placed: a container counts as uniform when it holds
// at most one kind, and the stars are ceil(uniform / containers * 3) in single precision. Since
// every placed grocery can be picked up again or sent back to the basket before the last one
// goes in, any final arrangement can be reached, and groceries that start inside a container
// are as free as the others.
#include <cstdint>
#include <string>
#include <vector>

namespace Levels {

struct SolverContainer {
  int32_t rows = 1;
  int32_t columns = 1;
};

// `count` groceries of one kind, each covering rows x columns cells.
struct SolverGroup {
  std::string kind;
  int32_t rows = 1;
  int32_t columns = 1;
  int32_t count = 0;
};

// One grocery: the container cell (row, column) that its first cell covers; the grocery covers
// rows row..row+rows-1 and columns column..column+columns-1 of that container.
struct SolverPlacement {
  int32_t group = 0;
  int32_t container = 0;
  int32_t row = 0;
  int32_t column = 0;
};

struct SectionSolution {
  bool placeable = false;  // every grocery fits somewhere at all
  int32_t stars = 0;       // the best stars reachable (0 when not placeable)
  int32_t uniform = 0;     // containers holding at most one kind in that arrangement
  std::vector<SolverPlacement> placements;  // one arrangement reaching `stars`
  std::string reason;                       // why fewer than three stars (empty at three)
  uint64_t steps = 0;                       // search steps, for reports and benchmarks
};

// Best arrangement of `groups` over `containers`. Groups with a non-positive count are ignored.
// `preferred` (per container, a group index or -1) names the kind a container should rather keep,
// such as the kind that starts inside it: among equally good arrangements one that keeps it
// there is tried first, so fewer groceries have to move.
SectionSolution SolveSection(const std::vector<SolverContainer>& containers,
                             const std::vector<SolverGroup>& groups,
                             const std::vector<int32_t>& preferred = {});

}  // namespace Levels
