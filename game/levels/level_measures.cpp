/*
 * Turns a section and its solved arrangement into numbers that rank how hard it is to play.
 * MeasureSection compares where groceries start with where the solution puts them, then runs
 * GreedyDeadEnds, which replays a simple player on a Shelves grid and needs no solution. Shelves
 * is filled with the starting groceries first, because the player's choices depend on what each
 * container already holds. The resulting SectionMeasures are weighted into one score, and
 * LevelDifficulty adds up those scores.
 */
#include "game/levels/level_measures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Levels {

namespace {

// A section's containers as the greedy player sees them: which kind covers each cell.
class Shelves {
 public:
  explicit Shelves(const SectionSpec& section) : _boxes(section.containers) {
    for (const auto& c : _boxes) _cells.emplace_back(static_cast<size_t>(c.rows * c.columns));
    _kinds.resize(_boxes.size());
  }

  size_t Count() const { return _boxes.size(); }

  // The first free place in reading order where `kind` fits in container `c`, or -1.
  int32_t FirstPlace(size_t c, const GroceryKind& kind) const {
    // A kind larger than the box in either direction leaves a loop without a pass, so the result
    // is -1.
    const ContainerSpec& box = _boxes[c];
    for (int32_t r = 0; r + kind.rows <= box.rows; ++r)
      for (int32_t col = 0; col + kind.columns <= box.columns; ++col)
        if (Free(c, r, col, kind)) return r * box.columns + col;
    return -1;
  }

  // Neither bounds nor overlap are checked here: the caller passes a place that is inside the grid
  // and free.
  void Put(size_t c, int32_t row, int32_t column, const GroceryKind& kind) {
    const ContainerSpec& box = _boxes[c];
    for (int32_t r = row; r < row + kind.rows; ++r)
      for (int32_t col = column; col < column + kind.columns; ++col)
        _cells[c][static_cast<size_t>(r * box.columns + col)] = &kind;
    if (std::find(_kinds[c].begin(), _kinds[c].end(), kind.kind) == _kinds[c].end())
      _kinds[c].push_back(kind.kind);
  }

  // Undoes FirstPlace's numbering: place 7 in a box of 3 columns is row 2, column 1.
  void PutAt(size_t c, int32_t place, const GroceryKind& kind) {
    Put(c, place / _boxes[c].columns, place % _boxes[c].columns, kind);
  }

  bool HoldsOnly(size_t c, const std::string& kind) const {
    return _kinds[c].size() == 1 && _kinds[c][0] == kind;
  }
  bool Empty(size_t c) const { return _kinds[c].empty(); }

 private:
  bool Free(size_t c, int32_t row, int32_t column, const GroceryKind& kind) const {
    const ContainerSpec& box = _boxes[c];
    for (int32_t r = row; r < row + kind.rows; ++r)
      for (int32_t col = column; col < column + kind.columns; ++col)
        if (_cells[c][static_cast<size_t>(r * box.columns + col)]) return false;
    return true;
  }

  // A reference, so the section must outlive this object.
  const std::vector<ContainerSpec>& _boxes;
  // Cells row by row for each container; null means free.
  std::vector<std::vector<const GroceryKind*>> _cells;
  std::vector<std::vector<std::string>> _kinds;
};

}  // namespace

int32_t SectionMeasures::FreePercent() const {
  return cells > 0 ? static_cast<int32_t>(std::lround(100.0 * freeCells / cells)) : 0;
}

int32_t SectionMeasures::Difficulty() const {
  // From 0 when empty to 5 when full: 20 cells with 4 free give 5 * 16 / 20 = 4.
  const int32_t tight =
      cells > 0 ? static_cast<int32_t>(std::lround(5.0 * (cells - freeCells) / cells)) : 0;
  // A misplaced grocery weighs 2 in total, since moves already includes it.
  return moves + 2 * deadEnds + 3 * mustMix + misplaced + tight;
}

int32_t GreedyDeadEnds(const SectionSpec& section) {
  Shelves shelves(section);
  for (const auto& line : section.groceries)
    for (const auto& start : line.starts)
      shelves.Put(static_cast<size_t>(start.container), start.row, start.column, *line.kind);
  int32_t deadEnds = 0;
  for (const auto& line : section.groceries) {
    // These groceries are already on the shelves from the loop above.
    if (line.inside) continue;
    const GroceryKind& kind = *line.kind;
    for (int32_t i = 0; i < line.count; ++i) {
      bool placed = false;
      for (int pass = 0; pass < 3 && !placed; ++pass) {
        // Counted before the search for a place, so a grocery that fits nowhere is a dead end too.
        if (pass == 2) ++deadEnds;
        for (size_t c = 0; c < shelves.Count() && !placed; ++c) {
          const bool wanted = pass == 0   ? shelves.HoldsOnly(c, kind.kind)
                              : pass == 1 ? shelves.Empty(c)
                                          : true;
          if (!wanted) continue;
          const int32_t place = shelves.FirstPlace(c, kind);
          if (place < 0) continue;
          shelves.PutAt(c, place, kind);
          placed = true;
        }
      }
    }
  }
  return deadEnds;
}

SectionMeasures MeasureSection(const SectionSpec& section, const SectionSolution& solution) {
  SectionMeasures m;
  m.searchSteps = solution.steps;
  const auto groups = SolverGroups(section);
  int32_t area = 0;
  for (const auto& c : section.containers) m.cells += c.rows * c.columns;
  for (const auto& g : groups) area += g.count * g.rows * g.columns;
  m.freeCells = m.cells - area;
  m.mustMix = static_cast<int32_t>(section.containers.size()) - solution.uniform;
  // Per container and group: groceries that start there, and those the arrangement puts there.
  const size_t n = section.containers.size();
  // Flat tables with one row per container: container 2 and group 1 of 4 groups share index 2 * 4
  // + 1 = 9.
  std::vector<int32_t> starting(n * groups.size(), 0), kept(n * groups.size(), 0);
  auto group = [&](const std::string& kind) {
    for (size_t g = 0; g < groups.size(); ++g)
      if (groups[g].kind == kind) return g;
    return groups.size();
  };
  for (const auto& line : section.groceries)
    for (const auto& start : line.starts)
      ++starting[static_cast<size_t>(start.container) * groups.size() + group(line.kind->kind)];
  for (const auto& p : solution.placements)
    if (static_cast<size_t>(p.container) < n && static_cast<size_t>(p.group) < groups.size())
      ++kept[static_cast<size_t>(p.container) * groups.size() + static_cast<size_t>(p.group)];
  // Only a surplus counts: 3 starting where the arrangement keeps 1 add 2, while a shortage adds 0
  // and cannot cancel a surplus elsewhere.
  for (size_t i = 0; i < starting.size(); ++i) m.misplaced += std::max(0, starting[i] - kept[i]);
  m.moves = section.LooseCount() + m.misplaced;
  m.deadEnds = GreedyDeadEnds(section);
  return m;
}

int32_t LevelDifficulty(const std::vector<SectionMeasures>& sections) {
  int32_t sum = 0;
  for (const auto& s : sections) sum += s.Difficulty();
  return sum;
}

}  // namespace Levels
