/*
 * Draws a random level for a requested difficulty and checks with the solver that three stars can
 * be reached in it. GenerateLevel checks the request, turns the difficulty into Settings, then
 * calls SectionGenerator::Once for each section until a draw is accepted. A draw lays out
 * containers, plants groceries in them, picks a few to start in the wrong container and has the
 * solver judge the result. Accepted sections are written as JSON, parsed back and solved again, so
 * the returned solutions describe the returned text. One random stream feeds every step, so adding
 * or reordering draws changes what existing seeds give.
 */
#include "game/levels/level_generator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/random.h"
#include "game/level/level.h"

namespace Levels {

namespace {

// Sections drawn before a request counts as one that cannot be met. Most requests need a few;
// only the ones that ask for mixed containers reject draws at all.
constexpr int32_t SECTION_ATTEMPTS = 400;
// Layouts tried within one section draw before that draw is rejected. Together with
// SECTION_ATTEMPTS this bounds a section at 400 * 40 = 16,000 layouts.
constexpr int32_t LAYOUT_ATTEMPTS = 40;

// What a difficulty asks of a section.
struct Settings {
  // Both ends are included, and they apply only when the request leaves the container count at 0.
  int32_t minContainers = 1;
  int32_t maxContainers = 2;
  // Consulted only when the request's mustMix is negative.
  float mixChance = 0;   // chance that a section mixes as many containers as three stars allow
  // The fill range is ignored when containers are to mix: the single-kind ones are then filled
  // completely.
  float fillMin = 0.5f;  // share of a single-kind container's room that its kind takes
  float fillMax = 0.8f;
  float largeWeight = 1;  // against small (one cell) and medium (two cells) groceries
  float smallWeight = 5;
  int32_t misplaced = 0;  // groceries that start in another kind's container
};

// The tables are indexed by the distance from MIN_DIFFICULTY and hold ten entries, so the
// difficulty must be checked before the call. Widening the difficulty range means extending all
// three.
Settings SettingsFor(int32_t difficulty) {
  static constexpr int32_t FEWEST[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 6};
  static constexpr int32_t MOST[] = {2, 3, 3, 4, 4, 5, 5, 6, 7, 8};
  static constexpr float MIX[] = {0, 0, 0, .25f, .4f, .55f, .7f, .85f, 1, 1};
  const auto d = static_cast<size_t>(difficulty - MIN_DIFFICULTY);
  // Runs from 0 at the easiest to 1 at the hardest. The fill range thus moves from 0.45..0.75 to
  // exactly 1, the small weight from 5 down to 2 and the large weight from 0.5 up to 5.
  const float t = static_cast<float>(d) / static_cast<float>(MAX_DIFFICULTY - MIN_DIFFICULTY);
  Settings s;
  s.minContainers = FEWEST[d];
  s.maxContainers = MOST[d];
  s.mixChance = MIX[d];
  s.fillMin = 0.45f + 0.55f * t;
  s.fillMax = std::min(1.f, s.fillMin + 0.3f);
  s.smallWeight = 5.f - 3.f * t;
  s.largeWeight = 0.5f + 4.5f * t;
  // Integer division: the first three difficulties misplace nothing, the next three one grocery
  // per section, and so on.
  s.misplaced = (difficulty - MIN_DIFFICULTY) / 3;
  return s;
}

// Groceries are not rotated, and whole footprints are counted per axis: a 2 by 5 box takes (2 / 1)
// * (5 / 2) = 4 groceries of 1 row by 2 columns, leaving a column free. Zero when not even one
// fits.
int32_t Capacity(const ContainerSpec& box, const GroceryKind& kind) {
  if (kind.rows > box.rows || kind.columns > box.columns) return 0;
  return (box.rows / kind.rows) * (box.columns / kind.columns);
}

bool Fits(const ContainerSpec& box, const GroceryKind& kind) {
  return kind.rows <= box.rows && kind.columns <= box.columns;
}

// Fisher-Yates from the back: slot i - 1 swaps with a random slot at or before it. The upper bound
// given to Range has to be exclusive, or the first swap could read past the end.
template <typename T>
void Shuffle(std::vector<T>& v, engine::Random& rng) {
  for (size_t i = v.size(); i > 1; --i)
    std::swap(v[i - 1], v[static_cast<size_t>(rng.Range(0, static_cast<int>(i)))]);
}

// One of `items` with chance proportional to `weight(item)`; `items` must not be empty.
template <typename T, typename Weight>
const T& Pick(const std::vector<T>& items, engine::Random& rng, Weight weight) {
  float total = 0;
  for (const auto& i : items) total += weight(i);
  // Walks along the summed weights until x is used up. With weights 5, 3 and 0.5 and x = 6, the
  // first item leaves 1 and the second takes it below zero, so the second is picked.
  float x = rng.Value() * total;
  for (const auto& i : items) {
    x -= weight(i);
    if (x <= 0) return i;
  }
  // Reached when float rounding leaves x slightly above zero after the last item.
  return items.back();
}

// A grid of cells taken by groceries, for planting arrangements and starting places.
class Grid {
 public:
  // Cells are stored row by row and hold pointers to kinds owned by the catalogue; nullptr marks a
  // free cell.
  explicit Grid(const ContainerSpec& box)
      : _box(box), _cells(static_cast<size_t>(box.rows * box.columns), nullptr) {}

  // Checks only the far edges of the box, so row and column must not be negative. The bounds test
  // comes first because At does no checking of its own.
  bool Free(int32_t row, int32_t column, const GroceryKind& kind) const {
    if (row + kind.rows > _box.rows || column + kind.columns > _box.columns) return false;
    for (int32_t r = row; r < row + kind.rows; ++r)
      for (int32_t c = column; c < column + kind.columns; ++c)
        if (At(r, c)) return false;
    return true;
  }
  // The first free place in reading order, as the level file places starting groceries.
  bool FirstFree(const GroceryKind& kind, int32_t& row, int32_t& column) const {
    // The caller's row and column serve as the loop counters, so they hold the place found on
    // success and lie past the box on failure.
    for (row = 0; row < _box.rows; ++row)
      for (column = 0; column < _box.columns; ++column)
        if (Free(row, column, kind)) return true;
    return false;
  }
  // Overwrites whatever is there and checks no bounds, so the place must have passed Free first.
  void Put(int32_t row, int32_t column, const GroceryKind* kind) {
    for (int32_t r = row; r < row + kind->rows; ++r)
      for (int32_t c = column; c < column + kind->columns; ++c)
        _cells[static_cast<size_t>(r * _box.columns + c)] = kind;
  }
  void Clear(int32_t row, int32_t column, const GroceryKind& kind) {
    for (int32_t r = row; r < row + kind.rows; ++r)
      for (int32_t c = column; c < column + kind.columns; ++c)
        _cells[static_cast<size_t>(r * _box.columns + c)] = nullptr;
  }
  const GroceryKind* At(int32_t row, int32_t column) const {
    return _cells[static_cast<size_t>(row * _box.columns + column)];
  }
  // Every cell taken, all by one kind.
  bool FullOfOneKind() const {
    // The null test also guards _cells[0]: if the first cell is free, the loop returns before its
    // kind is read.
    for (const auto* k : _cells)
      if (!k || k->kind != _cells[0]->kind) return false;
    return true;
  }

 private:
  ContainerSpec _box;
  std::vector<const GroceryKind*> _cells;
};

// Sizes drawn for `count` containers, laid out on the tray in bands front to back: containers
// of a band share their first row, one free column between them and one free row between bands,
// each band and the bands as a whole centred. Empty when the draw does not fit.
std::vector<ContainerSpec> Layout(int32_t count, engine::Random& rng) {
  // More containers get narrower and flatter draws so that they still have a chance to share the
  // tray. The widest possible one, 6 columns, fits a band of 9 by itself.
  const int32_t widest = count <= 2 ? 6 : count <= 4 ? 5 : 4;
  const float twoRows = count <= 4 ? 0.6f : count <= 6 ? 0.5f : 0.4f;
  std::vector<ContainerSpec> boxes;
  for (int32_t i = 0; i < count; ++i) {
    ContainerSpec box;
    box.rows = rng.Value() < twoRows ? 2 : 1;
    if (count <= 3 && rng.Value() < 0.2f) box.rows = 3;
    box.columns = rng.Range(2, widest + 1);
    boxes.push_back(box);
  }
  std::vector<std::vector<size_t>> bands;
  std::vector<int32_t> widths, heights;
  for (size_t i = 0; i < boxes.size(); ++i) {
    // A container that would push the band past the tray opens a new one. Widths 4 and 4 give 4 +
    // 1 + 4 = 9 and share a band; a further 2 would need 12 and starts the next.
    if (bands.empty() || widths.back() + 1 + boxes[i].columns > TRAY_COLUMNS) {
      bands.emplace_back();
      // Starting at -1 cancels the separating column that is added for the first container of the
      // band.
      widths.push_back(-1);
      heights.push_back(0);
    }
    bands.back().push_back(i);
    widths.back() += 1 + boxes[i].columns;
    heights.back() = std::max(heights.back(), boxes[i].rows);
  }
  // One free row between neighbouring bands, plus the height of each band's tallest container.
  int32_t depth = static_cast<int32_t>(bands.size()) - 1;
  for (int32_t h : heights) depth += h;
  if (depth > TRAY_ROWS) return {};
  const auto bandCount = static_cast<int32_t>(bands.size());
  // Spare rows are split evenly before, between and after the bands, and half of the remainder
  // shifts the start. Bands of heights 2 and 1 need 4 rows, leaving 3: rowGap is 1, so they start
  // at rows 1 and 5.
  const int32_t rowGap = (TRAY_ROWS - depth) / (bandCount + 1);
  int32_t row = rowGap + (TRAY_ROWS - depth - rowGap * (bandCount + 1)) / 2;
  for (size_t b = 0; b < bands.size(); ++b) {
    const auto k = static_cast<int32_t>(bands[b].size());
    const int32_t extra = TRAY_COLUMNS - widths[b];
    // The same split along x. Two containers 3 wide take 7 columns and leave 2, too few for a gap
    // of 1 on three sides, so gap is 0 and the remainder starts them at columns 1 and 5.
    const int32_t gap = extra / (k + 1);
    int32_t column = gap + (extra - gap * (k + 1)) / 2;
    for (size_t i : bands[b]) {
      boxes[i].row = row;
      boxes[i].column = column;
      column += boxes[i].columns + 1 + gap;
    }
    row += heights[b] + 1 + rowGap;
  }
  return boxes;
}

// The solution only serves to judge the draw; GenerateLevel solves the section again from the
// written text.
struct Draw {
  SectionSpec section;
  SectionSolution solution;
  std::string failure;  // why the draw was rejected; empty when it was taken
};

// Holds references only, so the catalogue, settings, request and random stream must outlive it.
// Nothing is carried from one draw to the next except the state of the stream.
class SectionGenerator {
 public:
  SectionGenerator(const GroceryCatalogue& catalogue, const Settings& settings,
                   const GeneratorRequest& request, engine::Random& rng)
      : _catalogue(catalogue), _settings(settings), _request(request), _rng(rng) {}

  // Makes one complete attempt at a section and reports a rejection through Draw::failure instead
  // of retrying. The arrangement is planted first and the grocery lines derived from it, so the
  // groceries are known to fit the containers before the solver is asked.
  Draw Once() {
    Draw draw;
    const int32_t n = DrawContainerCount();
    std::vector<ContainerSpec> boxes;
    for (int32_t i = 0; i < LAYOUT_ATTEMPTS && boxes.empty(); ++i) boxes = Layout(n, _rng);
    if (boxes.empty()) {
      draw.failure = fmt::format("no layout of {} containers fitted the tray", n);
      return draw;
    }
    int32_t mix = _request.mustMix;
    // A negative request lets the difficulty decide between no mixing and the most that three
    // stars allow for n containers.
    if (mix < 0) mix = _rng.Value() < _settings.mixChance ? MaxMixedForThreeStars(n) : 0;

    // The planted arrangement: per container the groceries on it.
    std::vector<Grid> grids;
    for (const auto& b : boxes) grids.emplace_back(b);
    struct Planted {
      const GroceryKind* kind;
      int32_t container;
    };
    std::vector<Planted> planted;
    std::vector<size_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    Shuffle(order, _rng);
    std::vector<bool> mixed(boxes.size(), false);
    // The mix value never exceeds n here: GenerateLevel and DrawContainerCount rule out requests
    // beyond what n containers allow, which keeps this index in range.
    for (int32_t i = 0; i < mix; ++i) mixed[order[static_cast<size_t>(i)]] = true;

    std::vector<const GroceryKind*> used;
    // Single-kind containers are planted first because the mixed ones take their kinds from
    // `used`.
    for (size_t c = 0; c < boxes.size(); ++c) {
      if (mixed[c]) continue;
      const GroceryKind* kind = DrawKind(boxes[c], used);
      if (!kind) continue;  // stays empty
      used.push_back(kind);
      const int32_t room = Capacity(boxes[c], *kind);
      // Mixing is forced only when the single-kind containers have no room to spare.
      const float fill =
          mix > 0 ? 1.f
                  : _settings.fillMin + (_settings.fillMax - _settings.fillMin) * _rng.Value();
      // At least one grocery is planted even for a small share. With room for 8 and a fill of 0.6,
      // 4.8 rounds to 5. The kind fits the box, so room is at least 1 and the clamp range is
      // valid.
      const int32_t count = std::clamp(static_cast<int32_t>(std::lround(room * fill)), 1, room);
      int32_t placed = 0;
      // Stepping by the footprint visits exactly as many places as Capacity counts, so all `count`
      // groceries find one without asking Free.
      for (int32_t r = 0; r + kind->rows <= boxes[c].rows && placed < count; r += kind->rows)
        for (int32_t col = 0; col + kind->columns <= boxes[c].columns && placed < count;
             col += kind->columns, ++placed) {
          grids[c].Put(r, col, kind);
          planted.push_back({kind, static_cast<int32_t>(c)});
        }
    }
    for (size_t c = 0; c < boxes.size(); ++c) {
      if (!mixed[c]) continue;
      // Kinds of the section that fit, with one more now and then; packed cell by cell.
      std::vector<const GroceryKind*> kinds;
      // Reusing the section's kinds makes a mixed container hold the overflow of kinds that
      // already fill a container of their own.
      for (const auto* k : used)
        if (Fits(boxes[c], *k)) kinds.push_back(k);
      if (kinds.size() < 2 || _rng.Value() < 0.3f)
        if (const GroceryKind* extra = DrawKind(boxes[c], kinds)) kinds.push_back(extra);
      if (kinds.size() < 2) {
        draw.failure = "a container to mix had room for fewer than two kinds";
        return draw;
      }
      std::vector<std::string> seen;
      for (int32_t r = 0; r < boxes[c].rows; ++r)
        for (int32_t col = 0; col < boxes[c].columns; ++col) {
          // The stable sort below keeps the shuffled order within the placed and the unplaced
          // kinds. With only A placed, the order C, A, B becomes C, B, A.
          Shuffle(kinds, _rng);
          // The first kind not placed yet goes first, so two kinds are sure to meet.
          std::stable_sort(kinds.begin(), kinds.end(), [&](const auto* a, const auto* b) {
            auto fresh = [&](const GroceryKind* k) {
              return std::find(seen.begin(), seen.end(), k->kind) == seen.end();
            };
            return fresh(a) && !fresh(b);
          });
          // The first kind that fits with its first cell here is planted. A cell already covered
          // by an earlier grocery refuses every kind, and one that nothing fits stays empty.
          for (const auto* k : kinds)
            if (grids[c].Free(r, col, *k)) {
              grids[c].Put(r, col, k);
              planted.push_back({k, static_cast<int32_t>(c)});
              if (std::find(seen.begin(), seen.end(), k->kind) == seen.end())
                seen.push_back(k->kind);
              break;
            }
        }
      // Two entries in `kinds` do not guarantee two kinds in the box: DrawKind may return a listed
      // kind again when no other fits, or the first groceries may leave no room for the second
      // kind.
      if (seen.size() < 2) {
        draw.failure = "a container to mix took a single kind";
        return draw;
      }
    }
    if (planted.empty()) {
      draw.failure = "no grocery fitted the containers";
      return draw;
    }

    // Groceries that start in another kind's container, on the first free places there.
    std::vector<Grid> starts;
    for (const auto& b : boxes) starts.emplace_back(b);
    std::vector<std::pair<size_t, StartingItem>> misplaced;  // planted index, start
    std::vector<bool> taken(planted.size(), false);
    // Tries are capped at four per wanted grocery, so a section may end up with fewer. The last
    // condition keeps at least one grocery loose, which ParseLevelFile demands: of three planted,
    // at most two can be misplaced.
    for (int32_t i = 0; i < _settings.misplaced * 4 &&
                        static_cast<int32_t>(misplaced.size()) < _settings.misplaced &&
                        misplaced.size() + 1 < planted.size();
         ++i) {
      const auto p = static_cast<size_t>(_rng.Range(0, static_cast<int>(planted.size())));
      const auto c = static_cast<size_t>(_rng.Range(0, static_cast<int>(boxes.size())));
      const GroceryKind& kind = *planted[p].kind;
      if (taken[p] || static_cast<int32_t>(c) == planted[p].container) continue;
      // Planting a single-kind container begins at cell (0, 0), so that cell tells its kind, or is
      // null if the container stayed empty. Starting there would put the grocery where it belongs.
      if (!mixed[c] && grids[c].At(0, 0) && grids[c].At(0, 0)->kind == kind.kind) continue;
      int32_t row = 0, column = 0;
      if (!starts[c].FirstFree(kind, row, column)) continue;
      // Placed on trial, since only the updated grid can tell whether this grocery completes the
      // container.
      starts[c].Put(row, column, &kind);
      if (starts[c].FullOfOneKind()) {  // it would celebrate while the section is set up
        starts[c].Clear(row, column, kind);
        continue;
      }
      taken[p] = true;
      misplaced.push_back({p, {static_cast<int32_t>(c), row, column}});
    }

    SectionSpec& section = draw.section;
    section.containers = boxes;
    std::vector<GroceryLine> loose;
    for (size_t p = 0; p < planted.size(); ++p) {
      if (taken[p]) continue;
      // Comparing pointers is enough to merge equal kinds, as every planted kind points to its
      // entry in the one catalogue.
      auto it = std::find_if(loose.begin(), loose.end(),
                             [&](const GroceryLine& l) { return l.kind == planted[p].kind; });
      if (it == loose.end())
        loose.push_back({planted[p].kind, 1, false, {}});
      else
        ++it->count;
    }
    Shuffle(loose, _rng);
    // Each misplaced grocery gets a line of its own with a count of 1, because a written line can
    // name only one container.
    for (const auto& [p, start] : misplaced) {
      GroceryLine line{planted[p].kind, 1, true, {start}};
      section.groceries.push_back(line);
    }
    for (auto& line : loose) section.groceries.push_back(std::move(line));

    const auto groups = SolverGroups(section);
    draw.solution = SolveSection(SolverContainers(section), groups, StartingKinds(section, groups));
    // Containers that the solver could not keep to one kind: 4 uniform out of 5 means 1 must mix.
    // The planted mix is only a plan, so a draw where the solver gets by with less mixing, or
    // needs more, is rejected.
    const int32_t mustMix = n - draw.solution.uniform;
    if (draw.solution.stars < 3)
      draw.failure =
          fmt::format("the solver reached {} stars: {}", draw.solution.stars, draw.solution.reason);
    else if (mustMix != mix)
      draw.failure =
          fmt::format("the solver found an arrangement with {} container{} mixing kinds, {} asked",
                      mustMix, mustMix == 1 ? "" : "s", mix);
    return draw;
  }

 private:
  // The list of counts must not end up empty. GenerateLevel ensures this by checking mustMix
  // against maxContainers, so at least that count qualifies.
  int32_t DrawContainerCount() {
    if (_request.containers > 0) return _request.containers;
    std::vector<int32_t> counts;
    for (int32_t n = _settings.minContainers; n <= _settings.maxContainers; ++n)
      if (_request.mustMix < 0 || MaxMixedForThreeStars(n) >= _request.mustMix) counts.push_back(n);
    return counts[static_cast<size_t>(_rng.Range(0, static_cast<int>(counts.size())))];
  }

  // A kind that fits `box`, by the difficulty's size mix, preferring one not in `avoid`.
  const GroceryKind* DrawKind(const ContainerSpec& box,
                              const std::vector<const GroceryKind*>& avoid) {
    std::vector<const GroceryKind*> fresh, any;
    for (const auto& k : _catalogue.kinds) {
      if (!Fits(box, k)) continue;
      any.push_back(&k);
      if (std::find(avoid.begin(), avoid.end(), &k) == avoid.end()) fresh.push_back(&k);
    }
    const auto& from = fresh.empty() ? any : fresh;
    if (from.empty()) return nullptr;
    // The weight applies to each kind, not to each size class, so a catalogue with many small
    // kinds favours them further. Two-cell kinds keep 3 at every difficulty, and anything from
    // three cells up counts as large.
    return Pick(from, _rng, [&](const GroceryKind* k) {
      const int32_t area = k->rows * k->columns;
      return area == 1 ? _settings.smallWeight : area == 2 ? 3.f : _settings.largeWeight;
    });
  }

  const GroceryCatalogue& _catalogue;
  const Settings& _settings;
  const GeneratorRequest& _request;
  engine::Random& _rng;
};

const char* const FIRST_WORDS[] = {"Sunday",  "Midnight", "Busy",   "Quiet",  "Weekly", "Frosty",
                                   "Crowded", "Tidy",     "Early",  "Rainy",  "Picnic", "Holiday",
                                   "Market",  "Family",   "Winter", "Summer", "Late",   "Lazy"};
const char* const SECOND_WORDS[] = {"Shopping", "Leftovers", "Stock-up", "Haul",   "Feast",
                                    "Delivery", "Basket",    "Supper",   "Brunch", "Party",
                                    "Errands",  "Groceries", "Guests",   "Larder", "Snacks"};

// Dumping through the JSON library adds the quotes and escapes whatever the text contains, so
// names and comments cannot break the file.
std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// The level file in the shipped files' layout: a section's containers on one line, its grocery
// lines on the next.
std::string WriteLevel(const std::string& comment, const std::string& name,
                       const std::vector<SectionSpec>& sections) {
  static const char* const SECTION_NAMES[] = {"freezer", "centre drawer", "lower drawers",
                                              "middle shelves"};
  std::string out = "{\n";
  if (!comment.empty()) out += fmt::format("  \"// \": {},\n", Quoted(comment));
  out += fmt::format("  \"name\": {},\n  \"sections\": [\n", Quoted(name));
  for (size_t s = 0; s < sections.size(); ++s) {
    std::string boxes, lines;
    // Sizes and places are written row first: 2 rows by 4 columns at row 1, column 2 becomes
    // {"size": [2, 4], "at": [1, 2]}.
    for (const auto& c : sections[s].containers)
      boxes += fmt::format("{}{{\"size\": [{}, {}], \"at\": [{}, {}]}}", boxes.empty() ? "" : ", ",
                           c.rows, c.columns, c.row, c.column);
    for (const auto& g : sections[s].groceries) {
      lines += fmt::format("{}{{\"kind\": {}, \"count\": {}", lines.empty() ? "" : ", ",
                           Quoted(g.kind->kind), g.count);
      // The container is taken from the first start only, so `starts` must not be empty and all
      // its entries must share that container.
      if (g.inside) {
        std::string cells;
        for (const auto& st : g.starts)
          cells += fmt::format("{}[{}, {}]", cells.empty() ? "" : ", ", st.row, st.column);
        lines +=
            fmt::format(", \"inside\": {}, \"cells\": [{}]", g.starts.front().container, cells);
      }
      lines += "}";
    }
    out += fmt::format(
        "    {{\"// \": \"{}\",\n     \"containers\": [{}],\n     \"groceries\": [{}]}}{}\n",
        s < 4 ? SECTION_NAMES[s] : "section", boxes, lines, s + 1 < sections.size() ? "," : "");
  }
  out += "  ]\n}\n";
  return out;
}

}  // namespace

// Raises the number of mixed containers until one more would cost the third star. If 4 uniform out
// of 5 still earned three stars and 3 did not, the result would be 1.
int32_t MaxMixedForThreeStars(int32_t containers) {
  int32_t mixed = 0;
  while (mixed < containers && MonoObjects::Level::Stars(containers - mixed - 1, containers) >= 3)
    ++mixed;
  return mixed;
}

// Uses the SplitMix64 mixing steps, so neighbouring seeds and indexes give unrelated results;
// unsigned overflow wraps by design. The + 1 keeps seed 0 with index 0 away from zero, which the
// steps would return unchanged.
uint64_t LevelSeed(uint64_t seed, int32_t index) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(index) + 1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

engine::Expected<GeneratedLevel> GenerateLevel(const GroceryCatalogue& catalogue,
                                               const GeneratorRequest& request,
                                               std::string_view file) {
  auto fail = [&](const std::string& what) {
    return engine::Unexpected{fmt::format("{}: {}", file, what)};
  };
  // Must come before SettingsFor, which indexes its tables with the difficulty unchecked.
  if (request.difficulty < MIN_DIFFICULTY || request.difficulty > MAX_DIFFICULTY)
    return fail(fmt::format("expected a difficulty from {} to {}, found {}", MIN_DIFFICULTY,
                            MAX_DIFFICULTY, request.difficulty));
  if (request.containers < 0 || request.containers > MAX_GENERATED_CONTAINERS)
    return fail(fmt::format("expected from 1 to {} containers per section, found {}",
                            MAX_GENERATED_CONTAINERS, request.containers));
  const Settings settings = SettingsFor(request.difficulty);
  if (request.mustMix >= 0) {
    // Checked against the largest count the request permits; DrawContainerCount later skips
    // smaller counts that cannot hold that much mixing.
    const int32_t most = request.containers > 0 ? request.containers : settings.maxContainers;
    const int32_t allowed = MaxMixedForThreeStars(most);
    if (request.mustMix > allowed)
      return fail(fmt::format(
          "three stars with {}{} container{} per section allow at most {} of them to mix kinds, "
          "{} asked",
          request.containers > 0 ? "" : "up to ", most, most == 1 ? "" : "s", allowed,
          request.mustMix));
  }

  // Each difficulty draws its own levels from a seed.
  engine::Random rng(LevelSeed(request.seed, request.difficulty));
  GeneratedLevel out;
  out.name = fmt::format("{} {}", FIRST_WORDS[rng.Range(0, std::size(FIRST_WORDS))],
                         SECOND_WORDS[rng.Range(0, std::size(SECOND_WORDS))]);
  std::vector<SectionSpec> sections;
  // All sections draw from the same stream, so the rejected draws of one section also affect the
  // next.
  SectionGenerator generator(catalogue, settings, request, rng);
  for (int32_t s = 0; s < SECTION_COUNT; ++s) {
    Draw draw;
    for (int32_t i = 0; i < SECTION_ATTEMPTS; ++i) {
      draw = generator.Once();
      ++out.attempts;
      if (draw.failure.empty()) break;
    }
    // A failure still set after the loop means that every attempt was rejected; only the last
    // reason is reported.
    if (!draw.failure.empty())
      return fail(fmt::format("section {}: no draw met the request in {} attempts (the last: {})",
                              s, SECTION_ATTEMPTS, draw.failure));
    sections.push_back(std::move(draw.section));
  }
  out.text = WriteLevel(request.comment, out.name, sections);

  // The proof is made on the file as written, as `levels check` reads it.
  auto level = ParseLevelFile(out.text, file, catalogue);
  // Passed on as it is, since the parser's messages already begin with the file name.
  if (!level) return engine::Unexpected{level.Error()};
  for (size_t s = 0; s < level->sections.size(); ++s) {
    const SectionSpec& section = level->sections[s];
    const auto groups = SolverGroups(section);
    SectionSolution solution =
        SolveSection(SolverContainers(section), groups, StartingKinds(section, groups));
    if (solution.stars < 3)
      return fail(fmt::format("section {}: written with {} stars at best: {}", s, solution.stars,
                              solution.reason));
    // Measured before the solution is moved into the result, as the move may leave it emptied.
    out.measures.push_back(MeasureSection(section, solution));
    out.solutions.push_back(std::move(solution));
  }
  return out;
}

}  // namespace Levels
