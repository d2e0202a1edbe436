/*
 * Turns the JSON text of the grocery catalogue and of level files into checked structs, and
 * sections into the solver's input. The catalogue has to be parsed first, because each grocery
 * line of a level points at its kind inside it; it must outlive the level and stay unchanged.
 * Reader does the checks and throws a Failure at the first broken rule. ParseCatalogue and
 * ParseLevelFile catch it and return its message, so callers get a whole result or an error, not a
 * half-filled struct. The functions at the end rely on those checks and make none of their own.
 */
#include "game/levels/level_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "engine/json/json.h"

namespace Levels {

using nlohmann::json;

namespace {

// Not derived from std::exception, so a handler for that type would miss it; code that uses Reader
// needs a handler for Failure itself.
struct Failure {
  std::string message;
};

std::string Found(const json& v) { return engine::DescribeJson(v); }

// Carries the file name so that each check needs only the place inside the document, written like
// /sections/0/containers/2. An empty place means the document itself and is printed as a slash.
class Reader {
 public:
  explicit Reader(std::string_view file) : _file(file) {}

  [[noreturn]] void Fail(const std::string& path, const std::string& expected,
                         const std::string& found) const {
    throw Failure{fmt::format("{}: {}: expected {}, found {}", _file, path.empty() ? "/" : path,
                              expected, found)};
  }
  [[noreturn]] void Fail(const std::string& path, const std::string& message) const {
    throw Failure{fmt::format("{}: {}: {}", _file, path.empty() ? "/" : path, message)};
  }

  // Refuses keys outside the list, so a misspelt optional key is reported instead of silently
  // leaving its default. Keys that start with two slashes pass as comments. A missing key is not
  // noticed here; that is the job of Required. The value is handed back so that calls can be
  // nested.
  const json& Object(const json& v, const std::string& path,
                     std::initializer_list<const char*> keys) const {
    if (!v.is_object()) Fail(path, "an object", Found(v));
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key().rfind("//", 0) == 0) continue;
      bool known = false;
      std::string list;
      for (const char* k : keys) {
        known = known || it.key() == k;
        list += (list.empty() ? "" : ", ") + std::string(k);
      }
      if (!known)
        Fail(path + "/" + it.key(), fmt::format("one of the keys {}", list), "an unknown key");
    }
    return v;
  }

  const json& Array(const json& v, const std::string& path, const char* what) const {
    if (!v.is_array()) Fail(path, fmt::format("an array of {}", what), Found(v));
    return v;
  }

  // The range is checked before the value is made whole: a number beyond an int64 has no cast.
  static bool WholeIn(const json& v, int32_t min, int32_t max) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Whole means the value, not its spelling: 3.0 passes as 3, and 3.5 fails because trunc gives
    // 3. Both bounds are included.
    return d >= min && d <= max && d == std::trunc(d);
  }

  int32_t Int(const json& v, const std::string& path, int32_t min, int32_t max) const {
    if (!WholeIn(v, min, max))
      Fail(path, fmt::format("a whole number from {} to {}", min, max), Found(v));
    // The cast can't overflow, since WholeIn has already held the value between two int32 bounds.
    return static_cast<int32_t>(v.get<double>());
  }

  // [a, b] of whole numbers in the given ranges.
  std::pair<int32_t, int32_t> Pair(const json& v, const std::string& path, const char* what,
                                   int32_t minA, int32_t maxA, int32_t minB, int32_t maxB) const {
    // The size is tested before v[0] and v[1] are read. A lower bound of 0 marks an index, and the
    // message then says "the row"; any other bound marks a size, and it says "rows".
    if (!v.is_array() || v.size() != 2 || !WholeIn(v[0], minA, maxA) || !WholeIn(v[1], minB, maxB))
      Fail(path,
           fmt::format("{} of whole numbers, {} from {} to {} and {} from {} to {}", what,
                       minA == 0 ? "the row" : "rows", minA, maxA,
                       minB == 0 ? "the column" : "columns", minB, maxB),
           Found(v));
    return {static_cast<int32_t>(v[0].get<double>()), static_cast<int32_t>(v[1].get<double>())};
  }

  std::string String(const json& v, const std::string& path, const char* what) const {
    // An empty string is refused like a wrong type, so an optional text is left out of the file,
    // not written as "".
    if (!v.is_string() || v.get<std::string>().empty()) Fail(path, what, Found(v));
    return v.get<std::string>();
  }

  // Returns a reference into o, which must stay alive while the result is used. The path reported
  // is that of the object lacking the key.
  const json& Required(const json& o, const char* key, const std::string& path) const {
    auto it = o.find(key);
    if (it == o.end()) Fail(path, fmt::format("a key \"{}\"", key), "none");
    return *it;
  }

 private:
  std::string _file;
};

json ParseJson(std::string_view text, std::string_view file) {
  // The depth is checked on the raw text, before the parser builds anything from it.
  if (auto deep = engine::CheckJsonDepth(text)) {
    throw Failure{fmt::format("{}: expected valid JSON, found it {}", file, *deep)};
  }
  // parse_error derives from json::exception, so its handler has to stand first; the wider one
  // would otherwise take syntax errors as well.
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    throw Failure{
        fmt::format("{}: expected valid JSON, found a syntax error ({})", file, e.what())};
  } catch (const json::exception& e) {
    // A number too large for a double (out_of_range) is not a syntax error yet just as fatal.
    throw Failure{fmt::format("{}: expected valid JSON, found {}", file, e.what())};
  }
}

bool Overlap(int32_t r0, int32_t c0, int32_t rows0, int32_t cols0, int32_t r1, int32_t c1,
             int32_t rows1, int32_t cols1) {
  // Rectangles that only touch don't overlap. With 2x2 at [0, 0], another 2x2 at [0, 2] is clear
  // because 2 < 0 + 2 is false, while one at [1, 1] passes all four tests and overlaps.
  return r0 < r1 + rows1 && r1 < r0 + rows0 && c0 < c1 + cols1 && c1 < c0 + cols0;
}

}  // namespace

// The match is exact, case included. The pointer leads into the kinds vector, so adding a kind
// afterwards can leave it dangling.
const GroceryKind* GroceryCatalogue::Find(std::string_view kind) const {
  for (const auto& k : kinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

std::string GroceryCatalogue::Names() const {
  std::string out;
  for (const auto& k : kinds) out += (out.empty() ? "" : ", ") + k.kind;
  return out;
}

int32_t SectionSpec::LooseCount() const {
  int32_t n = 0;
  // Counts groceries, not lines: a loose line of 3 and an inside line of 2 give 3.
  for (const auto& g : groceries) n += g.inside ? 0 : g.count;
  return n;
}

// Kinds keep the order of the file. Height and sound may be left out, in which case the struct's
// defaults stand.
engine::Expected<GroceryCatalogue> ParseCatalogue(std::string_view text, std::string_view file) {
  try {
    Reader in(file);
    json doc = ParseJson(text, file);
    in.Object(doc, "", {"kinds"});
    const json& kinds = in.Array(in.Required(doc, "kinds", ""), "/kinds", "grocery kinds");
    GroceryCatalogue cat;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const std::string at = fmt::format("/kinds/{}", i);
      const json& k = in.Object(kinds[i], at, {"kind", "size", "height", "look", "sound"});
      GroceryKind g;
      g.kind = in.String(in.Required(k, "kind", at), at + "/kind", "a kind name");
      // The kind being read is not in the list yet, so a hit is always an earlier entry of the
      // same name.
      if (cat.Find(g.kind))
        in.Fail(at + "/kind", "a kind name used once", fmt::format("\"{}\" again", g.kind));
      auto [rows, columns] = in.Pair(in.Required(k, "size", at), at + "/size", "[rows, columns]", 1,
                                     TRAY_ROWS, 1, TRAY_COLUMNS);
      g.rows = rows;
      g.columns = columns;
      if (k.contains("height")) {
        const json& h = k["height"];
        // is_number must come first: get<double>() on a string throws a json exception, which the
        // handler for Failure would let through.
        if (!h.is_number() || h.get<double>() <= 0 || h.get<double>() > 10)
          in.Fail(at + "/height", "a number above 0 and at most 10", Found(h));
        g.height = h.get<float>();
      }
      g.look = in.String(in.Required(k, "look", at), at + "/look", "the path of a look template");
      if (k.contains("sound"))
        g.sound = in.String(k["sound"], at + "/sound", "the name of a sound clip");
      cat.kinds.push_back(std::move(g));
    }
    if (cat.kinds.empty()) in.Fail("/kinds", "at least one grocery kind", "none");
    return cat;
  } catch (const Failure& f) {
    return engine::Unexpected{f.message};
  }
}

// Within a section the containers are read before the groceries, because "inside" is an index into
// them and "cells" is checked against their size. The returned level keeps pointers into the
// catalogue passed in.
engine::Expected<LevelFile> ParseLevelFile(std::string_view text, std::string_view file,
                                           const GroceryCatalogue& catalogue) {
  try {
    Reader in(file);
    json doc = ParseJson(text, file);
    in.Object(doc, "", {"name", "sections", "unload"});
    LevelFile level;
    level.file = std::string(file);
    if (doc.contains("name")) level.name = in.String(doc["name"], "/name", "a level name");
    if (doc.contains("unload")) {
      const json& u = in.Object(doc["unload"], "/unload", {"spots"});
      const json& spots = in.Array(in.Required(u, "spots", "/unload"), "/unload/spots",
                                   "spots ([row, column] of the tray)");
      // Without a spot the cleaning would never end and the section could not be played on.
      if (spots.empty() || spots.size() > static_cast<size_t>(MAX_SPOTS))
        in.Fail("/unload/spots", fmt::format("1 to {} spots", MAX_SPOTS),
                fmt::format("{}", spots.size()));
      for (size_t i = 0; i < spots.size(); ++i) {
        const std::string at = fmt::format("/unload/spots/{}", i);
        auto [row, column] =
            in.Pair(spots[i], at, "[row, column]", 0, TRAY_ROWS - 1, 0, TRAY_COLUMNS - 1);
        // Compares with the spots accepted so far, so the error falls on the later of two equal
        // ones.
        for (const auto& other : level.spots)
          if (other.row == row && other.column == column)
            in.Fail(at, "a tray cell of no other spot", Found(spots[i]));
        level.spots.push_back({row, column});
      }
      level.unload = true;
    }
    const json& sections = in.Array(in.Required(doc, "sections", ""), "/sections", "sections");
    // The count must match exactly, since a section's place in the array decides which part of the
    // fridge it is.
    if (sections.size() != static_cast<size_t>(SECTION_COUNT))
      in.Fail("/sections",
              fmt::format("{} sections (freezer, centre drawer, lower drawers, middle shelves)",
                          SECTION_COUNT),
              fmt::format("{}", sections.size()));
    for (size_t s = 0; s < sections.size(); ++s) {
      const std::string at = fmt::format("/sections/{}", s);
      const json& sj = in.Object(sections[s], at, {"containers", "groceries"});
      SectionSpec section;

      const json& containers =
          in.Array(in.Required(sj, "containers", at), at + "/containers", "containers");
      if (containers.empty()) in.Fail(at + "/containers", "at least one container", "none");
      for (size_t c = 0; c < containers.size(); ++c) {
        // Here cat is the container's path for messages, not the catalogue.
        const std::string cat = fmt::format("{}/containers/{}", at, c);
        const json& cj = in.Object(containers[c], cat, {"size", "at"});
        ContainerSpec box;
        std::tie(box.rows, box.columns) = in.Pair(in.Required(cj, "size", cat), cat + "/size",
                                                  "[rows, columns]", 1, TRAY_ROWS, 1, TRAY_COLUMNS);
        std::tie(box.row, box.column) =
            in.Pair(in.Required(cj, "at", cat), cat + "/at", "[row, column] of the tray", 0,
                    TRAY_ROWS - 1, 0, TRAY_COLUMNS - 1);
        // Pair limited the size and the position separately; only their sum shows whether the box
        // sticks out. Were the tray 6 rows high, 3 rows starting at row 4 would give 7 > 6 and be
        // reported as reaching row 6, one past the last row, 5.
        if (box.row + box.rows > TRAY_ROWS || box.column + box.columns > TRAY_COLUMNS)
          in.Fail(cat,
                  fmt::format("a container inside the tray of {} rows and {} columns", TRAY_ROWS,
                              TRAY_COLUMNS),
                  fmt::format("{}x{} at [{}, {}], reaching row {} and column {}", box.rows,
                              box.columns, box.row, box.column, box.row + box.rows - 1,
                              box.column + box.columns - 1));
        // Looking back at the earlier containers is enough, as each pair is then compared once.
        for (size_t o = 0; o < section.containers.size(); ++o) {
          const auto& other = section.containers[o];
          if (Overlap(box.row, box.column, box.rows, box.columns, other.row, other.column,
                      other.rows, other.columns))
            in.Fail(cat, "a container clear of the others",
                    fmt::format("one overlapping container {}", o));
        }
        section.containers.push_back(box);
      }

      const json& groceries =
          in.Array(in.Required(sj, "groceries", at), at + "/groceries", "grocery lines");
      // Cells taken by groceries that start inside, per container.
      std::vector<std::vector<bool>> taken;
      // One flag per cell, row by row. A 2x3 container has 6 flags, and its cell [1, 2] is flag 1
      // * 3 + 2 = 5.
      for (const auto& c : section.containers)
        taken.emplace_back(static_cast<size_t>(c.rows * c.columns), false);
      // Sums the cells of loose and inside groceries alike, for the room check at the end of the
      // section.
      int32_t area = 0;
      for (size_t g = 0; g < groceries.size(); ++g) {
        const std::string gat = fmt::format("{}/groceries/{}", at, g);
        const json& gj = in.Object(groceries[g], gat, {"kind", "count", "inside", "cells"});
        GroceryLine line;
        const std::string kind =
            in.String(in.Required(gj, "kind", gat), gat + "/kind", "a grocery kind");
        // Points into the catalogue; the line holds no copy of the kind.
        line.kind = catalogue.Find(kind);
        if (!line.kind)
          in.Fail(gat + "/kind",
                  fmt::format("a kind of the grocery catalogue ({})", catalogue.Names()),
                  fmt::format("\"{}\"", kind));
        if (gj.contains("count")) line.count = in.Int(gj["count"], gat + "/count", 1, MAX_COUNT);
        // For example, 3 groceries of 1x2 add 6 cells.
        area += line.count * line.kind->rows * line.kind->columns;
        if (gj.contains("cells") && !gj.contains("inside"))
          in.Fail(gat + "/cells", "\"cells\" only together with \"inside\"", "no \"inside\"");
        if (gj.contains("inside")) {
          line.inside = true;
          // The list of containers was found not to be empty, so the upper bound is at least 0.
          const int32_t c = in.Int(gj["inside"], gat + "/inside", 0,
                                   static_cast<int32_t>(section.containers.size()) - 1);
          const ContainerSpec& box = section.containers[static_cast<size_t>(c)];
          const int32_t kr = line.kind->rows, kc = line.kind->columns;
          auto fits = [&](int32_t r, int32_t col) {
            // The bounds must be tested before the flags are read: a column past the edge would
            // land on a flag of the next row, and a row past the end would leave the vector. Kinds
            // are not turned, so a 1x2 doesn't fit as 2x1.
            if (r < 0 || col < 0 || r + kr > box.rows || col + kc > box.columns) return false;
            for (int32_t y = r; y < r + kr; ++y)
              for (int32_t x = col; x < col + kc; ++x)
                if (taken[static_cast<size_t>(c)][static_cast<size_t>(y * box.columns + x)])
                  return false;
            return true;
          };
          // Call only after fits has said yes for the same cell, as nothing is checked here. It
          // both marks the cells and records the start, which keeps the two in step.
          auto take = [&](int32_t r, int32_t col) {
            for (int32_t y = r; y < r + kr; ++y)
              for (int32_t x = col; x < col + kc; ++x)
                taken[static_cast<size_t>(c)][static_cast<size_t>(y * box.columns + x)] = true;
            line.starts.push_back({c, r, col});
          };
          if (gj.contains("cells")) {
            const json& cells =
                in.Array(gj["cells"], gat + "/cells", "[row, column] pairs, one per grocery");
            if (cells.size() != static_cast<size_t>(line.count))
              in.Fail(gat + "/cells",
                      fmt::format("{} [row, column] pairs, one per grocery", line.count),
                      fmt::format("{}", cells.size()));
            for (size_t i = 0; i < cells.size(); ++i) {
              auto [r, col] =
                  in.Pair(cells[i], fmt::format("{}/cells/{}", gat, i),
                          "[row, column] of the container", 0, box.rows - 1, 0, box.columns - 1);
              // Cells taken by earlier lines count as well as those of this line, so the later
              // grocery of a clash is the one reported.
              if (!fits(r, col))
                in.Fail(fmt::format("{}/cells/{}", gat, i),
                        fmt::format(
                            "a place where a {}x{} {} fits on free cells of the {}x{} container {}",
                            kr, kc, kind, box.rows, box.columns, c),
                        fmt::format("[{}, {}]", r, col));
              take(r, col);
            }
          } else {
            // Each grocery takes the first free place, row by row, and is not moved again. Three
            // 1x2 in a 2x3 container go to [0, 0] and [1, 0]; the third finds only single cells in
            // the last column, and the error says there is room for 2. When this order wastes
            // space, "cells" can name the places.
            for (int32_t i = 0; i < line.count; ++i) {
              bool placed = false;
              for (int32_t r = 0; r < box.rows && !placed; ++r)
                for (int32_t col = 0; col < box.columns && !placed; ++col)
                  if (fits(r, col)) {
                    take(r, col);
                    placed = true;
                  }
              if (!placed)
                in.Fail(gat,
                        fmt::format("room for {} {}x{} {} inside the {}x{} container {}",
                                    line.count, kr, kc, kind, box.rows, box.columns, c),
                        fmt::format("room for {}", i));
            }
          }
        }
        section.groceries.push_back(std::move(line));
      }
      // A container that starting groceries fill with one kind would celebrate (and ask for an
      // advertisement) while the section is still being set up.
      for (size_t c = 0; c < section.containers.size(); ++c) {
        // One free cell is enough to let the container pass, whatever kinds are in it.
        if (!std::all_of(taken[c].begin(), taken[c].end(), [](bool t) { return t; })) continue;
        std::string only;
        // Sizes are at least 1x1, so a full container has at least one start and the name in only
        // is set before the message uses it.
        bool oneKind = true;
        for (const auto& line : section.groceries)
          for (const auto& start : line.starts)
            if (start.container == static_cast<int32_t>(c)) {
              if (only.empty()) only = line.kind->kind;
              oneKind = oneKind && only == line.kind->kind;
            }
        if (oneKind)
          in.Fail(fmt::format("{}/containers/{}", at, c),
                  "a container that the groceries starting inside do not fill with one kind (it "
                  "would celebrate before play)",
                  fmt::format("it filled with {}", only));
      }
      if (section.LooseCount() == 0)
        in.Fail(at + "/groceries",
                "at least one grocery that starts in the basket (a section is scored when its last "
                "loose grocery is placed)",
                "none");
      // Compares areas and not shapes. A 2x2 grocery with a single 1x4 container passes with 4
      // cells against 4, although it can't be placed; that is left to the solver.
      int32_t room = 0;
      for (const auto& c : section.containers) room += c.rows * c.columns;
      if (area > room)
        in.Fail(at, fmt::format("groceries covering at most the {} cells of the containers", room),
                fmt::format("{} cells of groceries", area));
      level.sections.push_back(std::move(section));
    }
    return level;
  } catch (const Failure& f) {
    return engine::Unexpected{f.message};
  }
}

// Keeps the order of the section, so a container index in the solver's answer is also an index
// into section.containers. The position in the tray is dropped.
std::vector<SolverContainer> SolverContainers(const SectionSpec& section) {
  std::vector<SolverContainer> out;
  for (const auto& c : section.containers) out.push_back({c.rows, c.columns});
  return out;
}

// Lines of the same kind are merged, in order of first appearance, and groceries starting inside
// count too. Lines of 2 milk, 1 eggs and 3 milk give milk 5, then eggs 1.
std::vector<SolverGroup> SolverGroups(const SectionSpec& section) {
  std::vector<SolverGroup> out;
  for (const auto& line : section.groceries) {
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const SolverGroup& g) { return g.kind == line.kind->kind; });
    if (it == out.end()) {
      out.push_back({line.kind->kind, line.kind->rows, line.kind->columns, 0});
      // push_back may have moved the vector's storage, so the iterator is taken afresh before the
      // count is added.
      it = out.end() - 1;
    }
    it->count += line.count;
  }
  return out;
}

// Groups are numbered from the loose lines alone, so an index from here must not be used with the
// result of SolverGroups.
std::vector<SolverGroup> LooseSolverGroups(const SectionSpec& section) {
  SectionSpec loose;
  for (const auto& line : section.groceries)
    if (!line.inside) loose.groceries.push_back(line);
  return SolverGroups(loose);
}

// Gives, per container, the index in groups of the one kind that starts in it, or -1 if nothing
// starts there or several kinds do. The groups should come from SolverGroups for the same section,
// so that every line finds its own.
std::vector<int32_t> StartingKinds(const SectionSpec& section,
                                   const std::vector<SolverGroup>& groups) {
  std::vector<int32_t> out(section.containers.size(), -1);
  std::vector<bool> mixed(section.containers.size(), false);
  for (const auto& line : section.groceries) {
    int32_t group = -1;
    for (size_t g = 0; g < groups.size(); ++g)
      if (groups[g].kind == line.kind->kind) group = static_cast<int32_t>(g);
    for (const auto& start : line.starts) {
      auto c = static_cast<size_t>(start.container);
      // Mixing needs a flag of its own because out keeps only the latest group. Starts of groups
      // 0, 1 and 1 leave out at 1, as if the container held a single kind; the flag set at the
      // second start lets the last loop put it back to -1.
      if (out[c] >= 0 && out[c] != group) mixed[c] = true;
      out[c] = group;
    }
  }
  for (size_t c = 0; c < out.size(); ++c)
    if (mixed[c]) out[c] = -1;
  return out;
}

}  // namespace Levels
