// One whole level played headless through the control interface, as the scenario test plays it:
// tap to play, every grocery of every section dragged onto the level tool's three-star solution,
// every section confirmed, up to the ending. Reports game time simulated per second of run time
// (of the whole run, bot included, and of the frames alone) and the slowest frame (logic,
// physics, tweens, UI: everything one engine frame does headless). On a shared machine the wall
// clock also counts time the thread waited for a core, so the run's thread CPU time is given too.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/control/control_session.h"
#include "app/control/frame_phases.h"
#include "app/control/level_bot.h"
#include "app/control/level_run.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "bench/common/allocation_counter.h"
#include "bench/common/data_folder.h"
#include "bench/common/gather_walk.h"
#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/render/render_world.h"
#include "engine/runtime/runtime.h"
#include "engine/time/time.h"
#include "game/core/action_manager.h"
#include "game/levels/level_check.h"
#include "game/levels/level_template.h"

namespace {

using nlohmann::json;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A headless game on the shipped content over an empty data folder of its own.
app::AppOptions HeadlessOptions(const char* dataFolder) {
  app::AppOptions options;
  options.headless = true;
  options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
  options.dataDir = bench::FreshDataFolder(dataFolder);
  return options;
}

bool Run(app::control::ControlSession& session, const std::string& line, benchmark::State& state) {
  if (session.RunLine(line, 0, "bench")) return true;
  state.SkipWithError(session.Error().c_str());
  return false;
}

void BM_PlayOneLevel(benchmark::State& state) {
  engine::Log::SetEcho(false);
  engine::Log::SetLevel(engine::LogLevel::Error);
  for (auto _ : state) {
    state.PauseTiming();
    const app::AppOptions options = HeadlessOptions("coldcells-bench-game");
    auto game = std::make_unique<app::GameSetup>(options);
    auto session = std::make_unique<app::control::ControlSession>(game->GetEngine());
    if (!game->LoadMainScene()) {
      state.SkipWithError("the main scene does not load");
      return;
    }
    if (!Run(*session, R"({"cmd":"step","frames":2})", state)) return;
    json s = session->State();
    if (s["level"]["level"].is_null()) {
      state.SkipWithError("the main scene prepares no level");
      return;
    }
    std::vector<app::control::SectionPlan> plans;
    std::string error;
    if (!app::control::ParseSolution(
            app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content",
                                        s["level"]["file"].get<std::string>()),
            plans, error)) {
      state.SkipWithError(("no solution: " + error).c_str());
      return;
    }
    const double gameStart = engine::Time::GameTime();
    const int64_t framesStart = session->FramesRun();
    state.ResumeTiming();

    auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = ThreadCpuSeconds();
    app::control::LevelBot bot(*session);
    if (!Run(*session, R"({"cmd":"waitFor","shown":"Play Button"})", state) ||
        !Run(*session, R"({"cmd":"tap","node":"Play Button"})", state) ||
        !Run(*session, R"({"cmd":"waitFor","event":"OnLevelStartedID","maxFrames":1200})", state))
      return;
    for (const auto& plan : plans) {
      if (!Run(*session, R"({"cmd":"waitFor","shown":"Input Panel"})", state) ||
          !Run(*session, R"({"cmd":"wait","seconds":2.5})", state))
        return;
      if (!bot.PlaySection(plan)) {
        state.SkipWithError(bot.Error().c_str());
        return;
      }
      if (!Run(*session, R"({"cmd":"waitFor","shown":"Next Button","maxFrames":600})", state) ||
          !Run(*session, R"({"cmd":"wait","seconds":2})", state) ||
          !Run(*session, R"({"cmd":"tap","node":"Next Button"})", state) ||
          !Run(*session, R"({"cmd":"waitFor","event":"PassNextSection"})", state))
        return;
    }
    if (!Run(*session, R"({"cmd":"waitFor","event":"OnEndingStarted","since":"start"})", state))
      return;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpuSeconds = ThreadCpuSeconds() - cpuBegin;

    state.PauseTiming();
    const double gameSeconds = engine::Time::GameTime() - gameStart;
    state.counters["game_s"] = gameSeconds;
    state.counters["frames"] = static_cast<double>(session->FramesRun() - framesStart);
    state.counters["game_s_per_s"] = gameSeconds / seconds;
    state.counters["game_s_per_cpu_s"] = gameSeconds / cpuSeconds;
    state.counters["game_s_per_frame_s"] = gameSeconds / session->FrameSeconds();
    state.counters["slowest_frame_ms"] = session->SlowestFrameSeconds() * 1e3;
    state.counters["presses"] = bot.Presses();
    session.reset();
    game.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlayOneLevel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Frames of whole levels sorted by what the player is doing in them (app::control::FramePhases:
// idle, pick-up, drag, drop, the section's finishing drop, the level's completion). For each:
// frames, heap allocations made by the frames' thread (all, and the most in one frame) and the
// frame time's p50, p99 and max. The bot's decisions run between frames and are not counted,
// and neither is the settings writer's thread.
class PhaseWatcher final : public app::control::FrameWatcher {
 public:
  using Phases = app::control::FramePhases;
  explicit PhaseWatcher(const app::control::EventRecord& events) : phases(events) {}
  Phases phases;

  void BeforeFrame() override {
    phases.Begin();
    _allocations = bench::Allocations();
  }
  void AfterFrame(double seconds) override {
    const size_t allocations = bench::Allocations() - _allocations;
    const Phases::Phase phase = phases.End();
    // The game's first frame builds the first level at once: that is the start (bench_start),
    // not a frame of play.
    if (_framesSeen++ == 0) return;
    Stats& s = _stats[phase];
    s.seconds.push_back(seconds);
    s.allocations += allocations;
    s.mostAllocations = std::max(s.mostAllocations, allocations);
  }
  size_t PlayAllocations() const {  // in pick-up, drag and drop frames
    return _stats[Phases::PICK_UP].allocations + _stats[Phases::DRAG].allocations +
           _stats[Phases::DROP].allocations;
  }
  void Report(benchmark::State& state) {
    for (int p = 0; p < Phases::PHASES; ++p) {
      Stats& s = _stats[p];
      if (s.seconds.empty()) continue;
      std::sort(s.seconds.begin(), s.seconds.end());
      auto at = [&](double q) {
        return s.seconds[std::min(s.seconds.size() - 1,
                                  static_cast<size_t>(q * static_cast<double>(s.seconds.size())))];
      };
      const std::string n = Phases::NAMES[p];
      state.counters[n + "_frames"] = static_cast<double>(s.seconds.size());
      state.counters[n + "_allocs"] = static_cast<double>(s.allocations);
      state.counters[n + "_allocs_max"] = static_cast<double>(s.mostAllocations);
      state.counters[n + "_p50_ms"] = at(0.5) * 1e3;
      state.counters[n + "_p99_ms"] = at(0.99) * 1e3;
      state.counters[n + "_max_ms"] = s.seconds.back() * 1e3;
    }
  }

 private:
  struct Stats {
    std::vector<double> seconds;
    size_t allocations = 0, mostAllocations = 0;
  };
  Stats _stats[Phases::PHASES];
  size_t _allocations = 0;
  int64_t _framesSeen = 0;
};

void BM_FramesByPhase(benchmark::State& state) {
  engine::Log::SetEcho(false);
  engine::Log::SetLevel(engine::LogLevel::Error);
  for (auto _ : state) {
    // The level is played twice, each time in a new game: the first play warms what the process
    // keeps from one game to the next (routine frames, Bullet's memory, shared waits) and only
    // its allocations in pick-up, drag and drop frames are reported, as cold_play_allocs.
    for (int round = 0; round < 2; ++round) {
      const app::AppOptions options = HeadlessOptions("coldcells-bench-phase");
      app::GameSetup game(options);
      app::control::ControlSession session(game.GetEngine());
      if (!game.LoadMainScene()) {
        state.SkipWithError("the main scene does not load");
        return;
      }
      PhaseWatcher watcher(session.Events());
      session.SetFrameWatcher(&watcher);
      std::string error;
      if (!app::control::PlayLevel(session, std::string(COLDCELLS_SOURCE_DIR) + "/content",
                                   static_cast<int>(state.range(0)), &watcher.phases, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      session.SetFrameWatcher(nullptr);
      if (round == 0)
        state.counters["cold_play_allocs"] = static_cast<double>(watcher.PlayAllocations());
      else
        watcher.Report(state);
    }
  }
}
// Pool indexes: level_01, and level_08 and level_09 (the heaviest sections).
BENCHMARK(BM_FramesByPhase)->Arg(0)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

// A headless game with its first section open for five seconds, nobody touching it.
struct FirstSectionInPlay {
  explicit FirstSectionInPlay(const char* dataFolder)
      : options(HeadlessOptions(dataFolder)), game(options), session(game.GetEngine()) {}
  // False, with the bench skipped, when the game does not get there.
  bool Open(benchmark::State& state) {
    engine::Log::SetEcho(false);
    engine::Log::SetLevel(engine::LogLevel::Error);
    if (!game.LoadMainScene()) {
      state.SkipWithError("the main scene does not load");
      return false;
    }
    for (const char* line :
         {R"({"cmd":"waitFor","shown":"Play Button"})", R"({"cmd":"tap","node":"Play Button"})",
          R"({"cmd":"waitFor","event":"OnLevelStartedID","maxFrames":1200})",
          R"({"cmd":"waitFor","shown":"Input Panel"})", R"({"cmd":"wait","seconds":5})"})
      if (!Run(session, line, state)) return false;
    return true;
  }
  const app::AppOptions options;
  app::GameSetup game;
  app::control::ControlSession session;
};

// Heap allocations per frame while a section is being played and nobody touches it: the
// groceries resting in the basket, the cells, the UI, physics and audio all running.
void BM_PlayingSectionFrame(benchmark::State& state) {
  FirstSectionInPlay play("coldcells-bench-frame");
  if (!play.Open(state)) return;
  engine::Engine& engine = play.game.GetEngine();
  engine.Frames(60);  // warm every pool and buffer once
  const size_t before = bench::Allocations();
  int64_t frames = 0;
  for (auto _ : state) {
    engine.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(bench::Allocations() - before) /
                                       static_cast<double>(frames > 0 ? frames : 1);
}
BENCHMARK(BM_PlayingSectionFrame)->Unit(benchmark::kMicrosecond);

// What a drawn frame gathers from the game's scene in a section being played: the render world
// reading its lists (ours) against a walk that type-tests every component of every node (how it
// was gathered before; bench/common/gather_walk.h), on the same scene in the same run. Nothing is
// drawn; the frame's other work is not timed. The two rows of one run give the ratio.
template <typename World>
void GatherSectionFrame(benchmark::State& state) {
  FirstSectionInPlay play("coldcells-bench-gather");
  if (!play.Open(state)) return;
  const engine::Scene& scene = play.game.GetEngine().GetScene();
  World world;
  world.Collect(scene);  // storage grown once
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    world.Collect(scene);
    benchmark::DoNotOptimize(world.Draws().data());
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
  state.counters["draws"] = static_cast<double>(world.Draws().size());
  state.counters["nodes"] = static_cast<double>(scene.NodeCount());
  state.counters["components"] = static_cast<double>(scene.LiveComponentCount());
}
void BM_GatherSectionFrame(benchmark::State& state) {
  GatherSectionFrame<engine::RenderWorld>(state);
}
void BM_GatherSectionFrameByWalk(benchmark::State& state) {
  GatherSectionFrame<bench::WalkedRenderWorld>(state);
}
BENCHMARK(BM_GatherSectionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatherSectionFrameByWalk)->Unit(benchmark::kMicrosecond);

// Making a level template from its level file (read, expand, parse and check: what the level
// manager spreads over the frames of the level before it), and building the level's nodes from
// it (spread over the frames after its completion), in a library that has made the level once:
// the shared templates, the catalogue and the groceries' looks are read by then, as in a game
// past its first level. The scene holds the game's event bus, which the level's containers
// join when they wake. Argument: the level's number.
struct LevelMakingBench {
  explicit LevelMakingBench(int64_t number)
      : library(std::string(COLDCELLS_SOURCE_DIR) + "/content"),
        path(fmt::format("levels/level_{:02}.json", number)) {
    engine::Log::SetEcho(false);
    engine::Log::SetLevel(engine::LogLevel::Error);
    engine::InstallEngineSystems(engine, {});
    Levels::RegisterLevelContentTypes(library.Types());
    Levels::EnsureGameSounds();
    NewBus();
  }
  // A bus of its own for each build: a destroyed level's subscriptions are only swept out by a
  // raise, which the bench does not make.
  void NewBus() {
    if (bus) engine.GetScene().DestroyImmediate(*bus);
    bus = &engine.GetScene().CreateNode("Bus");
    bus->AddComponent<Managers::ActionManager>();
  }
  engine::Expected<std::shared_ptr<const engine::Template>> Make() {
    return Levels::LoadLevelTemplate(library, path);
  }
  engine::Engine engine;
  engine::ContentLibrary library;
  const std::string path;
  engine::Node* bus = nullptr;
};

void BM_MakeLevel(benchmark::State& state) {
  LevelMakingBench bench(state.range(0));
  if (auto first = bench.Make(); !first) {
    state.SkipWithError(first.Error().c_str());
    return;
  }
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    auto tpl = bench.Make();
    benchmark::DoNotOptimize(tpl);
  }
  state.counters["allocs"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MakeLevel)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_BuildLevel(benchmark::State& state) {
  LevelMakingBench bench(state.range(0));
  auto tpl = bench.Make();
  if (!tpl) {
    state.SkipWithError(tpl.Error().c_str());
    return;
  }
  engine::Scene& scene = bench.engine.GetScene();
  size_t allocations = 0, nodes = 0;
  for (auto _ : state) {
    const size_t before = bench::Allocations();
    auto made = bench.library.Instantiate(**tpl, scene);
    allocations += bench::Allocations() - before;
    state.PauseTiming();
    if (!made) {
      state.SkipWithError(made.Error().c_str());
      return;
    }
    nodes = scene.NodeCount();
    scene.DestroyImmediate(*made);
    bench.NewBus();
    state.ResumeTiming();
  }
  state.counters["allocs"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_BuildLevel)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
