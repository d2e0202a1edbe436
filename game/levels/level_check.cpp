/*
 * Takes one level file through the stages a running game needs and gathers the outcome in a
 * LevelReport. CheckLevel reads the catalogue and the file, solves and measures each section, then
 * expands and parses the template and, if asked, builds it in the current scene. The first failure
 * fills the report's error and ends the run, while results gathered before it stay in the report.
 * Helpers inspect the built nodes and return an empty string when they find nothing wrong.
 * SolutionJson later turns the stored placements back into kind names.
 */
#include "game/levels/level_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/core.h"
#include "engine/runtime/runtime.h"
#include "game/bonus/register_bonus.h"
#include "game/chores/register_chores.h"
#include "game/core/register_core.h"
#include "game/grid/cell.h"
#include "game/grid/cellular.h"
#include "game/grid/container.h"
#include "game/grid/item.h"
#include "game/grid/register_grid.h"
#include "game/level/fridge_data.h"
#include "game/level/register_level.h"
#include "game/levels/level_file.h"
#include "game/levels/level_template.h"
#include "game/levels/register_levels.h"

namespace Levels {

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Every grid below `node` holds rows x columns cells, each of them owned by the grid.
std::string CheckGrids(const engine::Node& node, const std::string& path) {
  // The path grows by one node name per level of depth, so a message names the exact node, such as
  // Level/Fridge/Box.
  const std::string here = path.empty() ? node.Name() : path + "/" + node.Name();
  for (const auto& c : node.Components()) {
    auto* grid = dynamic_cast<const MonoObjects::Cellular*>(c.get());
    if (!grid) continue;
    const auto expected =
        static_cast<size_t>(grid->rows) * static_cast<size_t>(std::max(grid->columns, 0));
    if (grid->rows <= 0 || grid->columns <= 0 || grid->cells.size() != expected)
      return fmt::format("{}: expected a grid of {} x {} = {} cells, found {}", here, grid->rows,
                         grid->columns, expected, grid->cells.size());
    for (size_t i = 0; i < grid->cells.size(); ++i) {
      const MonoObjects::Cell* cell = grid->cells[i].Get();
      // The link is tested both ways: the grid lists the cell, and the cell must point back to
      // this same grid.
      if (!cell || cell->cellular.Get() != grid)
        return fmt::format("{}: expected cell {} to belong to its grid, found {}", here, i,
                           cell ? "another owner" : "none");
    }
  }
  // Depth first, stopping at the first fault, so one message describes one grid.
  for (const auto& child : node.Children())
    if (auto e = CheckGrids(*child, here); !e.empty()) return e;
  return {};
}

// The level reads every child of a section's container parent as a container and every child of
// an item parent as an item.
std::string CheckSectionParents(const engine::Node& level) {
  auto* fridge = level.GetComponentInChildren<MonoObjects::FridgeData>(true);
  if (!fridge) return "expected a fridge (FridgeData) in the level";
  // Longer lists pass; the loop below looks at the first SECTION_COUNT entries and ignores the
  // rest.
  if (fridge->containerParents.size() < static_cast<size_t>(SECTION_COUNT) ||
      fridge->itemParents.size() < static_cast<size_t>(SECTION_COUNT))
    return fmt::format("expected {} container and item parents in the fridge", SECTION_COUNT);
  for (size_t s = 0; s < static_cast<size_t>(SECTION_COUNT); ++s) {
    const engine::Node* containers = fridge->containerParents[s].Get();
    const engine::Node* items = fridge->itemParents[s].Get();
    if (!containers || !items)
      return fmt::format("expected the parents of section {}, found none", s);
    for (const auto& child : containers->Children())
      if (!child->GetComponent<MonoObjects::Container>())
        return fmt::format("section {}: expected only containers under {}, found '{}'", s,
                           containers->Name(), child->Name());
    for (const auto& child : items->Children())
      if (!child->GetComponent<MonoObjects::Item>())
        return fmt::format("section {}: expected only groceries under {}, found '{}'", s,
                           items->Name(), child->Name());
  }
  return {};
}

}  // namespace

bool LevelReport::ThreeStars() const {
  // all_of is true for an empty list, so a report without sections has to be turned down here. The
  // Ok() test matters too, since a level that failed to expand still carries its solved sections.
  if (!Ok() || sections.empty()) return false;
  return std::all_of(sections.begin(), sections.end(),
                     [](const SectionReport& s) { return s.solution.stars >= 3; });
}

bool LevelReport::BigContainerFinishable() const {
  if (!Ok() || sections.empty()) return false;
  return std::all_of(sections.begin(), sections.end(),
                     [](const SectionReport& s) { return s.bigContainer.placeable; });
}

std::vector<std::string> ShippedLevels(const std::filesystem::path& contentRoot) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code passed in, a missing folder gives an empty list instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(contentRoot / "levels", ec))
    if (e.is_regular_file() && e.path().extension() == ".json")
      out.push_back(std::string(LEVELS_FOLDER) + e.path().filename().string());
  // Directory order is unspecified, so the list is sorted to be the same on each machine. The
  // order is by text: level_10 comes before level_2.
  std::sort(out.begin(), out.end());
  return out;
}

void RegisterLevelContentTypes(engine::TypeRegistry& r) {
  engine::RegisterEngineTypes(r);
  RegisterGameCoreTypes(r);
  RegisterGridTypes(r);
  RegisterLevelTypes(r);
  RegisterLevelsTypes(r);
  RegisterBonusTypes(r);
  RegisterChoreTypes(r);
}

// With build set, an engine with a scene must be current. The two times are written as their
// stages end, so a level that fails to expand, parse or instantiate reports a loadMilliseconds of
// 0.
LevelReport CheckLevel(engine::ContentLibrary& library, std::string_view path, bool build) {
  LevelReport report;
  report.file = engine::ContentLibrary::NormalisePath(path);
  auto catalogue = LoadCatalogue(library);
  if (!catalogue) {
    report.error = catalogue.Error();
    return report;
  }
  auto text = ReadContentFile(library, report.file);
  if (!text) {
    report.error = text.Error();
    return report;
  }
  auto level = ParseLevelFile(*text, report.file, *catalogue);
  if (!level) {
    report.error = level.Error();
    return report;
  }
  report.name = level->name;

  auto start = std::chrono::steady_clock::now();
  for (const auto& section : level->sections) {
    SectionReport s;
    s.containers = static_cast<int32_t>(section.containers.size());
    for (const auto& line : section.groceries) s.groceries += line.count;
    auto groups = SolverGroups(section);
    // The names are kept in group order because a placement holds only the index of its group,
    // which SolutionJson looks up here.
    for (const auto& g : groups) s.kinds.push_back(g.kind);
    s.solution = SolveSection(SolverContainers(section), groups, StartingKinds(section, groups));
    s.measures = MeasureSection(section, s.solution);
    // These groups leave out what starts inside, so their indices can differ from those of kinds.
    // If milk only starts inside and eggs are loose, eggs may be group 1 in kinds yet group 0
    // here; don't look up bigContainer placements in kinds.
    s.bigContainer =
        SolveSection({{BIG_CONTAINER.rows, BIG_CONTAINER.columns}}, LooseSolverGroups(section));
    report.sections.push_back(std::move(s));
  }
  report.solveMilliseconds = MillisecondsSince(start);

  start = std::chrono::steady_clock::now();
  EnsureGameSounds();
  auto doc = ExpandLevel(*level, library);
  if (!doc) {
    report.error = doc.Error();
    return report;
  }
  auto tpl = library.ParseTemplateDocument(std::move(*doc), report.file);
  if (!tpl) {
    report.error = tpl.Error();
    return report;
  }
  if (build) {
    auto& scene = engine::Engine::Current().GetScene();
    auto made = library.Instantiate(**tpl, scene, nullptr);
    if (!made) {
      report.error = made.Error();
      return report;
    }
    std::string grids = CheckGrids(*made, "");
    if (grids.empty()) grids = CheckSectionParents(*made);
    // The level is destroyed before the outcome is looked at, so a faulty one doesn't stay in the
    // scene either. The message already holds copies of the node names.
    scene.Destroy(*made);
    if (!grids.empty()) report.error = fmt::format("{}: {}", report.file, grids);
  }
  report.loadMilliseconds = MillisecondsSince(start);
  return report;
}

nlohmann::json SolutionJson(const LevelReport& report) {
  nlohmann::json sections = nlohmann::json::array();
  // Requires p.group to be an index into the same section's kinds, which holds for solution but
  // not for bigContainer.
  for (const auto& s : report.sections) {
    nlohmann::json placements = nlohmann::json::array();
    for (const auto& p : s.solution.placements)
      placements.push_back({{"kind", s.kinds[static_cast<size_t>(p.group)]},
                            {"container", p.container},
                            {"cell", nlohmann::json::array({p.row, p.column})}});
    sections.push_back({{"stars", s.solution.stars}, {"placements", placements}});
  }
  return {{"level", report.file}, {"sections", sections}};
}

}  // namespace Levels
