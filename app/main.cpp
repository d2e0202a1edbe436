// The coldcells executable: parses the command line, sets up the engine, the stored settings and
// the game, and runs the frame loop.
#include <fmt/format.h>

#include <cstdio>

#include "app/game_setup.h"
#include "app/options.h"
#include "engine/core/core.h"

namespace {

// One line per root: what the main scene brought.
void PrintLoaded(const engine::Scene& scene) {
  size_t components = 0;
  std::vector<const engine::Node*> stack;
  for (const auto& root : scene.Roots()) stack.push_back(root.get());
  while (!stack.empty()) {
    const engine::Node* n = stack.back();
    stack.pop_back();
    components += n->Components().size();
    for (const auto& c : n->Children()) stack.push_back(c.get());
  }
  fmt::print("coldcells: loaded {} nodes with {} components\n", scene.NodeCount(), components);
  for (const auto& root : scene.Roots())
    fmt::print("  {} ({} children{})\n", root->Name(), root->ChildCount(), root->ActiveSelf() ? "" : ", inactive");
}

}  // namespace

int main(int argc, char** argv) {
  app::AppOptions options;
  if (auto code = app::ParseOptions(argc, argv, options)) return *code;

  engine::LogLevel level = engine::LogLevel::Warning;
  engine::Log::ParseLevel(options.logLevel, level);
  engine::Log::SetLevel(level);
  engine::Log::SetEcho(true);
  engine::Random::Global().Seed(options.seed);

  if (!options.headless) {
    fmt::print(stderr, "coldcells: there is no window yet; running headless (use --headless to say so)\n");
    options.headless = true;
  }
  app::GameSetup game(options);
  if (!game.LoadMainScene()) return 1;
  PrintLoaded(game.GetEngine().GetScene());

  int64_t frames = options.frames.value_or(300);
  game.GetEngine().Frames(static_cast<int>(frames));
  fmt::print("coldcells: ran {} frames ({:.2f} s of game time)\n", frames, engine::Time::GameTime());
  return 0;
}
