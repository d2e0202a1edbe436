// Content files (scenes and templates): parsed, validated and, when they pass, built and torn
// down again. Any input must give a template or one message, never a crash.
#include "engine/core/engine.h"
#include "fuzz_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::GameSetup& game = fuzz::Game();
  engine::Scene& scene = game.GetEngine().GetScene();
  auto tpl = game.Content().ParseTemplate(fuzz::Text(data, size), "fuzz.json");
  if (!tpl) return 0;
  if ((*tpl)->RootCount() == 1) {
    auto made = game.Content().Instantiate(**tpl, scene, nullptr);
    if (made) scene.DestroyImmediate(*made);
  }
  return 0;
}
