// The pair cache that keeps its sorted order between steps walks the pairs as Bullet's own does:
// two worlds, one with each, step a pile of boxes that lands, loses a box and has another
// teleported onto it, and stay equal to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/bullet_side.h"

namespace engine::test {
namespace {

struct RawWorld {
  explicit RawWorld(btOverlappingPairCache* cache) : broadphase(cache) {
    world.getDispatchInfo().m_deterministicOverlappingPairs = true;
    world.setGravity(btVector3(0, -10, 0));
    Add(floorShape, 0.f, btVector3(0, -0.5f, 0), btQuaternion::getIdentity());
    for (int i = 0; i < 24; ++i) {
      btVector3 at(0.3f * static_cast<float>(i % 3), 0.6f + 0.55f * static_cast<float>(i / 3),
                   0.2f * static_cast<float>(i % 2));
      Add(boxShape, 1.f, at, btQuaternion(btVector3(0, 1, 0), 0.3f * static_cast<float>(i)));
    }
  }
  ~RawWorld() {
    for (auto& b : bodies)
      if (b->getBroadphaseHandle()) world.removeRigidBody(b.get());
  }
  void Add(btCollisionShape& shape, float mass, const btVector3& at, const btQuaternion& turn) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0.f) shape.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
    info.m_startWorldTransform = btTransform(turn, at);
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
  }
  std::vector<btTransform> Poses() const {
    std::vector<btTransform> out;
    for (const auto& b : bodies) out.push_back(b->getWorldTransform());
    return out;
  }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape floorShape{btVector3(10, 0.5f, 10)};
  btBoxShape boxShape{btVector3(0.25f, 0.25f, 0.25f)};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
};

TEST(PairCacheTest, KeepingTheSortedOrderStepsAsBulletsOwnCache) {
  SortedPairCache kept;
  RawWorld ours(&kept), bullets(nullptr);
  auto stepBoth = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      ours.world.stepSimulation(1.f / 60.f, 0, 1.f / 60.f);
      bullets.world.stepSimulation(1.f / 60.f, 0, 1.f / 60.f);
      const auto a = ours.Poses(), b = bullets.Poses();
      ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(btTransform)), 0)
          << "after step " << i;
    }
  };
  stepBoth(150);  // the pile lands: pairs come
  for (RawWorld* w : {&ours, &bullets}) w->world.removeRigidBody(w->bodies[5].get());
  stepBoth(60);  // its pairs go
  for (RawWorld* w : {&ours, &bullets}) {
    w->bodies[10]->setCenterOfMassTransform(
        btTransform::getIdentity() * btTransform(btQuaternion::getIdentity(), btVector3(0, 6, 0)));
    w->bodies[10]->activate(true);
  }
  stepBoth(150);
}

}  // namespace
}  // namespace engine::test
