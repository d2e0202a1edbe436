// The coldcells executable: parses the command line, sets up the engine, the stored settings and
// the game, and runs the frame loop.
#include <fmt/format.h>

#include <cstdio>

#include "app/options.h"
#include "engine/core/core.h"
#include "engine/storage/storage.h"

int main(int argc, char** argv) {
  app::AppOptions options;
  if (auto code = app::ParseOptions(argc, argv, options)) return *code;

  engine::LogLevel level = engine::LogLevel::Warning;
  engine::Log::ParseLevel(options.logLevel, level);
  engine::Log::SetLevel(level);
  engine::Log::SetEcho(true);
  engine::Random::Global().Seed(options.seed);

  engine::SettingsStore settings = engine::SettingsStore::Open(engine::ResolveDataFolder(options.dataDir));

  engine::Engine engine;
  if (!options.headless)
    fmt::print(stderr, "coldcells: there is no window yet; running headless (use --headless to say so)\n");

  int64_t frames = options.frames.value_or(300);
  for (int64_t i = 0; i < frames; ++i) engine.Frame();
  fmt::print("coldcells: ran {} frames ({:.2f} s of game time)\n", frames, engine::Time::GameTime());
  return 0;
}
