// The game's first section drawn by the GL backend on whatever GL the machine has (Mesa's
// llvmpipe without a GPU), as the window shows it: the main scene, Play tapped, the first
// section's groceries at rest in the basket. Each iteration draws the frame the game gathered
// and waits until the GPU has finished it. Arguments: width (height is 16:9 portrait) and the
// pipeline: 0 the game's settings for this renderer, 1 the earlier software settings (the whole
// scene at full size, four shadow taps, 512 shadow map), 2 the desktop GPU settings, 3 the game's
// settings without the surface patterns and the contact shade (what that look costs), 4 the
// game's settings with every opaque item drawn instanced: no merged scenery or one-off meshes,
// nothing left out of view (what merging and culling save), 5 the game's settings without the
// depth pre-pass (what it saves), 6 the game's settings with plain and patterned surfaces
// shaded by one program (what drawing them apart saves), 7 the game's settings drawing the whole
// scene every frame, as a frame in which something moves does (what keeping an unchanged scene
// saves), 8 (game frames only) the game's settings drawing whole a scene in which only some things
// changed (what drawing it again only where they did saves). The game-frame benchmark runs whole
// engine frames of the first section as the game plays them (logic, physics, drawing) and
// reports the share of them that kept the scene and the share drawn again only in part, with the
// pixels and triangles of such a part. The memory benchmark reports the heap and the anonymous
// memory of the process playing with the game's settings at 1080 x 1920 (whole engine frames).
// Runs on SDL's offscreen driver: no display needed.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/control/control_session.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "bench/common/allocation_counter.h"
#include "bench/common/data_folder.h"
#include "engine/core/core.h"
#include "engine/core/screen.h"
#include "engine/gl/gl.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

namespace {

constexpr int FULL_WIDTH = 1080, FULL_HEIGHT = 1920;

struct Game {
  std::unique_ptr<engine::DesktopPlatform> platform;
  std::unique_ptr<app::GameSetup> setup;
  std::unique_ptr<app::control::ControlSession> session;
  std::string error;
};

// One game for the whole run: the window's context must outlive the engine that draws with it.
Game& TheGame() {
  static Game game = [] {
    Game g;
    engine::Log::SetEcho(false);
    engine::Log::SetLevel(engine::LogLevel::Error);
    auto opened =
        engine::DesktopPlatform::Open(engine::WindowOptions::Offscreen(FULL_WIDTH, FULL_HEIGHT));
    if (!opened) {
      g.error = opened.Error();
      return g;
    }
    g.platform = std::move(*opened);
    app::AppOptions options;
    options.headless = false;  // sound on a device, as in the window (silent without one)
    options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
    options.dataDir = bench::FreshDataFolder("coldcells-bench-draw");
    g.setup = std::make_unique<app::GameSetup>(options);
    g.session = std::make_unique<app::control::ControlSession>(g.setup->GetEngine());
    // The glyph atlas kept in a cache folder, as the game keeps it.
    engine::GLBackendOptions settings = app::RenderSettingsFor(g.platform->GLRenderer());
    settings.cacheFolder = *options.dataDir + "/cache";
    auto attached = g.platform->AttachRenderer(g.setup->GetEngine(), settings);
    if (!attached) {
      g.error = attached.Error();
      return g;
    }
    if (!g.setup->LoadMainScene()) {
      g.error = "the main scene does not load";
      return g;
    }
    // The walk to the first section is not drawn: hundreds of frames on a software renderer.
    auto* render = g.setup->GetEngine().Get<engine::RenderSystem>();
    render->SetDrawOnDemand(true);
    for (const char* line :
         {R"({"cmd":"waitFor","shown":"Play Button"})", R"({"cmd":"tap","node":"Play Button"})",
          R"({"cmd":"waitFor","event":"OnLevelStartedID","maxFrames":1200})",
          R"({"cmd":"waitFor","shown":"Input Panel"})", R"({"cmd":"wait","seconds":5})"}) {
      if (!g.session->RunLine(line, 0, "bench")) {
        g.error = g.session->Error();
        return g;
      }
    }
    render->SetDrawOnDemand(false);
    g.setup->GetEngine().Frames(5);
    return g;
  }();
  return game;
}

engine::GLBackendOptions Pipeline(int which, const std::string& glRenderer) {
  if (which == 1) {  // what software renderers had before the scene was drawn smaller and cheaper
    engine::GLBackendOptions o;
    o.samples = 0;
    o.shadowMapSize = 512;
    return o;
  }
  if (which == 2) return {};
  // The game's settings, with one part of the work left out.
  engine::GLBackendOptions o = app::RenderSettingsFor(glRenderer);
  switch (which) {
    case 3:
      o.surfacePatterns = false;
      o.contactShade = 0.f;
      break;
    case 4:
      o.mergeAndCull = false;
      break;
    case 5:
      o.depthPrePass = false;
      break;
    case 6:
      o.plainSurfacesApart = false;
      break;
    case 7:
      o.keepUnchanged = false;
      break;
    case 8:
      o.redrawInPart = false;
      break;
    default:
      break;
  }
  return o;
}

// Puts a backend with `options` into the game at this size and lets a few frames settle the
// layout, the uploads and the driver's shader variants.
engine::GLBackend* Attach(Game& g, const engine::GLBackendOptions& options, int width, int height) {
  engine::Screen::SetSize(width, height);
  if (!g.platform->AttachRenderer(g.setup->GetEngine(), options)) return nullptr;
  auto* system = g.setup->GetEngine().Get<engine::RenderSystem>();
  auto* backend = dynamic_cast<engine::GLBackend*>(&system->Backend());
  g.setup->GetEngine().Frames(5);
  if (backend) backend->Finish();
  return backend;
}

// Resident kibibytes of the process's heap and of its other anonymous mappings (the driver's
// libraries and other files aside), from /proc/self/smaps.
void ResidentMemory(double& heapKiB, double& anonymousKiB) {
  heapKiB = anonymousKiB = 0;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  enum { OTHER, HEAP, ANONYMOUS } kind = OTHER;
  while (std::getline(smaps, line)) {
    std::istringstream in(line);
    std::string first;
    in >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {  // a mapping's first line
      std::string perms, offset, device, inode, path;
      in >> perms >> offset >> device >> inode;
      std::getline(in >> std::ws, path);
      kind = path == "[heap]" ? HEAP : (path.empty() && inode == "0") ? ANONYMOUS : OTHER;
    } else if (first == "Rss:") {
      double kib = 0;
      in >> kib;
      if (kind == HEAP) heapKiB += kib;
      if (kind == ANONYMOUS) anonymousKiB += kib;
    }
  }
}

// Registered first, so it measures the game as it started, before the other pipelines have come
// and gone.
void BM_MemoryInTheWindow(benchmark::State& state) {
  Game& g = TheGame();
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  // The backend the game started with, at the window's size: nothing else made before.
  auto* backend = dynamic_cast<engine::GLBackend*>(
      &g.setup->GetEngine().Get<engine::RenderSystem>()->Backend());
  if (!backend) {
    state.SkipWithError("the GL backend does not start");
    return;
  }
  for (auto _ : state) {
    g.setup->GetEngine().Frame();
    backend->Finish();
  }
  double heap = 0, anonymous = 0;
  ResidentMemory(heap, anonymous);
  state.counters["heapMiB"] = heap / 1024;
  state.counters["anonMiB"] = anonymous / 1024;
  state.counters["totalMiB"] = (heap + anonymous) / 1024;
  state.counters["mallocInUseMiB"] = double(mallinfo2().uordblks) / (1024 * 1024);
}
BENCHMARK(BM_MemoryInTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_FirstSectionFrame(benchmark::State& state) {
  Game& g = TheGame();
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  int width = int(state.range(0)), height = width * 16 / 9;
  engine::GLBackendOptions options = Pipeline(int(state.range(1)), g.platform->GLRenderer());
  engine::GLBackend* backend = Attach(g, options, width, height);
  if (!backend) {
    state.SkipWithError("the GL backend does not start");
    return;
  }
  const engine::RenderWorld& world = g.setup->GetEngine().Get<engine::RenderSystem>()->World();
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    backend->DrawFrame(world);
    backend->Finish();
  }
  // The driver's threads included: the work a frame is, whatever else the machine runs.
  state.counters["cpuMs"] = (ProcessCpuSeconds() - cpuBefore) * 1e3 / double(state.iterations());
  const engine::GLFrameStats& stats = backend->LastFrameStats();
  state.counters["drawCalls"] = stats.drawCalls;
  state.counters["shadowCalls"] = stats.shadowCalls;
  state.counters["depthCalls"] = stats.depthCalls;
  state.counters["uiCalls"] = stats.uiCalls;
  state.counters["sceneKept"] = stats.sceneKept;
  state.SetLabel(fmt::format("{}x{} scene <= {} px, samples {}, shadow {}", width, height,
                             options.maxScenePixels, options.samples, options.shadowMapSize));
}
BENCHMARK(BM_FirstSectionFrame)
    ->ArgsProduct({{540, 1080}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Whole engine frames at 1080 x 1920 with the game's settings: what the first section costs while
// the player looks at it, whatever in it moves by itself.
void BM_FirstSectionGameFrame(benchmark::State& state) {
  Game& g = TheGame();
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  engine::GLBackendOptions options = Pipeline(int(state.range(0)), g.platform->GLRenderer());
  engine::GLBackend* backend = Attach(g, options, FULL_WIDTH, FULL_HEIGHT);
  if (!backend) {
    state.SkipWithError("the GL backend does not start");
    return;
  }
  int kept = 0, stillShadowKept = 0, partial = 0;
  double partialPixels = 0, partialTriangles = 0, wholeTriangles = 0;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    g.setup->GetEngine().Frame();
    backend->Finish();
    const engine::GLFrameStats& stats = backend->LastFrameStats();
    kept += stats.sceneKept ? 1 : 0;
    stillShadowKept += stats.stillShadowKept ? 1 : 0;
    if (stats.scenePartial) {
      ++partial;
      partialPixels += stats.scenePixels;
      partialTriangles += stats.sceneTriangles;
    } else if (!stats.sceneKept) {
      wholeTriangles = stats.sceneTriangles;
    }
  }
  state.counters["stillShadowKeptShare"] = double(stillShadowKept) / double(state.iterations());
  // Frames whose scene was drawn again only where something changed, and what such a frame drew
  // on average (the scene is 540 x 960 = 518400 pixels), against a scene drawn whole.
  state.counters["partialShare"] = double(partial) / double(state.iterations());
  state.counters["partialPixels"] = partial ? partialPixels / partial : 0;
  state.counters["partialTriangles"] = partial ? partialTriangles / partial : 0;
  state.counters["wholeTriangles"] = wholeTriangles;
  state.counters["shadowCalls"] = backend->LastFrameStats().shadowCalls;
  state.counters["drawCalls"] = backend->LastFrameStats().drawCalls;
  state.counters["cpuMs"] = (ProcessCpuSeconds() - cpuBefore) * 1e3 / double(state.iterations());
  state.counters["keptShare"] = double(kept) / double(state.iterations());
}
BENCHMARK(BM_FirstSectionGameFrame)
    ->Arg(0)
    ->Arg(5)
    ->Arg(7)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
