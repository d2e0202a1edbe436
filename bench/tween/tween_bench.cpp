// Tween throughput with 10,000 running tweens, and heap allocations per frame once running.
// Allocations are counted by bench/common/allocation_counter. The same three-float move tweens
// are also run through tweeny, the peer, and the two times printed side by side.
#include <benchmark/benchmark.h>
#include <tweeny/tweeny.h>

#include <array>
#include <memory>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/common/comparison.h"
#include "engine/core/core.h"
#include "engine/tween/tween.h"

namespace {

using namespace engine;

constexpr int TWEENS = 10000;
constexpr float FRAME = 1.f / 60.f;

struct World {
  Engine engine;
  TweenManager& tweens = engine.AddSystem(std::make_unique<TweenManager>());
  std::vector<Node*> nodes;
  float sink = 0.f;

  explicit World(int count) {
    tweens.Reserve(static_cast<size_t>(count) + 1024);
    for (int i = 0; i < count; ++i) nodes.push_back(&engine.GetScene().CreateNode("n"));
  }
};

// Frames of 1/60 s on `world`, counting time per tween and allocations per frame after a
// warm-up that lets every tween start.
void RunFrames(benchmark::State& state, World& world, int tweenCount) {
  for (int i = 0; i < 120; ++i) world.tweens.Advance(FRAME, FRAME);
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    world.tweens.Advance(FRAME, FRAME);
    benchmark::ClobberMemory();
  }
  const double allocations = static_cast<double>(bench::Allocations() - before);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tweenCount);
  state.counters["tweens"] = static_cast<double>(world.tweens.ActiveCount());
  state.counters["allocs_per_frame"] = allocations / static_cast<double>(state.iterations());
  state.counters["time_per_tween"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * tweenCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (allocations > 0) state.SkipWithError("heap allocation in steady state");
}

void BM_MoveTweens(benchmark::State& state) {
  World world(TWEENS);
  for (int i = 0; i < TWEENS; ++i)
    Tween::Move(*world.nodes[i], {static_cast<float>(i % 100), 1.f, 2.f}, 1.f)
        .SetLoops(-1, LoopType::Yoyo)
        .SetDelay(static_cast<float>(i % 60) * FRAME);
  RunFrames(state, world, TWEENS);
}
BENCHMARK(BM_MoveTweens)->Unit(benchmark::kMicrosecond);

// The work the peer can do too: 10,000 moves of one second, out-quad, endless ping-pong, no
// delay, each writing the node's position every frame.
void BM_MoveTweensLikePeer(benchmark::State& state) {
  World world(TWEENS);
  for (int i = 0; i < TWEENS; ++i)
    Tween::Move(*world.nodes[i], {static_cast<float>(i % 100), 1.f, 2.f}, 1.f)
        .SetLoops(-1, LoopType::Yoyo);
  RunFrames(state, world, TWEENS);
}
BENCHMARK(BM_MoveTweensLikePeer)->Unit(benchmark::kMicrosecond);

// The same moves with tweeny: a tween of three floats per node, stepped by the frame's share of
// its duration, the values written into the node, the direction flipped at either end.
void BM_TweenyMoveTweens(benchmark::State& state) {
  World world(TWEENS);
  using Move = tweeny::tween<float, float, float>;
  std::vector<Move> moves;
  moves.reserve(TWEENS);
  for (int i = 0; i < TWEENS; ++i) {
    const glm::vec3 from = world.nodes[i]->Position();
    moves.push_back(tweeny::from(from.x, from.y, from.z)
                        .to(static_cast<float>(i % 100), 1.f, 2.f)
                        .during(1000)
                        .via(tweeny::easing::quadraticOut));
  }
  const float share = FRAME / 1.f;
  auto frame = [&] {
    for (int i = 0; i < TWEENS; ++i) {
      Move& m = moves[i];
      const std::array<float, 3>& v = m.step(share);
      world.nodes[i]->SetPosition({v[0], v[1], v[2]});
      const float p = m.progress();
      if (p >= 1.f)
        m.backward();
      else if (p <= 0.f)
        m.forward();
    }
  };
  for (int i = 0; i < 120; ++i) frame();
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  const double allocations = static_cast<double>(bench::Allocations() - before);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TWEENS);
  state.counters["allocs_per_frame"] = allocations / static_cast<double>(state.iterations());
  state.counters["time_per_tween"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * TWEENS,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweenyMoveTweens)->Unit(benchmark::kMicrosecond);

// Every kind of tween, each with a callback that captures a little.
void BM_MixedTweens(benchmark::State& state) {
  World world(TWEENS);
  const std::vector<glm::vec3> path = {{1, 0, 0}, {2, 1, 0}, {3, 0, 1}, {4, 0, 0}};
  PathOptions oriented;
  oriented.orientToPath = true;
  for (int i = 0; i < TWEENS; ++i) {
    Node& n = *world.nodes[i];
    float* sink = &world.sink;
    TweenHandle h;
    switch (i % 8) {
      case 0:
        h = Tween::Move(n, {1, 2, 3}, 1.f);
        break;
      case 1:
        h = Tween::Rotate(n, {0, 170, 20}, 1.f);
        break;
      case 2:
        h = Tween::Scale(n, 2.f, 1.f);
        break;
      case 3:
        h = Tween::Float(0.f, 1.f, 1.f, [sink](float v) { *sink += v; });
        break;
      case 4:
        h = Tween::Jump(n, {2, 0, 0}, 1.f, 2, 1.f);
        break;
      case 5:
        h = Tween::PunchScale(n, glm::vec3(0.3f), 1.f);
        break;
      case 6:
        h = Tween::Path(n, path, 1.f, oriented);
        break;
      case 7:
        h = Tween::MoveY(n, 3.f, 1.f).SetEase(Ease::OutElastic);
        break;
    }
    h.SetLoops(-1, LoopType::Yoyo).OnUpdate([sink] { *sink += 1.f; });
  }
  RunFrames(state, world, TWEENS);
}
BENCHMARK(BM_MixedTweens)->Unit(benchmark::kMicrosecond);

// Steady churn: each frame 100 short tweens with callbacks start and 100 finish and are recycled.
void BM_CreateAndRecycle(benchmark::State& state) {
  World world(TWEENS);
  for (int i = 0; i < TWEENS; ++i)
    Tween::MoveX(*world.nodes[i], 5.f, 1.f).SetLoops(-1, LoopType::Yoyo);
  int next = 0;
  auto churn = [&] {
    for (int k = 0; k < 100; ++k) {
      Node& n = *world.nodes[next++ % TWEENS];
      float* sink = &world.sink;
      Tween::Scale(n, 1.5f, 10 * FRAME).SetId(n).OnComplete([sink] { *sink += 1.f; });
    }
    world.tweens.Advance(FRAME, FRAME);
  };
  for (int i = 0; i < 120; ++i) churn();
  const size_t before = bench::Allocations();
  for (auto _ : state) churn();
  const double allocations = static_cast<double>(bench::Allocations() - before);
  state.counters["tweens"] = static_cast<double>(world.tweens.ActiveCount());
  state.counters["allocs_per_frame"] = allocations / static_cast<double>(state.iterations());
  if (allocations > 0) state.SkipWithError("heap allocation in steady state");
}
BENCHMARK(BM_CreateAndRecycle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithComparisons(argc, argv, {{"BM_MoveTweensLikePeer", "BM_TweenyMoveTweens"}});
}
