#include "game/levels/level_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <utility>

#include "game/level/level.h"

namespace Levels {

using MonoObjects::Level;

namespace {

// Same-size rectangles without rotation: at most floor(R/a) * floor(C/b) of them fit (each one
// covers exactly one cell whose row is a-1 mod a and column b-1 mod b), and the plain grid
// layout reaches it.
int32_t Capacity(const SolverContainer& c, const SolverGroup& g) {
  if (g.rows > c.rows || g.columns > c.columns) return 0;
  return (c.rows / g.rows) * (c.columns / g.columns);
}

// Exact packing of a multiset of groceries into a few grids: the first undecided cell in
// reading order is either the first cell of some grocery or left empty.
class Packer {
 public:
  Packer(const std::vector<SolverContainer>& all, const std::vector<SolverGroup>& groups,
         std::vector<int32_t> grids, uint64_t& steps)
      : _all(all), _groups(groups), _grids(std::move(grids)), _steps(steps) {
    for (int32_t g : _grids) {
      _cells.emplace_back(static_cast<size_t>(_all[g].rows * _all[g].columns), false);
      _free += _all[g].rows * _all[g].columns;
    }
  }

  bool Pack(std::vector<int32_t> counts, std::vector<SolverPlacement>& out) {
    int32_t area = 0;
    for (size_t k = 0; k < counts.size(); ++k)
      area += counts[k] * _groups[k].rows * _groups[k].columns;
    if (area > _free) return false;
    // Kinds of one footprint are interchangeable for the packing: it is searched by footprint,
    // and the kinds are handed out to the places found afterwards.
    _shapes.clear();
    _counts.clear();
    for (size_t k = 0; k < counts.size(); ++k) {
      if (counts[k] <= 0) continue;
      size_t s = 0;
      while (s < _shapes.size() &&
             (_shapes[s].rows != _groups[k].rows || _shapes[s].columns != _groups[k].columns))
        ++s;
      if (s == _shapes.size()) {
        _shapes.push_back({"", _groups[k].rows, _groups[k].columns, 0});
        _counts.push_back(0);
      }
      _counts[s] += counts[k];
    }
    _placed.clear();
    if (!Search(0, 0, _free - area)) return false;
    for (auto p : _placed) {
      const SolverGroup& shape = _shapes[static_cast<size_t>(p.group)];
      for (size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > 0 && _groups[k].rows == shape.rows && _groups[k].columns == shape.columns) {
          --counts[k];
          p.group = static_cast<int32_t>(k);
          break;
        }
      out.push_back(p);
    }
    return true;
  }

 private:
  bool Search(size_t grid, int32_t cell, int32_t slack) {
    ++_steps;
    // Next undecided cell.
    while (grid < _grids.size()) {
      const auto& cells = _cells[grid];
      while (cell < static_cast<int32_t>(cells.size()) && cells[static_cast<size_t>(cell)]) ++cell;
      if (cell < static_cast<int32_t>(cells.size())) break;
      ++grid;
      cell = 0;
    }
    bool done = std::all_of(_counts.begin(), _counts.end(), [](int32_t c) { return c == 0; });
    if (done) return true;
    if (grid >= _grids.size()) return false;
    const SolverContainer& box = _all[_grids[grid]];
    const int32_t row = cell / box.columns;
    const int32_t column = cell % box.columns;
    auto& cells = _cells[grid];
    for (size_t k = 0; k < _counts.size(); ++k) {
      if (_counts[k] == 0) continue;
      const SolverGroup& g = _shapes[k];
      if (!Fits(grid, row, column, g)) continue;
      Mark(grid, row, column, g, true);
      --_counts[k];
      _placed.push_back({static_cast<int32_t>(k), _grids[grid], row, column});
      if (Search(grid, cell + 1, slack)) return true;
      _placed.pop_back();
      ++_counts[k];
      Mark(grid, row, column, g, false);
    }
    if (slack > 0) {
      cells[static_cast<size_t>(cell)] = true;
      if (Search(grid, cell + 1, slack - 1)) return true;
      cells[static_cast<size_t>(cell)] = false;
    }
    return false;
  }

  bool Fits(size_t grid, int32_t row, int32_t column, const SolverGroup& g) const {
    const SolverContainer& box = _all[_grids[grid]];
    if (row + g.rows > box.rows || column + g.columns > box.columns) return false;
    for (int32_t r = row; r < row + g.rows; ++r)
      for (int32_t c = column; c < column + g.columns; ++c)
        if (_cells[grid][static_cast<size_t>(r * box.columns + c)]) return false;
    return true;
  }

  void Mark(size_t grid, int32_t row, int32_t column, const SolverGroup& g, bool taken) {
    const SolverContainer& box = _all[_grids[grid]];
    for (int32_t r = row; r < row + g.rows; ++r)
      for (int32_t c = column; c < column + g.columns; ++c)
        _cells[grid][static_cast<size_t>(r * box.columns + c)] = taken;
  }

  const std::vector<SolverContainer>& _all;
  const std::vector<SolverGroup>& _groups;
  std::vector<int32_t> _grids;
  uint64_t& _steps;
  std::vector<std::vector<bool>> _cells;
  int32_t _free = 0;
  std::vector<SolverGroup> _shapes;  // the footprints to pack
  std::vector<int32_t> _counts;      // by footprint
  std::vector<SolverPlacement> _placed;
};

// Each container is given a role: pure for one kind (it holds only that kind, as many as its
// grid layout allows), or mixed (it takes whatever the pure containers left over, packed
// exactly). The search looks for the fewest mixed containers.
class Solver {
 public:
  Solver(const std::vector<SolverContainer>& containers, const std::vector<SolverGroup>& groups,
         const std::vector<int32_t>& preferred)
      : _containers(containers), _groups(groups), _preferred(preferred) {
    _order.resize(containers.size());
    std::iota(_order.begin(), _order.end(), 0);
    // Identical containers side by side, so their roles can be kept in non-decreasing order.
    std::stable_sort(_order.begin(), _order.end(), [&](int32_t a, int32_t b) {
      const auto& x = containers[static_cast<size_t>(a)];
      const auto& y = containers[static_cast<size_t>(b)];
      return std::pair(x.rows * x.columns, x.rows) > std::pair(y.rows * y.columns, y.rows);
    });
    _roles.assign(containers.size(), 0);
    _suffixArea.assign(containers.size() + 1, 0);
    for (size_t i = containers.size(); i-- > 0;) {
      const auto& c = containers[static_cast<size_t>(_order[i])];
      _suffixArea[i] = _suffixArea[i + 1] + c.rows * c.columns;
    }
    _capacity.assign(groups.size(), 0);
    _mixedCapacity.assign(groups.size(), 0);
    _suffixCapacity.assign((containers.size() + 1) * groups.size(), 0);
    for (size_t i = containers.size(); i-- > 0;) {
      const auto& c = containers[static_cast<size_t>(_order[i])];
      for (size_t k = 0; k < groups.size(); ++k)
        _suffixCapacity[i * groups.size() + k] =
            _suffixCapacity[(i + 1) * groups.size() + k] + Capacity(c, groups[k]);
    }
  }

  SectionSolution Run() {
    SectionSolution s;
    Search(0, 0, 0);
    s.steps = _steps;
    if (!_found) {
      s.reason = "the groceries do not fit in the containers";
      return s;
    }
    s.placeable = true;
    s.placements = _best;
    // Uniform containers of the arrangement found (a mixed container may end up with one kind).
    std::vector<std::vector<int32_t>> kinds(_containers.size());
    for (const auto& p : _best) {
      auto& list = kinds[static_cast<size_t>(p.container)];
      const std::string& kind = _groups[static_cast<size_t>(p.group)].kind;
      bool seen = false;
      for (int32_t g : list) seen = seen || _groups[static_cast<size_t>(g)].kind == kind;
      if (!seen) list.push_back(p.group);
    }
    for (const auto& list : kinds) s.uniform += list.size() <= 1 ? 1 : 0;
    const auto n = static_cast<int32_t>(_containers.size());
    s.stars = Level::Stars(s.uniform, n);
    if (s.stars < 3) {
      int32_t needed = s.uniform;
      while (needed < n && Level::Stars(needed, n) < 3) ++needed;
      s.reason = "at best " + std::to_string(s.uniform) + " of " + std::to_string(n) +
                 " containers can hold a single kind; three stars need " + std::to_string(needed);
    }
    return s;
  }

 private:
  static constexpr int32_t MIXED = -1;

  void Search(size_t index, int32_t mixedCount, int32_t mixedArea) {
    ++_steps;
    if (_found && mixedCount >= _bestMixed) return;
    // Whatever the pure containers cannot take must fit in the mixed ones and those still open.
    int32_t leftoverArea = 0;
    for (size_t k = 0; k < _groups.size(); ++k)
      leftoverArea +=
          std::max(0, _groups[k].count - _capacity[k]) * _groups[k].rows * _groups[k].columns;
    if (leftoverArea > mixedArea + _suffixArea[index]) return;
    // Likewise for every kind alone: no container takes more of a kind than its grid layout.
    for (size_t k = 0; k < _groups.size(); ++k)
      if (_groups[k].count - _capacity[k] >
          _mixedCapacity[k] + _suffixCapacity[index * _groups.size() + k])
        return;
    if (index == _containers.size()) {
      Evaluate(mixedCount);
      return;
    }
    const int32_t c = _order[index];
    const SolverContainer& box = _containers[static_cast<size_t>(c)];
    // Identical containers are interchangeable unless one of them prefers a kind.
    auto prefers = [&](int32_t container) {
      return static_cast<size_t>(container) < _preferred.size() &&
             _preferred[static_cast<size_t>(container)] >= 0;
    };
    const bool sameAsPrevious =
        index > 0 && _containers[static_cast<size_t>(_order[index - 1])].rows == box.rows &&
        _containers[static_cast<size_t>(_order[index - 1])].columns == box.columns && !prefers(c) &&
        !prefers(_order[index - 1]);
    const int32_t floor = sameAsPrevious ? _roles[index - 1] : MIXED - 1;
    // Pure roles, the roomiest first; a container no kind fits is uniform (empty) for free.
    std::vector<std::pair<int32_t, int32_t>> pure;
    for (size_t k = 0; k < _groups.size(); ++k) {
      if (_groups[k].count <= 0) continue;
      int32_t cap = Capacity(box, _groups[k]);
      if (cap > 0)
        pure.emplace_back(-cap * _groups[k].rows * _groups[k].columns, static_cast<int32_t>(k));
    }
    // The container's preferred kind first, then the roomiest.
    const int32_t wanted =
        static_cast<size_t>(c) < _preferred.size() ? _preferred[static_cast<size_t>(c)] : -1;
    for (auto& entry : pure)
      if (entry.second == wanted) entry.first = std::numeric_limits<int32_t>::min();
    std::sort(pure.begin(), pure.end());
    bool anyPure = false;
    for (const auto& [negArea, k] : pure) {
      (void)negArea;
      if (k < floor) continue;
      anyPure = true;
      _roles[index] = k;
      const int32_t cap = Capacity(box, _groups[static_cast<size_t>(k)]);
      _capacity[static_cast<size_t>(k)] += cap;
      Search(index + 1, mixedCount, mixedArea);
      _capacity[static_cast<size_t>(k)] -= cap;
      if (_found && _bestMixed == 0) return;
    }
    if (pure.empty() && floor <= static_cast<int32_t>(_groups.size())) {
      anyPure = true;
      _roles[index] = static_cast<int32_t>(_groups.size());  // nothing fits: stays empty
      Search(index + 1, mixedCount, mixedArea);
    }
    (void)anyPure;
    if (floor <= MIXED && !pure.empty()) {
      _roles[index] = MIXED;
      for (size_t k = 0; k < _groups.size(); ++k) _mixedCapacity[k] += Capacity(box, _groups[k]);
      Search(index + 1, mixedCount + 1, mixedArea + box.rows * box.columns);
      for (size_t k = 0; k < _groups.size(); ++k) _mixedCapacity[k] -= Capacity(box, _groups[k]);
    }
  }

  void Evaluate(int32_t mixedCount) {
    // Fill the pure containers in order; what is left goes to the mixed ones.
    std::vector<int32_t> left(_groups.size());
    for (size_t k = 0; k < _groups.size(); ++k) left[k] = std::max(0, _groups[k].count);
    std::vector<SolverPlacement> placements;
    std::vector<int32_t> mixed;
    for (size_t i = 0; i < _containers.size(); ++i) {
      const int32_t c = _order[i];
      const int32_t role = _roles[i];
      if (role == MIXED) {
        mixed.push_back(c);
        continue;
      }
      if (role >= static_cast<int32_t>(_groups.size())) continue;
      const SolverGroup& g = _groups[static_cast<size_t>(role)];
      const SolverContainer& box = _containers[static_cast<size_t>(c)];
      for (int32_t r = 0; r + g.rows <= box.rows && left[static_cast<size_t>(role)] > 0;
           r += g.rows)
        for (int32_t col = 0; col + g.columns <= box.columns && left[static_cast<size_t>(role)] > 0;
             col += g.columns) {
          placements.push_back({role, c, r, col});
          --left[static_cast<size_t>(role)];
        }
    }
    bool rest = std::any_of(left.begin(), left.end(), [](int32_t v) { return v > 0; });
    if (rest) {
      if (mixed.empty()) return;
      std::sort(mixed.begin(), mixed.end());
      auto key = std::make_pair(mixed, left);
      if (_failedPacks.count(key)) return;
      Packer packer(_containers, _groups, mixed, _steps);
      if (!packer.Pack(left, placements)) {
        _failedPacks.insert({std::move(key), true});
        return;
      }
    }
    _found = true;
    _bestMixed = mixedCount;
    _best = std::move(placements);
  }

  const std::vector<SolverContainer>& _containers;
  const std::vector<SolverGroup>& _groups;
  const std::vector<int32_t>& _preferred;
  std::vector<int32_t> _order;           // search position -> container index
  std::vector<int32_t> _roles;           // by search position
  std::vector<int32_t> _suffixArea;      // cells of the containers from a search position on
  std::vector<int32_t> _capacity;        // per group: room in the pure containers chosen so far
  std::vector<int32_t> _mixedCapacity;   // per group: room in the mixed containers chosen so far
  std::vector<int32_t> _suffixCapacity;  // per search position and group: room from there on
  std::map<std::pair<std::vector<int32_t>, std::vector<int32_t>>, bool> _failedPacks;
  bool _found = false;
  int32_t _bestMixed = 0;
  std::vector<SolverPlacement> _best;
  uint64_t _steps = 0;
};

}  // namespace

SectionSolution SolveSection(const std::vector<SolverContainer>& containers,
                             const std::vector<SolverGroup>& groups,
                             const std::vector<int32_t>& preferred) {
  if (containers.empty()) {
    SectionSolution s;
    s.reason = "the section has no container";
    return s;
  }
  Solver solver(containers, groups, preferred);
  SectionSolution s = solver.Run();
  std::sort(s.placements.begin(), s.placements.end(),
            [](const SolverPlacement& a, const SolverPlacement& b) {
              return std::tie(a.container, a.row, a.column) <
                     std::tie(b.container, b.row, b.column);
            });
  return s;
}

}  // namespace Levels
