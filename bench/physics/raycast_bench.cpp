// Ray casts in a fridge-sized scene: 4 shelves of 10 x 5 unit cells (200 static box colliders)
// with 40 simulated items resting on them. Physics::Raycast side by side with a bare Bullet
// rayTest on the same world, so the cost of our filtering and sync shows.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

namespace {

using namespace engine;

constexpr int CELL_LAYER = 8;
constexpr int ITEM_LAYER = 7;
constexpr float RAY_LENGTH = 100.f;

// Builds the scene in its constructor and keeps the 512 rays the benchmarks share. `world` is
// initialized from `engine`, so it must stay declared after it.
struct Fridge {
  Engine engine;
  PhysicsWorld& world = engine.AddSystem(std::make_unique<PhysicsWorld>());
  std::vector<Ray> rays;

  Fridge() {
    Scene& scene = engine.GetScene();
    // The fixed seed gives the same rays on every run, so timings of different runs compare like
    // with like.
    Random random(7);
    for (int shelf = 0; shelf < 4; ++shelf) {
      Node& s = scene.CreateNode("shelf");
      s.SetPosition({0, shelf * 2.f, 0});
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 10; ++col) {
          Node& cell = scene.CreateNode("cell", &s);
          cell.SetLayer(CELL_LAYER);
          // Centres the shelf on its node: columns run from -4.5 to 4.5 and rows from -2 to 2, so
          // the unit cells cover x -5..5 and z -2.5..2.5, the ranges the rays are drawn from.
          cell.SetLocalPosition({col - 4.5f, 0, row - 2.f});
          cell.AddComponent<BoxCollider>().SetSize({1, 0.1f, 1});
        }
      for (int i = 0; i < 10; ++i) {
        Node& item = scene.CreateNode("item");
        // Five items across and two deep: i = 7 gives x = 0, z = 1. The 0.8 box starts with its
        // underside 0.1 above the shelf's centre, just clear of the 0.05 half thickness of the
        // cells.
        item.SetPosition({(i % 5) * 2.f - 4.f, shelf * 2.f + 0.5f, (i / 5) * 2.f - 1.f});
        Node& model = scene.CreateNode("model", &item);
        model.SetLayer(ITEM_LAYER);
        model.AddComponent<BoxCollider>().SetSize(glm::vec3(0.8f));
        item.AddComponent<Rigidbody>();
      }
    }
    engine.Frames(240);  // let the items settle
    // Cell probes straight down from just above a shelf, and camera rays from the front.
    for (int i = 0; i < 512; ++i) {
      if (i % 2 == 0) {
        // Even indices walk the shelves in turn: i = 0, 2, 4, 6 give heights 0, 2, 4, 6, and i = 8
        // starts over.
        float shelf = static_cast<float>(i / 2 % 4) * 2.f;
        rays.push_back(
            {{random.Range(-5.f, 5.f), shelf + 1.5f, random.Range(-2.5f, 2.5f)}, {0, -1, 0}});
      } else {
        glm::vec3 target{random.Range(-5.f, 5.f), random.Range(0.f, 6.f),
                         random.Range(-2.5f, 2.5f)};
        glm::vec3 eye{0, 4, -12};
        rays.push_back({eye, glm::normalize(target - eye)});
      }
    }
  }
};

// Built on the first call and shared by the benchmarks after that, so what one of them changes in
// the scene is still there for the next. Callers fetch it before their timing loop, which keeps
// construction out of the result.
Fridge& TheFridge() {
  static Fridge fridge;
  return fridge;
}

void BM_PhysicsRaycast(benchmark::State& state) {
  Fridge& f = TheFridge();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = f.rays[i++ & 511];
    RaycastHit hit;
    hits += Physics::Raycast(r, hit, RAY_LENGTH);
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] =
      100.0 * static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_PhysicsRaycastCellMask(benchmark::State& state) {
  Fridge& f = TheFridge();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = f.rays[i++ & 511];
    RaycastHit hit;
    // The mask has only bit 8 set, so items, on layer 7, don't count and a ray can go on to a cell
    // behind them.
    hits += Physics::Raycast(r, hit, RAY_LENGTH, 1u << CELL_LAYER);
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] =
      100.0 * static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// GJK selects Bullet's GJK convex cast for the ray in place of its default subsimplex cast.
template <bool GJK>
void BM_BulletRayTest(benchmark::State& state) {
  Fridge& f = TheFridge();
  btDiscreteDynamicsWorld& w = f.world.Native();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = f.rays[i++ & 511];
    btVector3 from(r.origin.x, r.origin.y, r.origin.z);
    glm::vec3 e = r.GetPoint(RAY_LENGTH);
    btVector3 to(e.x, e.y, e.z);
    // A fresh callback for each ray, since it holds the closest hit fraction so far and a reused
    // one would cut the next ray short.
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    if (GJK) cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    w.rayTest(from, to, cb);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] =
      100.0 * static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// A frame's worth of work: one node moved (as a tween would), then a ray, so the sync runs.
void BM_PhysicsRaycastAfterAMove(benchmark::State& state) {
  Fridge& f = TheFridge();
  Node* shelf = f.engine.GetScene().Roots()[0].get();
  size_t i = 0;
  for (auto _ : state) {
    // Alternates between two heights, so from the second iteration on each call really changes the
    // position, and the shelf's 50 child cells move with it.
    shelf->SetLocalPosition({0, (i & 1) ? 0.001f : 0.f, 0});
    const Ray& r = f.rays[i++ & 511];
    RaycastHit hit;
    benchmark::DoNotOptimize(Physics::Raycast(r, hit, RAY_LENGTH));
  }
  // Puts the shared shelf back where the constructor placed it, as the loop may end on the raised
  // position.
  shelf->SetLocalPosition({0, 0, 0});
  state.SetItemsProcessed(state.iterations());
}

void BM_PhysicsStep(benchmark::State& state) {
  Fridge& f = TheFridge();
  // Times a whole engine frame, and each one advances the shared scene.
  for (auto _ : state) f.engine.Frame();
}

// Benchmarks run in registration order by default, so the ray casts come before the extra frames
// of BM_PhysicsStep.
BENCHMARK(BM_PhysicsRaycast);
BENCHMARK(BM_BulletRayTest<false>)->Name("BM_BulletRayTest_plain");
BENCHMARK(BM_BulletRayTest<true>)->Name("BM_BulletRayTest_gjk");
BENCHMARK(BM_PhysicsRaycastCellMask);
BENCHMARK(BM_PhysicsRaycastAfterAMove);
BENCHMARK(BM_PhysicsStep);

}  // namespace

BENCHMARK_MAIN();
