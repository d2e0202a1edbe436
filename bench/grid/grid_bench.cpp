// The grid's two costly moments, over a fridge section of 8 containers built from the content
// templates: one highlight pass of a held 2 x 3 item (6 probe rays), and one release whose
// nudge search finds nothing (9 probe passes of 12 rays each, then the cancel).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/core.h"
#include "game/core/action_manager.h"
#include "game/core/player_data.h"
#include "game/grid/grid.h"
#include "tests/game/grid/grid_registration.h"

namespace {

using namespace MonoObjects;

// Two shelves of four containers; the held item hangs over the small 2 x 2 box, where no
// position within one cell fits a 2 x 3 item.
constexpr std::string_view SECTION = R"({
  "containers": [
    {"rows": 2, "columns": 4, "position": [-7, 0, 0]},
    {"rows": 2, "columns": 3, "position": [-2.5, 0, 0]},
    {"rows": 2, "columns": 2, "position": [1, 0, 0]},
    {"rows": 2, "columns": 4, "position": [5, 0, 0]},
    {"rows": 3, "columns": 4, "position": [-7, 0, 5]},
    {"rows": 3, "columns": 3, "position": [-2.5, 0, 5]},
    {"rows": 2, "columns": 3, "position": [1.5, 0, 5]},
    {"rows": 3, "columns": 4, "position": [6, 0, 5]}],
  "basket": {"position": [0, 0, -8]},
  "items": [{"rows": 2, "columns": 3, "id": "milk", "count": 1}]
})";

struct Scene {
  engine::Engine engine;
  std::unique_ptr<engine::ContentLibrary> library;
  Core::PlayerData* playerData = nullptr;
  Item* item = nullptr;

  Scene() {
    engine::Log::SetEcho(false);
    engine.AddSystem(std::make_unique<engine::PhysicsWorld>());
    auto& audio = engine.AddSystem(std::make_unique<engine::AudioSystem>());
    library =
        std::make_unique<engine::ContentLibrary>(std::string(COLDCELLS_SOURCE_DIR) + "/content");
    grid_test::RegisterAll(library->Types(), &audio.Clips());
    engine.GetScene().CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
    auto tpl = library->LoadTemplate("templates/player_data.json");
    playerData = library->Instantiate(**tpl, engine.GetScene())->GetComponent<Core::PlayerData>();
    auto section = Authoring::MakeSection(*library, nullptr, SECTION);
    if (!section) {
      fprintf(stderr, "%s\n", section.Error().c_str());
      std::abort();
    }
    item = section->items[0];
    engine.Frame();
  }
  void Hold() {
    item->Hold(*playerData);
    item->Move({1.5f, 1, 0});
  }
};

void BM_HighlightPass(benchmark::State& state) {
  Scene s;
  s.Hold();
  for (auto _ : state) s.item->HighlightPass();
  benchmark::DoNotOptimize(s.item->currentHighlightedCells.size());
  state.SetLabel("2x3 item, 6 probe rays");
}
BENCHMARK(BM_HighlightPass);

void BM_ReleaseWithFullNudgeSearch(benchmark::State& state) {
  Scene s;
  bool placed = true;
  for (auto _ : state) {
    state.PauseTiming();
    s.Hold();
    state.ResumeTiming();
    placed = s.item->TryToPlace(s.playerData->dragSpeed, true);
  }
  if (placed) state.SkipWithError("an offset fitted: the scene does not measure a full search");
  state.SetLabel("9 probe passes x 12 rays, then cancel");
}
BENCHMARK(BM_ReleaseWithFullNudgeSearch);

}  // namespace

BENCHMARK_MAIN();
