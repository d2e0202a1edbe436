// Simulation: falling and resting, the kinematic switch, teleports, child colliders, layers,
// the kill height.
#include "physics_test_util.h"

namespace engine::test {
namespace {

using SimulationTest = PhysicsFixture;

TEST_F(SimulationTest, AFallingBodyLandsOnTheFloorAndRests) {
  Floor();
  Node& box = DynamicBox("box", {0, 3, 0});
  // Half a second at 60 steps a second is enough to show movement but too short to reach the
  // floor, so falling and landing are checked apart.
  engine.Frames(30);
  EXPECT_LT(box.Position().y, 3.f);  // it falls
  engine.Frames(150);
  // A centre at 0.5 is a unit box standing on a floor whose top is at y = 0.
  EXPECT_NEAR(box.Position().y, 0.5f, 0.03f);
  EXPECT_NEAR(box.Position().x, 0.f, 0.01f);
  EXPECT_LT(glm::length(Body(box).Velocity()), 0.05f);
  // A small velocity alone would not reveal slow creep, so the position is also compared across
  // another second.
  glm::vec3 before = box.Position();
  engine.Frames(60);
  EXPECT_LT(glm::length(box.Position() - before), 1e-3f);
}

TEST_F(SimulationTest, TheKinematicSwitchWorksBothWays) {
  Floor();
  Node& box = DynamicBox("box", {0, 5, 0}, glm::vec3(1.f), true);
  Rigidbody& body = Body(box);
  engine.Frames(30);
  EXPECT_FLOAT_EQ(box.Position().y, 5.f);  // kinematic: does not fall

  body.SetIsKinematic(false);
  engine.Frames(20);
  // With gravity at 9.81, 20 steps drop the box by about 0.57 to roughly 4.43, so the bound of 4.5
  // leaves little room for fewer frames.
  float fallen = box.Position().y;
  EXPECT_LT(fallen, 4.5f);

  body.SetIsKinematic(true);
  // Taken before another step runs, so the exact comparison below proves that no movement is left
  // over from the fall.
  glm::vec3 stopped = box.Position();
  engine.Frames(30);
  EXPECT_EQ(box.Position(), stopped);
  EXPECT_EQ(body.Velocity(), glm::vec3(0.f));

  body.SetIsKinematic(false);  // and again: the switch does not wear out
  engine.Frames(120);
  EXPECT_NEAR(box.Position().y, 0.5f, 0.03f);
}

TEST_F(SimulationTest, AKinematicBodyFollowsItsNodeAndPushesSimulatedBodies) {
  Floor();
  Node& pusher = DynamicBox("pusher", {-3, 0.5f, 0}, glm::vec3(1.f), true);
  Node& box = DynamicBox("box", {0, 0.5f, 0});
  engine.Frames(30);
  // 60 moves of 0.05 carry the pusher 3 units, from x = -3 to 0, at 3 units a second. Its leading
  // face ends at 0.5, so a unit box in front of it must have its centre near 1.0; the bound of 0.9
  // allows for slight overlap.
  for (int i = 0; i < 60; ++i) {
    Body(pusher).MovePosition(pusher.Position() + glm::vec3(0.05f, 0, 0));
    engine.Frames(1);
  }
  EXPECT_NEAR(pusher.Position().x, 0.f, 1e-3f);
  EXPECT_GT(box.Position().x, 0.9f);  // pushed ahead
}

TEST_F(SimulationTest, MovingASimulatedBodysNodeTeleportsItAndWakesIt) {
  Floor();
  Node& box = DynamicBox("box", {0, 0.5f, 0});
  engine.Frames(200);  // long enough to fall asleep
  box.SetPosition({4, 3, 0});
  // One frame is enough to tell the two effects apart: x shows that the body took the node's new
  // place, and y below 3 shows that it is awake and falling from there.
  engine.Frames(1);
  EXPECT_NEAR(box.Position().x, 4.f, 1e-3f);
  EXPECT_LT(box.Position().y, 3.f);
  engine.Frames(120);
  EXPECT_NEAR(box.Position().y, 0.5f, 0.03f);
  EXPECT_NEAR(box.Position().x, 4.f, 0.01f);
}

TEST_F(SimulationTest, AChildColliderOfABodyMovesWithIt) {
  Floor();
  Node& body = scene.CreateNode("item");
  body.SetPosition({0, 4, 0});
  // The collider sits on a child node and exists first, so adding the Rigidbody to the parent has
  // to find and adopt it. The attachment is checked before a frame runs.
  Node& model = StaticBox("model", {2, 4, 0}, glm::vec3(1.f), 7, &body);  // before the body exists
  body.AddComponent<Rigidbody>();
  auto& collider = *model.GetComponent<BoxCollider>();
  EXPECT_EQ(collider.AttachedRigidbody(), &Body(body));
  engine.Frames(180);
  EXPECT_NEAR(model.Position().y, 0.5f, 0.03f);
  EXPECT_NEAR(model.Position().x, 2.f, 0.01f);
  EXPECT_NEAR(body.Position().y, 0.5f, 0.03f);  // the body node keeps its offset to the child
  RaycastHit hit;
  // The mask 1u << 7 limits the ray to the child's layer. The hit must name the child as the node
  // and the parent's body as the rigidbody, at the top face: 0.5 + 0.5 = 1.
  ASSERT_TRUE(Down({2, 5, 0}, hit, 1u << 7));
  EXPECT_EQ(hit.node, &model);
  EXPECT_EQ(hit.rigidbody, &Body(body));
  EXPECT_NEAR(hit.point.y, 1.f, 0.03f);
}

TEST_F(SimulationTest, ADisabledBodyLeavesItsCollidersStaticAndReEnablingFallsAgain) {
  Node& box = DynamicBox("box", {0, 5, 0});
  Rigidbody& body = Body(box);
  auto& collider = *box.GetComponent<BoxCollider>();
  // There is no floor in this test, so the box holding its height over 20 frames can come only
  // from the disabled body. The ray then shows that the collider is still in the world.
  body.SetEnabled(false);
  EXPECT_EQ(collider.AttachedRigidbody(), nullptr);
  engine.Frames(20);
  EXPECT_FLOAT_EQ(box.Position().y, 5.f);
  EXPECT_TRUE(HitsDown({0, 10, 0}));
  body.SetEnabled(true);
  EXPECT_EQ(collider.AttachedRigidbody(), &body);
  engine.Frames(20);
  EXPECT_LT(box.Position().y, 5.f);
}

TEST_F(SimulationTest, LayersThatDoNotCollidePassThrough) {
  Node& floor = Floor();
  floor.SetLayer(2);
  Node& box = DynamicBox("box", {0, 2, 0});
  box.SetLayer(1);
  // The pair is set as (1, 2) and read as (2, 1), then restored in the other order, so both orders
  // must reach the same setting.
  world.SetLayerCollision(1, 2, false);
  EXPECT_FALSE(world.LayerCollision(2, 1));  // symmetric
  EXPECT_TRUE(world.LayerCollision(1, 1));
  engine.Frames(60);
  EXPECT_LT(box.Position().y, -1.f);
  world.SetLayerCollision(2, 1, true);
  box.SetPosition({0, 2, 0});
  // Clears the speed gathered while falling through the floor, so the second drop starts from
  // rest.
  Body(box).SetVelocity(glm::vec3(0.f));
  engine.Frames(120);
  EXPECT_NEAR(box.Position().y, 0.5f, 0.03f);
  // A node's layer changed in play counts from the next step.
  world.SetLayerCollision(3, 2, false);
  // The box is still on layer 1, so switching off the pair 3 and 2 must not disturb it.
  engine.Frames(5);
  EXPECT_NEAR(box.Position().y, 0.5f, 0.03f);
  // The box already rests on the floor here, so the new layer has to end an existing contact, not
  // merely prevent a new one.
  box.SetLayer(3);
  engine.Frames(60);
  EXPECT_LT(box.Position().y, -1.f);
}

TEST_F(SimulationTest, GravityCanBeTurnedOffPerBodyAndChangedForTheWorld) {
  Node& floating = DynamicBox("floating", {0, 5, 0});
  Body(floating).SetUseGravity(false);
  Node& falling = DynamicBox("falling", {5, 5, 0});
  engine.Frames(30);
  EXPECT_FLOAT_EQ(floating.Position().y, 5.f);
  EXPECT_LT(falling.Position().y, 4.f);
  world.SetGravity({0, 9.81f, 0});
  float y = falling.Position().y;
  // After half a second of falling at 9.81 the box moves down at about 4.9 units a second. The
  // same pull upwards needs half a second to stop it and as long again to bring it back, so 60
  // frames are about the fewest that end above y.
  engine.Frames(60);
  EXPECT_GT(falling.Position().y, y);
}

TEST_F(SimulationTest, FrozenAxesDoNotMove) {
  Node& box = DynamicBox("box", {0, 5, 0});
  // Gravity stays on and there is no floor, so the constraint alone holds the height.
  Body(box).SetConstraints(FREEZE_POSITION_Y | FREEZE_ROTATION);
  Body(box).SetVelocity({1, 0, 0});
  Body(box).SetAngularVelocity({0, 3, 0});
  // At 1 unit a second the free x axis covers about 0.5. An unfrozen spin of 3 radians a second
  // would turn the box by 1.5 radians and bring the dot product down to about 0.73.
  engine.Frames(30);
  EXPECT_FLOAT_EQ(box.Position().y, 5.f);
  EXPECT_GT(box.Position().x, 0.4f);
  EXPECT_NEAR(glm::dot(box.Rotation(), glm::quat(1, 0, 0, 0)), 1.f, 1e-5f);
}

TEST_F(SimulationTest, AFastSmallBodyDoesNotTunnelThroughAThinFloor) {
  StaticBox("thin", {0, 0, 0}, {10, 0.05f, 10});
  Node& bead = scene.CreateNode("bead");
  bead.SetPosition({0, 2, 0});
  bead.AddComponent<SphereCollider>().SetRadius(0.05f);
  // At 80 units a second a step covers about 1.33 units, while the floor is 0.05 thick and the
  // bead 0.1 wide. From y = 2 the steps would end near 0.67 and -0.67, never overlapping the
  // floor, so checking end positions is not enough.
  bead.AddComponent<Rigidbody>().SetVelocity({0, -80, 0});
  engine.Frames(30);
  EXPECT_GT(bead.Position().y, -0.2f);
}

// A fast body's sweep leaves contacts made ahead of it until the next step; either side going
// from the world in between must take them along (the sanitizer build sees a read of a freed
// object otherwise).
TEST_F(SimulationTest, AFastBodyOrWhatItIsHeadingForCanGoMidFlight) {
  for (const bool bodyGoes : {true, false}) {
    SCOPED_TRACE(bodyGoes ? "the body goes" : "the floor goes");
    Node& floor = StaticBox("thin", {0, 0, 0}, {10, 0.05f, 10});
    Node& bead = scene.CreateNode("bead");
    // One step of about 1.33 takes the bead from 1.5 to roughly 0.16, just above touching height
    // at 0.075. Changing the speed, the height or the step length can lose this moment.
    bead.SetPosition({0, 1.5f, 0});
    bead.AddComponent<SphereCollider>().SetRadius(0.05f);
    bead.AddComponent<Rigidbody>().SetVelocity({0, -80, 0});
    engine.Frame();  // one step short of the floor: the sweep has found it
    Node& going = bodyGoes ? bead : floor;
    Node& staying = bodyGoes ? floor : bead;
    scene.Destroy(going);
    // These steps run with just the survivor in the world, which is when a contact left behind
    // would be read.
    engine.Frames(3);
    scene.Destroy(staying);
    engine.Frame();
  }
}

TEST_F(SimulationTest, ABodyBelowTheKillHeightIsStoppedAndReported) {
  Node& box = DynamicBox("box", {0, 0, 0});
  world.SetKillHeight(-5.f);
  int reports = 0;
  world.bodyFellOut.Add([&](Rigidbody& b) {
    ++reports;
    EXPECT_EQ(&b, &Body(box));
  });
  // Falling 5 units takes about one second, so the second half of the run would show a repeated
  // report.
  engine.Frames(120);
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(Body(box).FellOut());
  float y = box.Position().y;
  EXPECT_LT(y, -5.f);
  // The box falls at about 10 units a second here, or 0.17 a step, so a stop soon after crossing
  // -5 stays well above -6.
  EXPECT_GT(y, -6.f);
  engine.Frames(30);
  EXPECT_EQ(box.Position().y, y);
  box.SetPosition({0, 3, 0});  // put back by code: simulated again
  engine.Frames(5);
  EXPECT_FALSE(Body(box).FellOut());
  EXPECT_LT(box.Position().y, 3.f);
}

TEST_F(SimulationTest, ColliderResizedAtRunTimeChangesWhatTheBodyRestsOn) {
  Floor();
  Node& box = DynamicBox("box", {0, 2, 0});
  engine.Frames(120);
  EXPECT_NEAR(box.Position().y, 0.5f, 0.03f);
  // The box grows around its centre at 0.5, so it now reaches from -1 to 2, one unit into the
  // floor. It has to be pushed out until the centre is at half the new height, 1.5.
  box.GetComponent<BoxCollider>()->SetSize({1, 3, 1});
  engine.Frames(120);
  EXPECT_NEAR(box.Position().y, 1.5f, 0.05f);
}

TEST_F(SimulationTest, AWorldAddedLaterPicksUpLiveColliders) {
  Engine other;
  Node& floor = other.GetScene().CreateNode("floor");
  floor.SetPosition({0, -0.5f, 0});
  floor.AddComponent<BoxCollider>().SetSize({20, 1, 20});
  Node& box = other.GetScene().CreateNode("box");
  box.SetPosition({0, 2, 0});
  box.AddComponent<BoxCollider>();
  box.AddComponent<Rigidbody>();
  // The nodes, colliders and body exist before the world does. The counts are read before a frame
  // runs, so registration must happen while the system is being added.
  auto& late = other.AddSystem(std::make_unique<PhysicsWorld>());
  EXPECT_EQ(late.BodyCount(), 1u);
  EXPECT_EQ(late.ColliderCount(), 1u);  // the floor; the box is in the body
  other.Frames(120);
  EXPECT_NEAR(box.Position().y, 0.5f, 0.03f);
}

}  // namespace
}  // namespace engine::test
