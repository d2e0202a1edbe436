// Collision and trigger callbacks: once per contact, both sides, exits on removal, and callbacks
// that change the world under the dispatcher.
#include <functional>

#include "physics_test_util.h"

namespace engine::test {
namespace {

using CallbacksTest = PhysicsFixture;

TEST_F(CallbacksTest, ABodyRestingOnTheFloorGetsOneCollisionEnter) {
  Node& floor = Floor();
  auto& floorRec = floor.AddComponent<Recorder>();
  Node& box = DynamicBox("box", {0, 2, 0});
  auto& boxRec = box.AddComponent<Recorder>();
  engine.Frames(300);
  EXPECT_EQ(boxRec.collisionEnters, 1);
  EXPECT_EQ(floorRec.collisionEnters, 1);
  EXPECT_EQ(boxRec.triggerEnters + boxRec.triggerStays, 0);
  // The first contact as the box saw it: the floor, pushing up, coming at it from below.
  EXPECT_EQ(boxRec.lastCollision.collider, floor.GetComponent<BoxCollider>());
  EXPECT_EQ(boxRec.lastCollision.node, &floor);
  EXPECT_EQ(boxRec.lastCollision.rigidbody, nullptr);
  EXPECT_GT(boxRec.lastCollision.normal.y, 0.9f);
  EXPECT_GT(boxRec.lastCollision.relativeVelocity.y, 3.f);
  EXPECT_NEAR(boxRec.lastCollision.point.y, 0.f, 0.05f);
  EXPECT_LT(floorRec.lastCollision.normal.y, -0.9f);
  EXPECT_EQ(floorRec.lastCollision.rigidbody, &Body(box));
}

TEST_F(CallbacksTest, EachNewContactPairGetsItsOwnEnter) {
  Floor();
  Node& a = DynamicBox("a", {0, 2, 0});
  auto& recA = a.AddComponent<Recorder>();
  engine.Frames(120);
  ASSERT_EQ(recA.collisionEnters, 1);
  DynamicBox("b", {0, 4, 0});  // lands on a
  engine.Frames(120);
  EXPECT_EQ(recA.collisionEnters, 2);
  // Lifted off and dropped again: a new contact.
  a.SetPosition({5, 2, 0});
  engine.Frames(120);
  EXPECT_EQ(recA.collisionEnters, 3);
}

TEST_F(CallbacksTest, TheBodysNodeHearsTheCollisionsOfItsChildCollider) {
  Floor();
  Node& item = scene.CreateNode("item");
  item.SetPosition({0, 2, 0});
  item.AddComponent<Rigidbody>();
  auto& itemRec = item.AddComponent<Recorder>();
  Node& model = StaticBox("model", {0, 2, 0}, glm::vec3(1.f), 0, &item);
  auto& modelRec = model.AddComponent<Recorder>();
  engine.Frames(120);
  EXPECT_EQ(itemRec.collisionEnters, 1);
  EXPECT_EQ(modelRec.collisionEnters, 1);
}

struct TriggerScene : PhysicsFixture {
  Node* volume = nullptr;
  Node* mover = nullptr;
  Recorder* volumeRec = nullptr;
  Recorder* moverRec = nullptr;
  void SetUp() override {
    volume = &StaticBox("volume", {0, 0, 0}, glm::vec3(2.f));
    volume->GetComponent<BoxCollider>()->SetIsTrigger(true);
    volumeRec = &volume->AddComponent<Recorder>();
    mover = &DynamicBox("mover", {5, 0, 0}, glm::vec3(0.5f), true);
    moverRec = &mover->AddComponent<Recorder>();
    engine.Frames(2);
  }
  void CheckEveryChangeOfARestingPairIsSeen();
};

TEST_F(TriggerScene, EnterStayAndExitReachBothSides) {
  EXPECT_EQ(volumeRec->triggerEnters, 0);
  mover->SetPosition({0.5f, 0, 0});
  engine.Frames(1);
  EXPECT_EQ(volumeRec->triggerEnters, 1);
  EXPECT_EQ(moverRec->triggerEnters, 1);
  EXPECT_EQ(volumeRec->lastOther, mover->GetComponent<BoxCollider>());
  EXPECT_EQ(moverRec->lastOther, volume->GetComponent<BoxCollider>());
  engine.Frames(10);
  EXPECT_EQ(volumeRec->triggerEnters, 1);
  EXPECT_EQ(volumeRec->triggerStays, 10);
  EXPECT_EQ(moverRec->triggerStays, 10);
  EXPECT_EQ(volumeRec->collisionEnters + moverRec->collisionEnters, 0);  // triggers never collide
  mover->SetPosition({5, 0, 0});
  engine.Frames(1);
  EXPECT_EQ(volumeRec->triggerExits, 1);
  EXPECT_EQ(moverRec->triggerExits, 1);
  engine.Frames(5);
  EXPECT_EQ(volumeRec->triggerStays, 10);
  EXPECT_EQ(volumeRec->triggerExits, 1);
}

// Stays are delivered only to components whose type overrides OnTriggerStay; these are the ways a
// type can do so, and a component whose type the engine never saw.
struct StayCounter : Component {
  int stays = 0;
  void OnTriggerStay(Collider&) override { ++stays; }
};
struct InheritsTheStay final : StayCounter {};
struct HidesItsStay final : Component {
  int stays = 0;

 private:
  void OnTriggerStay(Collider&) override { ++stays; }
};
struct ListensToNothing final : Component {};

TEST_F(TriggerScene, EveryComponentThatOverridesAStayHearsIt) {
  EXPECT_EQ(PhysicsCallbacksOf<ListensToNothing>(), 0);
  EXPECT_EQ(PhysicsCallbacksOf<StayCounter>(), ON_TRIGGER_STAY);
  EXPECT_EQ(PhysicsCallbacksOf<InheritsTheStay>(), ON_TRIGGER_STAY);
  EXPECT_EQ(PhysicsCallbacksOf<HidesItsStay>(), ON_TRIGGER_STAY);
  EXPECT_EQ(PhysicsCallbacksOf<Recorder>(), ALL_PHYSICS_CALLBACKS);

  auto& own = volume->AddComponent<StayCounter>();
  auto& inherited = volume->AddComponent<InheritsTheStay>();
  auto& hidden = volume->AddComponent<HidesItsStay>();
  auto& untyped = static_cast<StayCounter&>(
      volume->AddComponent(std::unique_ptr<Component>(std::make_unique<StayCounter>())));
  EXPECT_EQ(untyped.PhysicsCallbacks(), ALL_PHYSICS_CALLBACKS);
  volume->AddComponent<ListensToNothing>();
  mover->SetPosition({0.5f, 0, 0});
  engine.Frames(11);  // the enter, then ten stays
  ASSERT_EQ(volumeRec->triggerStays, 10);
  EXPECT_EQ(own.stays, 10);
  EXPECT_EQ(inherited.stays, 10);
  EXPECT_EQ(hidden.stays, 10);
  EXPECT_EQ(untyped.stays, 10);
}

TEST_F(TriggerScene, TheTriggerIsExactNotItsBoundingBox) {
  volume->SetEulerAngles({0, 45, 0});  // its bounds now reach the corner the sphere sits in
  Node& probe = scene.CreateNode("probe");
  probe.SetPosition({1.25f, 0, 1.25f});
  probe.AddComponent<SphereCollider>().SetRadius(0.1f);
  probe.AddComponent<Rigidbody>().SetIsKinematic(true);
  auto& probeRec = probe.AddComponent<Recorder>();
  engine.Frames(3);
  EXPECT_EQ(probeRec.triggerEnters, 0);
}

TEST_F(TriggerScene, DisablingATouchingColliderExitsAtOnce) {
  mover->SetPosition({0, 0, 0});
  engine.Frames(3);
  ASSERT_EQ(volumeRec->triggerEnters, 1);
  volume->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(volumeRec->triggerExits, 1);
  EXPECT_EQ(moverRec->triggerExits, 1);
  int stays = moverRec->triggerStays;
  engine.Frames(3);
  EXPECT_EQ(moverRec->triggerStays, stays);
  EXPECT_EQ(moverRec->triggerExits, 1);
  volume->GetComponent<BoxCollider>()->SetEnabled(true);  // still inside: enters again
  engine.Frames(1);
  EXPECT_EQ(moverRec->triggerEnters, 2);
}

TEST_F(TriggerScene, DeactivatingOrDestroyingATouchingNodeExits) {
  mover->SetPosition({0, 0, 0});
  engine.Frames(2);
  mover->SetActive(false);
  EXPECT_EQ(volumeRec->triggerExits, 1);
  mover->SetActive(true);
  engine.Frames(2);
  EXPECT_EQ(volumeRec->triggerEnters, 2);
  scene.Destroy(*mover);
  engine.Frames(1);
  EXPECT_EQ(volumeRec->triggerExits, 2);
  engine.Frames(3);
  EXPECT_EQ(volumeRec->triggerExits, 2);
}

TEST_F(TriggerScene, ASimulatedBodyFallingThroughATriggerIsSensed) {
  Node& ball = scene.CreateNode("ball");
  ball.SetPosition({0, 4, 0});
  ball.AddComponent<SphereCollider>().SetRadius(0.25f);
  ball.AddComponent<Rigidbody>();
  auto& rec = ball.AddComponent<Recorder>();
  engine.Frames(90);
  EXPECT_EQ(rec.triggerEnters, 1);
  EXPECT_EQ(rec.triggerExits, 1);
  EXPECT_LT(ball.Position().y, -2.f);  // a trigger never holds anything up
}

TEST_F(TriggerScene, ABodyAsleepInsideATriggerKeepsStaying) {
  StaticBox("shelf", {10, -0.5f, 0}, {4, 1, 4});
  Node& zone = StaticBox("zone", {10, 0.5f, 0}, glm::vec3(2.f));
  zone.GetComponent<BoxCollider>()->SetIsTrigger(true);
  auto& zoneRec = zone.AddComponent<Recorder>();
  Node& box = DynamicBox("box", {10, 0.5f, 0}, glm::vec3(0.5f));
  engine.Frames(300);
  ASSERT_TRUE(Body(box).IsSleeping());
  int stays = zoneRec.triggerStays;
  engine.Frames(10);
  EXPECT_EQ(zoneRec.triggerStays, stays + 10);
  EXPECT_EQ(zoneRec.triggerEnters, 1);
  EXPECT_EQ(zoneRec.triggerExits, 0);
  // A trigger moved over the sleeping body senses it too.
  volume->SetPosition({10, 0.5f, 0});
  engine.Frames(1);
  EXPECT_EQ(volumeRec->triggerEnters, 1);
  EXPECT_EQ(volumeRec->lastOther, box.GetComponent<BoxCollider>());
}

// Moves its node back and forth every frame: a pair whose contacts change at every step.
struct Shaker final : Component {
  glm::vec3 from{0.f}, to{0.f};
  bool there = false;

 protected:
  void Update() override {
    there = !there;
    GetNode().SetPosition(there ? to : from);
  }
};

// Pairs where nothing moved are not tested again, so each way of moving one side must be seen:
// a node moved (near or out of the other's bounds), a kinematic body moved by MovePosition, a
// trigger resized in place by its scale.
void TriggerScene::CheckEveryChangeOfARestingPairIsSeen() {
  mover->SetPosition({0.5f, 0, 0});
  engine.Frames(30);
  ASSERT_EQ(volumeRec->triggerEnters, 1);
  ASSERT_EQ(volumeRec->triggerStays, 29);
  const struct {
    const char* what;
    std::function<void()> out, in;
  } cases[] = {
      {"node moved",
       [&] {
         mover->SetPosition({1.6f, 0, 0});
       },
       [&] {
         mover->SetPosition({1.2f, 0, 0});
       }},
      {"node moved far away",  // the pair leaves the broadphase: its manifold is let go
       [&] {
         mover->SetPosition({10.f, 0, 0});
       },
       [&] {
         mover->SetPosition({0.5f, 0, 0});
       }},
      {"body moved",
       [&] {
         Body(*mover).MovePosition({1.6f, 0, 0});
       },
       [&] {
         Body(*mover).MovePosition({1.2f, 0, 0});
       }},
      {"trigger scaled", [&] { volume->SetLocalScale(glm::vec3(0.25f)); },
       [&] { volume->SetLocalScale(glm::vec3(1.f)); }},
      {"trigger resized", [&] { volume->GetComponent<BoxCollider>()->SetSize(glm::vec3(0.5f)); },
       [&] { volume->GetComponent<BoxCollider>()->SetSize(glm::vec3(2.f)); }},
      {"trigger's centre moved",
       [&] {
         volume->GetComponent<BoxCollider>()->SetCenter({3, 0, 0});
       },
       [&] {
         volume->GetComponent<BoxCollider>()->SetCenter({0, 0, 0});
       }},
      {"layers stopped colliding", [&] { world.SetLayerCollision(0, 0, false); },
       [&] { world.SetLayerCollision(0, 0, true); }},
      {"node deactivated", [&] { mover->SetActive(false); }, [&] { mover->SetActive(true); }},
  };
  Recorder& rec = *volumeRec;
  for (const auto& c : cases) {
    const int exits = rec.triggerExits, enters = rec.triggerEnters;
    c.out();
    engine.Frames(1);
    EXPECT_EQ(rec.triggerExits, exits + 1) << c.what;
    engine.Frames(5);
    c.in();
    engine.Frames(1);
    EXPECT_EQ(rec.triggerEnters, enters + 1) << c.what;
    const int stays = rec.triggerStays;
    engine.Frames(10);
    EXPECT_EQ(rec.triggerStays, stays + 10) << c.what;
    EXPECT_EQ(rec.triggerExits, exits + 1) << c.what;
  }
}

TEST_F(TriggerScene, APairAtRestKeepsStayingAndAnyChangeOfEitherSideIsSeen) {
  CheckEveryChangeOfARestingPairIsSeen();
}

// With contacts changing elsewhere at every step, only the changed pairs' contacts are read
// again; the pair at rest must still stay, and each of its own changes still be seen.
TEST_F(TriggerScene, APairAtRestIsSeenAlikeWhileAnotherPairChangesEveryStep) {
  // On a layer of their own: the table switches layer 0's collisions off and on.
  Node& otherVolume = StaticBox("other volume", {20, 0, 0}, glm::vec3(2.f), 1);
  otherVolume.GetComponent<BoxCollider>()->SetIsTrigger(true);
  auto& otherRec = otherVolume.AddComponent<Recorder>();
  Node& shaken = DynamicBox("shaken", {20, 0, 0}, glm::vec3(0.5f), true);
  shaken.SetLayer(1);
  auto& shaker = shaken.AddComponent<Shaker>();
  shaker.from = {19.8f, 0, 0};
  shaker.to = {20.2f, 0, 0};
  CheckEveryChangeOfARestingPairIsSeen();
  EXPECT_EQ(otherRec.triggerEnters, 1);
  EXPECT_EQ(otherRec.triggerExits, 0);
  EXPECT_GT(otherRec.triggerStays, 100);
}

TEST_F(TriggerScene, AStaticColliderInAStaticTriggerIsNotSensed) {
  Node& rock = StaticBox("rock", {0, 0, 0}, glm::vec3(0.5f));
  auto& rec = rock.AddComponent<Recorder>();
  engine.Frames(3);
  EXPECT_EQ(rec.triggerEnters, 0);
}

TEST_F(TriggerScene, CallbacksMayDestroyNodesAndDisableColliders) {
  volumeRec->onTriggerEnter = [&](Collider& other) { scene.Destroy(other.GetNode()); };
  moverRec->onTriggerEnter = [&](Collider&) {
    volume->GetComponent<BoxCollider>()->SetEnabled(false);
  };
  mover->SetPosition({0, 0, 0});
  engine.Frames(1);
  EXPECT_EQ(volumeRec->triggerEnters, 1);
  EXPECT_EQ(volumeRec->triggerExits, 1);  // the disable inside the callback ends the contact
  engine.Frames(2);
  EXPECT_EQ(scene.FindNode("mover"), nullptr);
}

TEST_F(CallbacksTest, ACallbackMaySwitchTheBodyKinematic) {
  // The placement reaction: on the first touch the item turns kinematic and stops.
  Floor();
  Node& item = DynamicBox("item", {0, 2, 0});
  auto& rec = item.AddComponent<Recorder>();
  rec.onCollision = [&](const Collision&) {
    Body(item).SetIsKinematic(true);
    item.SetRotation(glm::quat(1, 0, 0, 0));
  };
  engine.Frames(60);
  EXPECT_EQ(rec.collisionEnters, 1);
  EXPECT_TRUE(Body(item).IsKinematic());
  glm::vec3 p = item.Position();
  engine.Frames(30);
  EXPECT_EQ(item.Position(), p);
  // Dropped again from higher up, it collides again: a new contact.
  rec.onCollision = nullptr;
  item.SetPosition({0, 3, 0});
  Body(item).SetIsKinematic(false);
  engine.Frames(120);
  EXPECT_EQ(rec.collisionEnters, 2);
}

TEST_F(CallbacksTest, ACallbackMayDestroyItsOwnNode) {
  Floor();
  Node& box = DynamicBox("box", {0, 2, 0});
  auto& rec = box.AddComponent<Recorder>();
  rec.onCollision = [&](const Collision&) { scene.Destroy(box); };
  engine.Frames(120);
  EXPECT_EQ(scene.FindNode("box"), nullptr);
  EXPECT_EQ(world.BodyCount(), 0u);
}

}  // namespace
}  // namespace engine::test
