// Start-up by phase, each run a fresh process so nothing is warm that a player's start would not
// have warm: headless (game set-up, main scene, first frame) and windowed (window, game set-up,
// renderer, main scene, first presented frame), then the executable itself started for one
// frame, headless and windowed, from exec to exit. Prints median, min and max of each phase
// over the runs. The window is SDL's offscreen one when SDL_VIDEODRIVER says so. Starts keep
// what they may keep between starts (the glyph atlas in the user's cache folder) as a player's
// would: the first windowed start of a machine builds it, the others read it. A windowed start
// then taps Play at once and gives the slowest frame until the level music starts (sounds are
// heard on a sound device; ALSOFT_DRIVERS=null gives one without a sound card).
// Usage: bench_start [RUNS]
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/control/control_session.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "bench/common/data_folder.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/storage/data_folder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One start in this process; prints "phase ms" lines. Exit code 0 when it got to a frame.
int StartOnce(bool windowed) {
  engine::Log::SetEcho(false);
  engine::Log::SetLevel(engine::LogLevel::Error);
  app::AppOptions options;
  options.headless = !windowed;
  options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
  options.dataDir =
      bench::FreshDataFolder(windowed ? "coldcells-bench-start-w" : "coldcells-bench-start-h");
  const auto begin = Clock::now();
  auto mark = begin;
  auto phase = [&](const char* name) {
    const auto now = Clock::now();
    fmt::print("{} {:.3f}\n", name, Ms(mark, now));
    mark = now;
  };
  std::unique_ptr<engine::DesktopPlatform> platform;
  if (windowed) {
    engine::WindowOptions window;
    window.hidden = true;
    window.vsync = false;
    auto opened = engine::DesktopPlatform::Open(window);
    if (!opened) {
      fmt::print(stderr, "bench_start: no window: {}\n", opened.Error());
      return 2;
    }
    platform = std::move(*opened);
    phase("window");
  }
  app::GameSetup game(options);
  phase("game_setup");
  if (platform) {
    engine::GLBackendOptions gl = app::RenderSettingsFor(platform->GLRenderer());
    gl.cacheFolder = engine::ResolveCacheFolder().string();  // as the executable does
    auto attached = platform->AttachRenderer(game.GetEngine(), gl);
    if (!attached) {
      fmt::print(stderr, "bench_start: {}\n", attached.Error());
      return 1;
    }
    phase("renderer");
  }
  if (!game.LoadMainScene()) return 1;
  phase("main_scene");
  if (platform) platform->PumpEvents();
  game.GetEngine().Frame();
  if (platform) platform->Present();
  phase("first_frame");
  fmt::print("total {:.3f}\n", Ms(begin, Clock::now()));
  if (platform) {
    // A player tapping Play at once: the slowest frame from the tap to the level music's start
    // (where sounds are heard the music loop may still be being made then).
    app::control::ControlSession session(game.GetEngine());
    if (session.RunLine(R"({"cmd":"tap","node":"Play Button"})", 1, "bench") &&
        session.RunLine(R"({"cmd":"waitFor","event":"OnTapToPlay","since":"start"})", 2, "bench"))
      fmt::print("first_play_slowest_frame {:.3f}\n", session.SlowestFrameSeconds() * 1e3);
  }
  std::fflush(stdout);
  // What follows the first frame (tearing down) is not start-up.
  bench::RemoveFreshDataFolders();
  std::_Exit(0);
}

// Runs `args` and returns its output and exit code, or -1 when it cannot start.
int Spawn(const std::vector<std::string>& args, std::string& out, double& ms) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto begin = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ms = Ms(begin, Clock::now());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Table = std::map<std::string, std::vector<double>>;

void Print(const std::string& title, Table& table, const std::vector<std::string>& order) {
  fmt::print("{}\n  {:28} {:>9} {:>9} {:>9}\n", title, "phase", "median_ms", "min_ms", "max_ms");
  for (const std::string& name : order) {
    auto& v = table[name];
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    fmt::print("  {:28} {:9.1f} {:9.1f} {:9.1f}\n", name, v[v.size() / 2], v.front(), v.back());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--once")
    return StartOnce(std::string(argv[2]) == "windowed");
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string content = std::string(COLDCELLS_SOURCE_DIR) + "/content";
  bool windowOk = true;
  int failures = 0;
  Table headless, windowed, executable;
  for (int run = 0; run < runs; ++run) {
    for (bool window : {false, true}) {
      if (window && !windowOk) continue;
      std::string out;
      double ms = 0;
      const int code = Spawn({self, "--once", window ? "windowed" : "headless"}, out, ms);
      if (code == 2) {  // no display: the headless figures still count
        windowOk = false;
        continue;
      }
      if (code != 0) {
        ++failures;
        continue;
      }
      Table& t = window ? windowed : headless;
      size_t at = 0;
      while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        const size_t space = line.find(' ');
        if (space != std::string::npos)
          t[line.substr(0, space)].push_back(std::atof(line.c_str() + space + 1));
      }
    }
    // The executable as a player starts it: exec, dynamic linking, everything, one frame.
    const std::string dataDir = bench::FreshDataFolder("coldcells-bench-start-x");
    for (bool window : {false, true}) {
      if (window && !windowOk) continue;
      std::vector<std::string> args = {COLDCELLS_BINARY, "--frames",    "1",
                                       "--content",      content,       "--data-dir",
                                       dataDir,          "--log-level", "error"};
      if (!window) args.insert(args.begin() + 1, "--headless");
      std::string out;
      double ms = 0;
      if (Spawn(args, out, ms) == 0)
        executable[window ? "coldcells --frames 1" : "coldcells --headless --frames 1"].push_back(
            ms);
      else
        ++failures;
    }
  }
  fmt::print("{} runs, each start in a fresh process\n", runs);
  Print("headless, in process", headless, {"game_setup", "main_scene", "first_frame", "total"});
  if (windowOk)
    Print("windowed, in process", windowed,
          {"window", "game_setup", "renderer", "main_scene", "first_frame", "total",
           "first_play_slowest_frame"});
  else
    fmt::print("windowed: no display (SDL_VIDEODRIVER=offscreen gives one)\n");
  Print("the executable, exec to exit", executable,
        {"coldcells --headless --frames 1", "coldcells --frames 1"});
  if (failures) fmt::print(stderr, "bench_start: {} starts failed\n", failures);
  return failures ? 1 : 0;
}
