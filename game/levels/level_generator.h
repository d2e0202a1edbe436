#pragma once
// The level generator: level files written in the designer's format, each section built around
// an arrangement planted first and then proved by the solver to reach three stars. A difficulty
// from 1 to 10 steers the containers and groceries per section, the mix of grocery sizes, how
// many containers must mix kinds at three stars, how many groceries start in the wrong
// container, and how tight the fit is. The same request always gives the same file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/expected.h"
#include "game/levels/level_file.h"
#include "game/levels/level_measures.h"
#include "game/levels/level_solver.h"

namespace Levels {

inline constexpr int32_t MIN_DIFFICULTY = 1;
inline constexpr int32_t MAX_DIFFICULTY = 10;
inline constexpr int32_t MAX_GENERATED_CONTAINERS = 12;  // of 1x2 on the tray with gaps

struct GeneratorRequest {
  uint64_t seed = 1;
  int32_t difficulty = 3;
  int32_t containers = 0;  // per section; 0: drawn from the difficulty
  int32_t mustMix = -1;    // containers per section that mix at three stars; -1: from difficulty
  std::string comment;     // the file's "// " line, e.g. the command that made it
};

struct GeneratedLevel {
  std::string text;  // the level file
  std::string name;
  std::vector<SectionSolution> solutions;  // of the file as written
  std::vector<SectionMeasures> measures;
  int32_t attempts = 0;  // sections drawn, the rejected ones included
  int32_t Difficulty() const { return LevelDifficulty(measures); }
};

// Containers of `containers` that may hold two kinds in a three-star section.
int32_t MaxMixedForThreeStars(int32_t containers);

// Generates one level. The result has been parsed back with the authoring rules and every
// section solved with three stars; a request that cannot be met is an error naming what failed
// (`file` names the level in messages).
engine::Expected<GeneratedLevel> GenerateLevel(const GroceryCatalogue& catalogue,
                                               const GeneratorRequest& request,
                                               std::string_view file);

// The seed of level `index` (from 0) of a run of `seed`: levels of one run differ, and the same
// run always gives the same levels.
uint64_t LevelSeed(uint64_t seed, int32_t index);

}  // namespace Levels
