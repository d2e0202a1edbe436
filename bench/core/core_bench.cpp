// Costs of the game's core framework on the engine: one bus raise to ten listeners, resuming a
// routine each frame, reading a weak reference, and heap allocations per frame of an idle scene
// (must be zero). Every allocation in this binary goes through the counting operator new below.
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/common/comparison.h"
#include "engine/core/core.h"
#include "game/core/core.h"

namespace {

using Core::ActionDelegateWithData;
using Core::ActionData::BaseActionData;

class Counter : public engine::Component {
 public:
  int hits = 0;
  void OnEvent(const BaseActionData*) { ++hits; }
};

class Idle : public engine::Component {
 public:
  int updates = 0;

 protected:
  void Update() override { ++updates; }
};

class Stepper : public engine::Component {
 public:
  int64_t steps = 0;
  engine::Routine Loop() {
    for (;;) {
      ++steps;
      co_await engine::NextFrame{};
    }
  }
};

void PerItem(benchmark::State& state, size_t allocationsBefore, const char* allocName) {
  state.counters[allocName] =
      benchmark::Counter(static_cast<double>(bench::Allocations() - allocationsBefore),
                         benchmark::Counter::kAvgIterations);
}

void BM_BusRaiseToTenListeners(benchmark::State& state) {
  engine::Engine engine;
  auto& bus = engine.GetScene().CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
  std::vector<Counter*> listeners;
  const int id = Core::ActionIDHolder::ItemHold();
  for (int i = 0; i < 10; ++i) {
    auto& c = engine.GetScene().CreateNode("listener").AddComponent<Counter>();
    bus.AddAction(id, ActionDelegateWithData::Of(&c, &Counter::OnEvent));
    listeners.push_back(&c);
  }
  Core::ActionData::LevelData data(12);
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    bus.TriggerAction(id, &data);
    benchmark::ClobberMemory();
  }
  PerItem(state, before, "allocs_per_raise");
  benchmark::DoNotOptimize(listeners.front()->hits);
}
BENCHMARK(BM_BusRaiseToTenListeners);

// The peer on the same work: a Boost.Signals2 signal with the same ten listeners, raised with
// the same data.
void BM_Signals2RaiseToTenListeners(benchmark::State& state) {
  engine::Engine engine;
  boost::signals2::signal<void(const BaseActionData*)> signal;
  std::vector<Counter*> listeners;
  for (int i = 0; i < 10; ++i) {
    auto& c = engine.GetScene().CreateNode("listener").AddComponent<Counter>();
    signal.connect([&c](const BaseActionData* d) { c.OnEvent(d); });
    listeners.push_back(&c);
  }
  Core::ActionData::LevelData data(12);
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    signal(&data);
    benchmark::ClobberMemory();
  }
  PerItem(state, before, "allocs_per_raise");
  benchmark::DoNotOptimize(listeners.front()->hits);
}
BENCHMARK(BM_Signals2RaiseToTenListeners);

// One frame of an otherwise empty engine, with and without one routine that waits a frame at a
// time; the difference is the cost of resuming it.
void BM_FrameWithRoutines(benchmark::State& state) {
  engine::Engine engine;
  auto& host = engine.GetScene().CreateNode("host").AddComponent<Stepper>();
  for (int64_t i = 0; i < state.range(0); ++i) host.StartRoutine(host.Loop());
  engine.Frames(10);
  const size_t before = bench::Allocations();
  for (auto _ : state) engine.Frame();
  PerItem(state, before, "allocs_per_frame");
  state.counters["resumes_per_frame"] =
      benchmark::Counter(static_cast<double>(host.steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameWithRoutines)->Arg(0)->Arg(1)->Arg(100);

void BM_RefAccess(benchmark::State& state) {
  engine::Engine engine;
  engine::Node& node = engine.GetScene().CreateNode("target");
  engine::Ref<engine::Node> ref(node);
  for (auto _ : state) {
    engine::Node* n = ref.Get();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_RefAccess);

void BM_IdleSceneFrame(benchmark::State& state) {
  engine::Engine engine;
  engine::Scene& scene = engine.GetScene();
  scene.CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
  engine::Node* parent = nullptr;
  for (int64_t i = 0; i < state.range(0); ++i) {
    if (i % 10 == 0) parent = &scene.CreateNode("group");
    scene.CreateNode("node", parent).AddComponent<Idle>();
  }
  engine.Frames(10);
  const size_t before = bench::Allocations();
  for (auto _ : state) engine.Frame();
  PerItem(state, before, "allocs_per_frame");
}
BENCHMARK(BM_IdleSceneFrame)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithComparisons(
      argc, argv, {{"BM_BusRaiseToTenListeners", "BM_Signals2RaiseToTenListeners"}});
}
