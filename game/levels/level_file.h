#pragma once
// Level files: what a designer writes for one level (per section: containers with their size
// and place on the section's tray, groceries with their kind and count, and which of them start
// inside a container), and the grocery catalogue that gives every kind its footprint and look.
// The format is described in content/levels/README.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/expected.h"
#include "game/levels/level_solver.h"

namespace Levels {

inline constexpr int32_t SECTION_COUNT =
    4;  // freezer, centre drawer, lower drawers, middle shelves
// Every section's containers stand on a tray of this many cells (columns along x, rows along z,
// row 0 at the front).
inline constexpr int32_t TRAY_COLUMNS = 9;
inline constexpr int32_t TRAY_ROWS = 7;
inline constexpr int32_t MAX_COUNT = 64;  // groceries of one line

inline constexpr std::string_view CATALOGUE_PATH = "groceries/groceries.json";

struct GroceryKind {
  std::string kind;     // the items' id
  int32_t rows = 1;     // footprint along z
  int32_t columns = 1;  // footprint along x
  float height = 1.f;   // of the collider
  std::string look;     // template of the model, relative to the content root
  std::string sound;    // clip played when it settles; empty: the grocery template's
};

struct GroceryCatalogue {
  std::vector<GroceryKind> kinds;
  const GroceryKind* Find(std::string_view kind) const;
  std::string Names() const;  // "apple, can, ..." for messages
};

// `file` names the catalogue in messages.
engine::Expected<GroceryCatalogue> ParseCatalogue(std::string_view json, std::string_view file);

struct ContainerSpec {
  int32_t rows = 1;
  int32_t columns = 1;
  int32_t row = 0;  // tray cell of the container's first cell
  int32_t column = 0;
};

// The big container of the big-container bonus: the whole tray, so whatever a section's
// containers could take, it takes. The level expansion gives every level one.
inline constexpr ContainerSpec BIG_CONTAINER{TRAY_ROWS, TRAY_COLUMNS, 0, 0};

// One grocery that starts inside a container, on cells row.., column.. of it.
struct StartingItem {
  int32_t container = 0;
  int32_t row = 0;
  int32_t column = 0;
};

struct GroceryLine {
  const GroceryKind* kind = nullptr;
  int32_t count = 1;
  bool inside = false;               // these start inside a container
  std::vector<StartingItem> starts;  // one per grocery when `inside`
};

struct SectionSpec {
  std::vector<ContainerSpec> containers;
  std::vector<GroceryLine> groceries;
  int32_t LooseCount() const;
};

// A dirty spot of an unload level, on tray cell (row, column) of every section.
struct SpotSpec {
  int32_t row = 0;
  int32_t column = 0;
};

inline constexpr int32_t MAX_SPOTS = 16;

struct LevelFile {
  std::string file;
  std::string name;
  std::vector<SectionSpec> sections;
  // An unload level: every section's groceries drop into a box, are unloaded into the basket,
  // these spots are scrubbed away, then the groceries are loaded.
  bool unload = false;
  std::vector<SpotSpec> spots;
};

// Parses a level file and checks its authored rules: four sections; every section has at least
// one container, every container lies on the tray without overlapping another, every kind is in
// the catalogue, the groceries' cells do not outnumber the containers' cells, groceries that
// start inside a container fit there without overlapping and do not fill one with a single
// kind (it would celebrate during the set-up), and every section has a loose grocery
// (a section scores only when the player places its last loose one). An unload level names at
// least one spot (its cleaning ends with the last spot) on distinct tray cells. The first problem
// is the error: "<file>: <JSON path>: expected ..., found ...". `catalogue` must outlive the
// result.
engine::Expected<LevelFile> ParseLevelFile(std::string_view json, std::string_view file,
                                           const GroceryCatalogue& catalogue);

// The solver's view of a section: one group per grocery line.
std::vector<SolverContainer> SolverContainers(const SectionSpec& section);
std::vector<SolverGroup> SolverGroups(const SectionSpec& section);
// The groceries a section is played with once the big container has replaced its containers:
// those that start inside a container go with them, the loose ones stay.
std::vector<SolverGroup> LooseSolverGroups(const SectionSpec& section);
// Per container, the solver group of the one kind that starts inside it, or -1.
std::vector<int32_t> StartingKinds(const SectionSpec& section,
                                   const std::vector<SolverGroup>& groups);

}  // namespace Levels
