// Frame time of the GL backend under whatever GL the machine has (Mesa's llvmpipe on a machine
// without a GPU), for a fridge section (8 containers of cells, 20 items of composite primitives,
// an interface panel) at the default window size and at full HD portrait, with and without
// multisampling and shadows (arguments: width, samples, shadow map size). Each iteration draws
// one frame and waits for the GPU to finish it.
// Runs on SDL's offscreen driver: no display needed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "engine/core/core.h"
#include "engine/gl/gl.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "tests/engine/gl/section_scene.h"

namespace {

std::unique_ptr<engine::DesktopPlatform>& Platform() {
  static std::unique_ptr<engine::DesktopPlatform> platform = [] {
    auto opened = engine::DesktopPlatform::Open(engine::WindowOptions::Offscreen(1080, 1920));
    if (!opened) std::fprintf(stderr, "bench_render: %s\n", opened.Error().c_str());
    return opened ? std::move(*opened) : nullptr;
  }();
  return platform;
}

// The test fridge section in an engine drawn by a GL backend, at `width` x 16:9 portrait. Where
// no context or backend can be made the benchmark is skipped and `backend` stays null.
struct DrawnSection {
  DrawnSection(benchmark::State& state, int width, const engine::GLBackendOptions& options = {}) {
    if (!Platform()) {
      state.SkipWithError("no OpenGL ES 3 context");
      return;
    }
    engine::Screen::SetSize(width, width * 16 / 9);
    auto created = engine::GLBackend::Create(options);
    if (!created) {
      state.SkipWithError(created.Error().c_str());
      return;
    }
    backend = created->get();
    engine.AddSystem(std::make_unique<engine::RenderSystem>(std::move(*created)));
    engine::test::BuildSection(engine.GetScene());
  }
  ~DrawnSection() { engine::Screen::SetSize(1080, 1920); }
  DrawnSection(const DrawnSection&) = delete;
  DrawnSection& operator=(const DrawnSection&) = delete;

  engine::Engine engine;
  engine::GLBackend* backend = nullptr;  // owned by the engine's render system
};

void BM_FridgeSectionFrame(benchmark::State& state) {
  const int width = int(state.range(0)), height = width * 16 / 9;
  engine::GLBackendOptions options;
  options.samples = int(state.range(1));
  options.shadowMapSize = int(state.range(2));
  DrawnSection section(state, width, options);
  if (!section.backend) return;
  engine::Engine& engine = section.engine;
  engine::GLBackend* backend = section.backend;
  // Uploads, the driver's shader variants and other first-use costs out of the way.
  engine.Frames(5);
  backend->Finish();
  size_t allocationsBefore = bench::Allocations();
  for (auto _ : state) {
    engine.Frame();
    backend->Finish();
  }
  state.counters["allocsPerFrame"] =
      double(bench::Allocations() - allocationsBefore) / double(state.iterations());
  const engine::GLFrameStats& stats = backend->LastFrameStats();
  state.counters["drawCalls"] = stats.drawCalls;
  state.counters["shadowCalls"] = stats.shadowCalls;
  state.counters["opaqueBatches"] = stats.opaqueBatches;
  state.counters["blendCalls"] = stats.blendDraws;
  state.counters["uiCalls"] = stats.uiCalls;
  state.counters["items"] = stats.instances;
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height) +
                 (options.samples > 1 ? " msaa" : "") +
                 (options.shadowMapSize > 0 ? " shadows" : ""));
}
BENCHMARK(BM_FridgeSectionFrame)
    ->ArgsProduct({{540, 1080}, {0, 4}, {0, 1024}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The backend alone, on a world gathered once: what drawing costs the CPU, and that it does not
// allocate once the meshes are uploaded.
void BM_DrawFrameOnly(benchmark::State& state) {
  DrawnSection section(state, 540);
  if (!section.backend) return;
  engine::Engine& engine = section.engine;
  engine::GLBackend& backend = *section.backend;
  engine.Frames(2);
  engine::RenderWorld world;
  world.Collect(engine.GetScene());
  for (int i = 0; i < 3; ++i) backend.DrawFrame(world);  // the driver compiles its shader variants
  backend.Finish();
  size_t allocationsBefore = bench::Allocations();
  for (auto _ : state) backend.DrawFrame(world);
  backend.Finish();
  state.counters["allocsPerFrame"] =
      double(bench::Allocations() - allocationsBefore) / double(state.iterations());
}
BENCHMARK(BM_DrawFrameOnly)->Unit(benchmark::kMillisecond);

// The frame read back for a screen capture.
void BM_ReadFrame(benchmark::State& state) {
  const int width = int(state.range(0)), height = width * 16 / 9;
  DrawnSection section(state, width);
  if (!section.backend) return;
  section.engine.Frames(2);
  engine::FrameImage image;
  for (auto _ : state) benchmark::DoNotOptimize(section.backend->ReadFrame(image));
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_ReadFrame)->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the surface look costs where the pixels are filled on the CPU: the fridge section at full
// HD portrait with the software-renderer settings (no multisampling, a 512 shadow map), every
// material given a procedural pattern, drawn plain (look 0), with the contact shade only (look 1)
// and with patterns and the contact shade (look 2). Compare them in one run.
void BM_SurfaceLook(benchmark::State& state) {
  const int64_t look = state.range(0);
  engine::GLBackendOptions options;
  options.samples = 0;
  options.shadowMapSize = 512;
  options.surfacePatterns = look == 2;
  if (look == 0) options.contactShade = 0.f;
  DrawnSection section(state, 1080, options);
  if (!section.backend) return;
  engine::Engine& engine = section.engine;
  engine::GLBackend* backend = section.backend;
  std::vector<engine::MeshRenderer*> renderers;
  engine.GetScene().FindObjectsOfType(renderers);
  constexpr engine::SurfacePattern PATTERNS[] = {
      engine::SurfacePattern::Tiles, engine::SurfacePattern::Wood, engine::SurfacePattern::Paint};
  int next = 0;
  for (engine::MeshRenderer* r : renderers)
    if (const auto& m = r->SharedMaterial(); m && m->pattern == engine::SurfacePattern::None) {
      m->pattern = PATTERNS[next++ % 3];
      m->patternColor = engine::Color(0.5f, 0.4f, 0.3f, 1.f);
      m->patternScale = 0.5f;
    }
  engine.Frames(5);
  backend->Finish();
  for (auto _ : state) {
    engine.Frame();
    backend->Finish();
  }
  state.SetLabel(look == 2 ? "patterns and contact shade" : look == 1 ? "contact shade" : "plain");
}
BENCHMARK(BM_SurfaceLook)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
