// The level tool's costs: generating and proving one level at three difficulties, against the
// proof of one shipped level (parsing it and solving its four sections, what `levels check`
// does before it builds the level) measured in the same run; and the whole check of the
// shipped pool, builds included, as `levels check` runs it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/runtime/runtime.h"
#include "game/levels/level_check.h"
#include "game/levels/level_file.h"
#include "game/levels/level_generator.h"
#include "game/levels/level_template.h"

namespace {

const std::string CONTENT = std::string(COLDCELLS_SOURCE_DIR) + "/content";

Levels::GroceryCatalogue Catalogue() {
  engine::ContentLibrary library(CONTENT);
  auto c = Levels::LoadCatalogue(library);
  return c ? *c : Levels::GroceryCatalogue{};
}

// A new level every iteration: the seed runs on.
void BM_GenerateAndProveLevel(benchmark::State& state) {
  const auto catalogue = Catalogue();
  Levels::GeneratorRequest request;
  request.difficulty = static_cast<int32_t>(state.range(0));
  uint64_t seed = 0;
  int64_t draws = 0;
  for (auto _ : state) {
    request.seed = Levels::LevelSeed(2026, static_cast<int32_t>(seed++));
    auto level = Levels::GenerateLevel(catalogue, request, "levels/bench.json");
    if (!level) {
      state.SkipWithError(level.Error().c_str());
      return;
    }
    draws += level->attempts;
    benchmark::DoNotOptimize(level->text.data());
  }
  state.counters["draws_per_level"] =
      benchmark::Counter(static_cast<double>(draws) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GenerateAndProveLevel)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// The baseline: one shipped level after another, parsed and its sections solved.
void BM_ProveShippedLevel(benchmark::State& state) {
  const auto catalogue = Catalogue();
  engine::ContentLibrary library(CONTENT);
  std::vector<std::string> texts;
  for (const auto& path : Levels::ShippedLevels(CONTENT))
    if (auto text = Levels::ReadContentFile(library, path)) texts.push_back(*text);
  size_t next = 0;
  for (auto _ : state) {
    auto level =
        Levels::ParseLevelFile(texts[next++ % texts.size()], "levels/bench.json", catalogue);
    if (!level) {
      state.SkipWithError(level.Error().c_str());
      return;
    }
    for (const auto& section : level->sections) {
      const auto groups = Levels::SolverGroups(section);
      auto s = Levels::SolveSection(Levels::SolverContainers(section), groups,
                                    Levels::StartingKinds(section, groups));
      benchmark::DoNotOptimize(s.stars);
    }
  }
}
BENCHMARK(BM_ProveShippedLevel)->Unit(benchmark::kMillisecond);

// The whole pool as `levels check` checks it: every file parsed, solved, expanded, built and
// destroyed.
void BM_CheckShippedPool(benchmark::State& state) {
  engine::Engine engine;
  engine::InstallEngineSystems(engine, {});
  engine::ContentLibrary library(CONTENT);
  Levels::RegisterLevelContentTypes(library.Types());
  const auto paths = Levels::ShippedLevels(CONTENT);
  for (auto _ : state) {
    for (const auto& path : paths) {
      auto r = Levels::CheckLevel(library, path, true);
      engine.Frame();
      if (!r.ThreeStars()) {
        state.SkipWithError((path + ": " + r.error).c_str());
        return;
      }
    }
  }
  state.counters["levels"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_CheckShippedPool)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
