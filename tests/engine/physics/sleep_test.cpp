// Sleep: simulated bodies at rest fall asleep soon, where they would have come to rest awake, and
// a sleeping body wakes when something touches, moves or picks it.
#include <btBulletDynamicsCommon.h>

#include <functional>
#include <glm/gtc/quaternion.hpp>

#include "physics_test_util.h"

namespace engine::test {
namespace {

constexpr int FPS = 60;

struct Pose {
  glm::vec3 position;
  glm::quat rotation;
};

// A bin like the game's basket (a floor and four walls, open at the top) with groceries dropped
// into it from different heights and turns, so they land on each other and tumble.
struct BinScene {
  Engine engine;
  PhysicsWorld& world = engine.AddSystem(std::make_unique<PhysicsWorld>());
  std::vector<Node*> items;

  BinScene() {
    Scene& scene = engine.GetScene();
    auto wall = [&](const char* name, glm::vec3 position, glm::vec3 size) {
      Node& n = scene.CreateNode(name);
      n.SetPosition(position);
      n.AddComponent<BoxCollider>().SetSize(size);
    };
    wall("floor", {0, -0.5f, 0}, {4, 1, 4});
    wall("left", {-2.25f, 1, 0}, {0.5f, 3, 4});
    wall("right", {2.25f, 1, 0}, {0.5f, 3, 4});
    wall("back", {0, 1, -2.25f}, {4, 3, 0.5f});
    wall("front", {0, 1, 2.25f}, {4, 3, 0.5f});
    for (int i = 0; i < 9; ++i) {
      Node& n = scene.CreateNode("item " + std::to_string(i));
      n.SetPosition({-1.2f + 1.2f * static_cast<float>(i % 3), 1.5f + 0.9f * static_cast<float>(i),
                     -0.8f + 0.8f * static_cast<float>(i / 3)});
      n.SetEulerAngles({17.f * static_cast<float>(i), 31.f * static_cast<float>(i), 0});
      // Boxes like the game's groceries, of three sizes (balls would roll on for ever awake).
      constexpr glm::vec3 SIZES[] = {{1.f, 0.6f, 0.8f}, {0.5f, 0.5f, 0.5f}, {0.4f, 1.1f, 0.4f}};
      n.AddComponent<BoxCollider>().SetSize(SIZES[i % 3]);
      n.AddComponent<Rigidbody>();
      items.push_back(&n);
    }
  }

  bool AllAsleep() const {
    for (Node* n : items)
      if (!n->GetComponent<Rigidbody>()->IsSleeping()) return false;
    return true;
  }
  std::vector<Pose> Poses() const {
    std::vector<Pose> out;
    for (Node* n : items) out.push_back({n->Position(), n->Rotation()});
    return out;
  }
  void KeepAwake() {
    auto& objects = world.Native().getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
      if (!objects[i]->isStaticOrKinematicObject())
        objects[i]->setActivationState(DISABLE_DEACTIVATION);
  }
};

TEST(SleepTest, APileFallsAsleepSoonWhereItWouldComeToRestAwake) {
  std::vector<Pose> asleep;
  int framesToSleep = 0;
  {
    BinScene bin;
    while (!bin.AllAsleep() && framesToSleep < 20 * FPS) {
      bin.engine.Frame();
      ++framesToSleep;
    }
    asleep = bin.Poses();
  }
  // Falling and settling takes about two seconds; all asleep within a second of that (two seconds
  // of rest before sleeping made it nearly four).
  EXPECT_LT(framesToSleep, 3 * FPS);

  BinScene awake;
  awake.KeepAwake();
  awake.engine.Frames(framesToSleep + 5 * FPS);
  const std::vector<Pose> rested = awake.Poses();
  for (size_t i = 0; i < asleep.size(); ++i) {
    SCOPED_TRACE(awake.items[i]->Name());
    EXPECT_LT(glm::distance(asleep[i].position, rested[i].position), 0.01f);
    const float turned =
        glm::degrees(2.f * std::acos(std::min(
                               1.f, std::fabs(glm::dot(asleep[i].rotation, rested[i].rotation)))));
    EXPECT_LT(turned, 1.f);
    EXPECT_GT(asleep[i].position.y, 0.f);  // inside the bin, above its floor
    EXPECT_LT(std::fabs(asleep[i].position.x), 2.f);
    EXPECT_LT(std::fabs(asleep[i].position.z), 2.f);
  }
}

// The cases below act on the scene from outside the fixture.
struct WakeTest : PhysicsFixture {
  using PhysicsFixture::DynamicBox;
  using PhysicsFixture::engine;
};

// Each way of touching, moving or picking a sleeping body wakes it, and it then does what it was
// asked to (or what its new place makes it do).
TEST_F(WakeTest, ASleepingBodyWakesWhenTouchedMovedOrPicked) {
  struct Case {
    const char* name;
    std::function<void(WakeTest&, Node& box, Node& floor)> act;
    std::function<void(const Node& box)> check;  // after one second
  };
  const Case cases[] = {
      {"a body lands on it",
       [](WakeTest& t, Node&, Node&) {
         t.DynamicBox("dropped", {0.3f, 3, 0});
       },
       [](const Node& box) { EXPECT_NEAR(box.Position().y, 0.5f, 0.05f); }},
      {"a kinematic body pushes it",
       [](WakeTest& t, Node&, Node&) {
         Node& pusher = t.DynamicBox("pusher", {-2, 0.5f, 0}, glm::vec3(1.f), true);
         for (int i = 0; i < 40; ++i) {
           Body(pusher).MovePosition(pusher.Position() + glm::vec3(0.05f, 0, 0));
           t.engine.Frames(1);
         }
       },
       [](const Node& box) { EXPECT_GT(box.Position().x, 0.5f); }},
      {"its node is moved",
       [](WakeTest&, Node& box, Node&) {
         box.SetPosition({3, 2, 0});
       },
       [](const Node& box) {
         EXPECT_NEAR(box.Position().x, 3.f, 0.01f);
         EXPECT_NEAR(box.Position().y, 0.5f, 0.05f);
       }},
      {"it is picked up and let go",
       [](WakeTest& t, Node& box, Node&) {
         Body(box).SetIsKinematic(true);
         box.SetPosition({-3, 2, 0});
         t.engine.Frames(5);
         Body(box).SetIsKinematic(false);
       },
       [](const Node& box) {
         EXPECT_NEAR(box.Position().x, -3.f, 0.01f);
         EXPECT_NEAR(box.Position().y, 0.5f, 0.05f);
       }},
      {"what it rests on is moved away",
       [](WakeTest&, Node&, Node& floor) {
         floor.SetPosition({0, -1.5f, 0});
       },
       [](const Node& box) { EXPECT_NEAR(box.Position().y, -0.5f, 0.05f); }},
      {"it is given a velocity",
       [](WakeTest&, Node& box, Node&) {
         Body(box).SetVelocity({0, 3, 0});
       },
       [](const Node& box) { EXPECT_NEAR(box.Position().y, 0.5f, 0.05f); }},
      {"a force is applied",
       [](WakeTest&, Node& box, Node&) {
         Body(box).AddImpulse({2, 0, 0});
       },
       [](const Node& box) { EXPECT_GT(box.Position().x, 0.2f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.DestroyAll();
    Node& floor = Floor();
    Node& box = DynamicBox("box", {0, 0.5f, 0});
    engine.Frames(2 * FPS);
    ASSERT_TRUE(Body(box).IsSleeping());
    c.act(*this, box, floor);
    bool woke = false;
    for (int i = 0; i < FPS; ++i) {
      engine.Frames(1);
      woke |= !Body(box).IsSleeping();
    }
    EXPECT_TRUE(woke);
    c.check(box);
  }
}

// A kinematic body that stands still sleeps too; moved again, it carries what rests on it and
// pushes what it meets as before.
TEST_F(WakeTest, AKinematicBodyAtRestSleepsAndStillCarriesAndPushes) {
  Node& lift = DynamicBox("lift", {0, -0.5f, 0}, {6, 1, 6}, true);
  Node& box = DynamicBox("box", {0, 0.5f, 0});
  Node& pusher = DynamicBox("pusher", {-2.5f, 1.5f, 0}, glm::vec3(1.f), true);
  engine.Frames(2 * FPS);
  EXPECT_TRUE(Body(lift).IsSleeping());
  EXPECT_TRUE(Body(pusher).IsSleeping());
  EXPECT_TRUE(Body(box).IsSleeping());
  EXPECT_EQ(Body(lift).Velocity(), glm::vec3(0.f));
  for (int i = 0; i < FPS; ++i) {  // up by one unit over a second
    Body(lift).MovePosition(lift.Position() + glm::vec3(0, 1.f / FPS, 0));
    engine.Frames(1);
  }
  EXPECT_FALSE(Body(lift).IsSleeping());
  EXPECT_NEAR(box.Position().y, 1.5f, 0.05f);  // carried up
  engine.Frames(FPS);
  EXPECT_TRUE(Body(lift).IsSleeping());
  for (int i = 0; i < 40; ++i) {
    Body(pusher).MovePosition(pusher.Position() + glm::vec3(0.05f, 0, 0));
    engine.Frames(1);
  }
  EXPECT_GT(box.Position().x, 0.3f);  // pushed ahead
}

}  // namespace
}  // namespace engine::test
