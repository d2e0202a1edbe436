// The coldcells executable: parses the command line, sets up the engine, the stored settings and
// the game, and runs the frame loop, or, headless under control, the commands it is given.
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "app/control/control_session.h"
#include "app/game_setup.h"
#include "app/levels/levels_tool.h"
#include "app/options.h"
#include "engine/core/core.h"
#include "engine/core/screen.h"
#include "engine/platform/platform.h"
#include "engine/render/render_system.h"
#include "engine/storage/data_folder.h"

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
    fmt::print("  {} ({} children{})\n", root->Name(), root->ChildCount(),
               root->ActiveSelf() ? "" : ", inactive");
}

// Headless under control: commands from stdin or a script. False when a command failed.
bool RunControlled(app::control::ControlSession& session, const app::AppOptions& options) {
  bool ok = true;
  if (options.script) {
    std::ifstream in(*options.script);
    if (!in) {
      fmt::print(stderr, "coldcells: cannot read the script \"{}\"\n", *options.script);
      return false;
    }
    ok = session.Run(in, *options.script);
  } else {
    session.SetKeepGoing(true);
    ok = session.Run(std::cin, "stdin");
    for (const std::string& failure : session.Failures())
      fmt::print(stderr, "coldcells: {}\n", failure);
    return ok;
  }
  if (!ok) fmt::print(stderr, "coldcells: {}\n", session.Error());
  return ok;
}

int Run(int argc, char** argv) {
  // `coldcells levels ...`: the level tool, with arguments of its own.
  if (argc > 1 && std::string_view(argv[1]) == "levels") {
    std::vector<std::string> args(argv + 2, argv + argc);
    std::string contentDir = app::DefaultContentDir();
    if (args.size() >= 2 && args[0] == "--content") {
      contentDir = args[1];
      args.erase(args.begin(), args.begin() + 2);
    }
    return RunLevelsCommand(args, contentDir);
  }
  app::AppOptions options;
#ifdef __EMSCRIPTEN__
  // The wasm build of this executable runs in node: headless always (the page has its own main).
  options.headless = true;
#endif
  if (auto code = app::ParseOptions(argc, argv, options)) return *code;

  engine::LogLevel level = engine::LogLevel::Warning;
  engine::Log::ParseLevel(options.logLevel, level);
  engine::Log::SetLevel(level);
  engine::Random::Global().Seed(options.seed);
  const bool controlled = !options.control.empty() || options.script.has_value();
  // Under control, stdout carries replies and stderr errors: game log lines stay in the dump.
  engine::Log::SetEcho(!controlled);

  // The window comes first: its GL context must outlive the engine that draws with it.
#ifdef __EMSCRIPTEN__
  if (options.render == "offscreen") {
    fmt::print(stderr, "coldcells: --render offscreen: this build has no GL context\n");
    return 1;
  }
  const bool windowed = false;  // node has no window
#else
  std::unique_ptr<engine::DesktopPlatform> platform;
  const bool offscreen = options.headless && options.render == "offscreen";
  if (!options.headless) {
    engine::WindowOptions window;
    if (options.screenWidth) {
      window.width = *options.screenWidth;
      window.height = *options.screenHeight;
    }
    auto opened = engine::DesktopPlatform::Open(window);
    if (!opened) {
      const std::string& why = opened.Error();
      fmt::print(stderr, "coldcells: cannot open a window: {}{}\n", why,
                 why.find("--headless") == std::string::npos
                     ? " (to play without one: coldcells --headless)"
                     : "");
      return 1;
    }
    platform = std::move(*opened);
  } else if (offscreen) {
    // Headless, yet drawn: a hidden window on SDL's offscreen driver; the clock stays the
    // deterministic one, as only Run() would put the engine on a real clock.
    const engine::WindowOptions defaults;
    engine::WindowOptions window =
        engine::WindowOptions::Offscreen(options.screenWidth.value_or(defaults.width),
                                         options.screenHeight.value_or(defaults.height));
    auto opened = engine::DesktopPlatform::Open(window);
    if (!opened) {
      fmt::print(stderr, "coldcells: --render offscreen: cannot make a GL context: {}\n",
                 opened.Error());
      return 1;
    }
    platform = std::move(*opened);
  }
  const bool windowed = platform != nullptr;
#endif
  // A plain headless run has a virtual screen; a window's comes from its drawable size.
  if (!windowed && options.screenWidth)
    engine::Screen::SetSize(*options.screenWidth, *options.screenHeight);
  app::GameSetup game(options);
  // Made before the scene loads, so the record holds every raise from the first; only when a
  // command or the dump needs it, so plain play keeps no record.
  std::optional<app::control::ControlSession> session;
  if (controlled || options.dumpState)
    session.emplace(game.GetEngine(), options.script ? nullptr : &std::cout);
  if (session && options.captureDir) session->SetCaptureDir(*options.captureDir);
#ifndef __EMSCRIPTEN__
  if (platform) {
    engine::GLBackendOptions gl = app::RenderSettingsFor(platform->GLRenderer());
    gl.cacheFolder = engine::ResolveCacheFolder().string();
    if (auto attached = platform->AttachRenderer(game.GetEngine(), gl); !attached) {
      fmt::print(stderr, "coldcells: {}\n", attached.Error());
      return 1;
    }
    // A controlled run with no window shows nothing but what it captures (a capture command,
    // F12): on a software renderer drawing is most of a frame, so frames draw only then.
    if (auto* render = game.GetEngine().Get<engine::RenderSystem>();
        render && offscreen && controlled)
      render->SetDrawOnDemand(true);
  }
#endif
  if (!game.LoadMainScene()) return 1;
  bool ok = true;
  if (controlled) {
    ok = RunControlled(*session, options);
#ifndef __EMSCRIPTEN__
  } else if (platform && !offscreen) {
    int64_t left = options.frames.value_or(-1);  // without --frames: until the window closes
    platform->Run(game.GetEngine(), [&] { return left < 0 || left-- > 0; });
#endif
  } else {
    PrintLoaded(game.GetEngine().GetScene());
    int64_t frames = options.frames.value_or(300);
    game.GetEngine().Frames(static_cast<int>(frames));
    fmt::print("coldcells: ran {} frames ({:.2f} s of game time)\n", frames,
               engine::Time::GameTime());
  }
  if (options.dumpState) {
    std::string error;
    if (!session->WriteState(*options.dumpState, &error)) {
      fmt::print(stderr, "coldcells: {}\n", error);
      return 1;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Readers of outside data report their faults themselves; this only keeps a missed one from
  // ending the process through std::terminate.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    fmt::print(stderr, "coldcells: internal error: {}\n", e.what());
    return 1;
  }
}
