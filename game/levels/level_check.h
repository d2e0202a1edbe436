#pragma once
// Checking levels: every authored rule of a level file, the best stars of each section, and the
// expanded template loaded and built once, with every grid holding rows x columns cells. Used by
// `coldcells levels check` and by the tests.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content.h"
#include "game/levels/level_measures.h"
#include "game/levels/level_solver.h"

namespace Levels {

struct SectionReport {
  int32_t containers = 0;
  int32_t groceries = 0;
  SectionSolution solution;
  std::vector<std::string> kinds;  // by solver group, for the placements
  SectionMeasures measures;
  SectionSolution bigContainer;  // the loose groceries in the big container (BIG_CONTAINER)
};

struct LevelReport {
  std::string file;
  std::string name;
  std::string error;  // a broken rule or a failed load; empty when the level is sound
  std::vector<SectionReport> sections;
  double solveMilliseconds = 0;
  double loadMilliseconds = 0;
  bool Ok() const { return error.empty(); }
  bool ThreeStars() const;  // sound, and every section reaches three stars
  // Sound, and every section can be finished with the big container in place of its own.
  bool BigContainerFinishable() const;
};

// The shipped level files: every .json under <contentRoot>/levels, by name.
std::vector<std::string> ShippedLevels(const std::filesystem::path& contentRoot);

// Registers every type a level template uses (engine, game core, grid, level flow, levels).
void RegisterLevelContentTypes(engine::TypeRegistry& r);

// Checks one level (a content-relative path). With `build`, the template is also instantiated
// in the current engine (which needs its systems) and destroyed again.
LevelReport CheckLevel(engine::ContentLibrary& library, std::string_view path, bool build);
// One three-star placement per section of a checked level, as `levels check --solution` prints
// it: {"level": file, "sections": [{"stars", "placements": [{"kind", "container", "cell"}]}]}.
nlohmann::json SolutionJson(const LevelReport& report);

}  // namespace Levels
