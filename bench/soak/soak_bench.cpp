// Soak run: the whole game loop played headless for many levels from a fresh start, the way the
// scenario tests play (tap to play, the kitchen person walks in, every section placed by the
// level bot on the level tool's solution and confirmed, the ending, the next level prepared).
// After each completed level it prints the process's resident memory, the bytes live on the heap
// (counted by the binary's own malloc, see live_heap.h; malloc's "in use" figure beside it also
// counts chunks the allocator keeps), the live engine objects and the scene's nodes, so growth
// between levels shows at once, and how many bus events and log
// lines were ever recorded: both records keep only their newest 4096, so the heap they hold grows
// until they are full and is flat after. Usage: bench_soak [LEVELS]
#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/control/control_session.h"
#include "app/control/level_bot.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "bench/common/data_folder.h"
#include "bench/soak/live_heap.h"
#include "engine/core/object.h"
#include "engine/log/log.h"

namespace {

using nlohmann::json;

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

bool Run(app::control::ControlSession& session, const std::string& line) {
  if (session.RunLine(line, 0, "soak")) return true;
  fmt::print(stderr, "bench_soak: {}\n", session.Error());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int levels = argc > 1 ? std::atoi(argv[1]) : 50;
  engine::Log::SetEcho(false);
  engine::Log::SetLevel(engine::LogLevel::Error);
  app::AppOptions options;
  options.headless = true;
  options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
  options.dataDir = bench::FreshDataFolder("coldcells-soak");
  app::GameSetup game(options);
  app::control::ControlSession session(game.GetEngine());
  if (!game.LoadMainScene()) return 1;

  std::map<std::string, std::vector<app::control::SectionPlan>> plans;  // by level file
  const auto begin = std::chrono::steady_clock::now();
  fmt::print(
      "level  file                          rss_kib  heap_kib  live_kib  live_objects  nodes  "
      "frames  events  log_lines\n");
  for (int played = 0; played < levels; ++played) {
    if (!Run(session, R"({"cmd":"waitFor","shown":"Play Button","maxFrames":3000})")) return 1;
    // The state is a temporary: a dump held over the level would be counted as live heap.
    const std::string file = session.State()["level"]["file"].get<std::string>();
    if (!plans.count(file)) {
      std::string error;
      if (!app::control::ParseSolution(
              app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content", file),
              plans[file], error)) {
        fmt::print(stderr, "bench_soak: no solution for {}: {}\n", file, error);
        return 1;
      }
    }
    if (!Run(session, R"({"cmd":"tap","node":"Play Button"})") ||
        !Run(session,
             R"({"cmd":"waitFor","event":"OnLevelStartedID","since":"now","maxFrames":3000})"))
      return 1;
    app::control::LevelBot bot(session);
    for (const auto& plan : plans[file]) {
      if (!Run(session, R"({"cmd":"waitFor","shown":"Input Panel","maxFrames":3000})") ||
          !Run(session, R"({"cmd":"wait","seconds":2.5})"))
        return 1;
      if (!bot.PlaySection(plan)) {
        fmt::print(stderr, "bench_soak: level {} ({}): {}\n", played + 1, file, bot.Error());
        return 1;
      }
      if (!Run(session, R"({"cmd":"waitFor","shown":"Next Button","maxFrames":600})") ||
          !Run(session, R"({"cmd":"wait","seconds":2})") ||
          !Run(session, R"({"cmd":"tap","node":"Next Button"})") ||
          !Run(session, R"({"cmd":"waitFor","event":"PassNextSection"})"))
        return 1;
    }
    if (!Run(session,
             R"({"cmd":"waitFor","event":"OnLevelCompleted","since":"now","maxFrames":6000})") ||
        !Run(session, R"({"cmd":"step","frames":2})"))
      return 1;
    const size_t heapInUse =
        mallinfo2().uordblks;  // bytes the program holds, apart from fragmentation
    fmt::print("{:5}  {:28}  {:7}  {:8}  {:8}  {:12}  {:5}  {:6}  {:6}  {:9}\n", played + 1, file,
               ResidentKiB(), heapInUse / 1024, bench::LiveHeapBytes() / 1024,
               engine::Object::LiveCount(), game.GetEngine().GetScene().NodeCount(),
               session.FramesRun(), session.Events().TotalEvents(), engine::Log::TotalLines());
    std::fflush(stdout);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  fmt::print("played {} levels in {:.1f} s\n", levels, seconds);
  // With SOAK_QUICK_EXIT, a heap profiler sees everything still held after the last level.
  if (std::getenv("SOAK_QUICK_EXIT")) {
    bench::RemoveFreshDataFolders();
    std::_Exit(0);
  }
  return 0;
}
