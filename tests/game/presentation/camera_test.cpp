// The camera rig: moves to views, follows a target, places the star pop-up, returns to its start.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "engine/tween/tween.h"
#include "game/presentation/presentation.h"
#include "tests/game/presentation/presentation_fixture.h"

namespace presentation_test {
namespace {

// Drives the camera controller through simulated frames and checks where the rig and its camera
// end up. The fixture builds a controller node with the rig under it and the camera under the rig,
// plus a separate view node as a destination. Tests start a move or a follow, let frames pass with
// Seconds, then compare positions and forward directions. Moves and follows act on the rig, and
// the camera is carried along as its child.
class CameraTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  Controllers::PlayerCameraController* controller = nullptr;
  engine::Node* rig = nullptr;
  engine::Node* cameraNode = nullptr;
  engine::Node* view = nullptr;

  void SetUp() override {
    engine::Log::SetEcho(false);
    // The time scale is set outside this fixture's engine, so a value left by another test would
    // change how far the moves get.
    engine::Time::SetTimeScale(1.f);
    engine::Scene& scene = engine.GetScene();
    engine::Node& root = scene.CreateNode("Camera Controller");
    // The root stays inactive until cameraParent and duration are set, so the controller does not
    // become active with its rig missing.
    root.SetActive(false);
    rig = &scene.CreateNode("Rig");
    rig->SetParent(&root, false);
    cameraNode = &scene.CreateNode("Main Camera");
    cameraNode->SetParent(rig, false);
    cameraNode->SetLocalPosition({0.f, 1.f, -2.f});
    cameraNode->SetLocalEulerAngles({10.f, 0.f, 0.f});
    cameraNode->AddComponent<engine::Camera>();
    controller = &root.AddComponent<Controllers::PlayerCameraController>();
    controller->cameraParent = engine::Ref<engine::Node>(rig);
    controller->duration = 0.5f;
    root.SetActive(true);
    view = &scene.CreateNode("View");
    view->SetPosition({4.f, 2.f, 6.f});
    view->SetEulerAngles({0.f, 90.f, 0.f});
  }
  void TearDown() override { engine.GetScene().DestroyAll(); }
  // Turns seconds into frames at 60 a second, rounded to the nearest: 0.45 s gives 27 frames.
  void Seconds(float s) { engine.Frames(static_cast<int>(s * 60.f + 0.5f)); }
};

TEST_F(CameraTest, FindsTheCameraAndItsStartPose) {
  EXPECT_EQ(controller->Cam(), cameraNode->GetComponent<engine::Camera>());
  EXPECT_EQ(Controllers::PlayerCameraController::Instance(), controller);
  EXPECT_TRUE(Near(controller->InitialPosition(), {0.f, 1.f, -2.f}));
}

TEST_F(CameraTest, MoveToWithZeroUsesTheRigDurationAndOtherValuesAsGiven) {
  struct Case {
    float passed;
    float expected;
  };
  for (Case c : {Case{0.f, 0.5f}, Case{0.2f, 0.2f}, Case{1.f, 1.f}}) {
    // Each pass starts from the origin again; otherwise the rig would already stand at the view
    // and the early check would fail.
    rig->SetPosition({0.f, 0.f, 0.f});
    rig->SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
    controller->MoveTo(*view, c.passed, true, engine::Ease::Linear);
    // Brackets the arrival: with 0 passed the rig must still be under way at 0.45 s and be there
    // by 0.55 s.
    Seconds(c.expected - 0.05f);
    EXPECT_FALSE(Near(rig->Position(), view->Position())) << c.passed;
    Seconds(0.1f);
    EXPECT_TRUE(Near(rig->Position(), view->Position())) << c.passed;
    EXPECT_TRUE(Near(rig->Forward(), view->Forward())) << c.passed;
  }
}

TEST_F(CameraTest, MoveWithoutRotationKeepsTheRigTurned) {
  controller->MoveTo(*view, 0.1f, false, engine::Ease::Linear);
  Seconds(0.2f);
  EXPECT_TRUE(Near(rig->Position(), view->Position()));
  // The view faces +x, so a rig still facing +z shows that only the position was moved.
  EXPECT_TRUE(Near(rig->Forward(), {0.f, 0.f, 1.f}));
}

TEST_F(CameraTest, NewMoveReplacesARunningOneFromWhereTheRigIs) {
  controller->MoveTo(*view, 1.f, true, engine::Ease::Linear);
  Seconds(0.5f);
  engine::Node& other = engine.GetScene().CreateNode("Other");
  other.SetPosition({-4.f, 0.f, 0.f});
  controller->MoveTo(other, 0.5f, false, engine::Ease::Linear);
  // By now 1.1 s have passed since the first move began, longer than its 1 s, so if it were still
  // running it would have pulled the rig to the view.
  Seconds(0.6f);
  EXPECT_TRUE(Near(rig->Position(), other.Position()));
}

TEST_F(CameraTest, FollowTurnsTheRigToTheTargetUntilTheNextMove) {
  engine::Node& target = engine.GetScene().CreateNode("Person");
  target.SetPosition({10.f, 0.f, 0.f});
  controller->LookAt(target, 0.2f);
  Seconds(0.1f);
  EXPECT_TRUE(Near(rig->Forward(), {0.f, 0.f, 1.f}));  // still waiting
  Seconds(0.3f);
  EXPECT_TRUE(Near(rig->Forward(), {1.f, 0.f, 0.f}, 1e-2f));
  target.SetPosition({0.f, 0.f, -10.f});  // it walks: the rig keeps turning after it
  Seconds(0.2f);
  EXPECT_TRUE(Near(rig->Forward(), {0.f, 0.f, -1.f}, 1e-2f));

  controller->MoveTo(*view, 0.3f, false, engine::Ease::Linear);
  // Taken right after MoveTo with no frame between, so any later turn towards the moved target
  // would show.
  glm::vec3 heldForward = rig->Forward();
  target.SetPosition({10.f, 0.f, 0.f});
  Seconds(0.5f);
  EXPECT_TRUE(Near(rig->Forward(), heldForward, 1e-2f));  // following stopped at once
  EXPECT_TRUE(Near(rig->Position(), view->Position()));
}

TEST_F(CameraTest, TwoFollowsKeepRunningUntilOneMoveStopsBoth) {
  engine::Node& a = engine.GetScene().CreateNode("A");
  a.SetPosition({10.f, 0.f, 0.f});
  controller->LookAt(a, 0.f);
  controller->LookAt(a, 0.1f);
  Seconds(0.2f);
  EXPECT_TRUE(Near(rig->Forward(), {1.f, 0.f, 0.f}, 1e-2f));
  controller->MoveTo(*view, 0.1f, false, engine::Ease::Linear);
  // The target jumps to the opposite side, so if either of the two follows were still running it
  // would turn the rig towards -x.
  a.SetPosition({-10.f, 0.f, 0.f});
  Seconds(0.3f);
  EXPECT_TRUE(Near(rig->Forward(), {1.f, 0.f, 0.f}, 1e-2f));
}

TEST_F(CameraTest, FollowEndsQuietlyWhenItsTargetGoes) {
  engine::Node& a = engine.GetScene().CreateNode("A");
  a.SetPosition({10.f, 0.f, 0.f});
  controller->LookAt(a, 0.f);
  Seconds(0.1f);
  // The follow is still running when its target is destroyed; the rig must keep the last direction
  // it had.
  engine.GetScene().Destroy(a);
  Seconds(0.2f);
  EXPECT_TRUE(Near(rig->Forward(), {1.f, 0.f, 0.f}, 1e-2f));
}

TEST_F(CameraTest, PopUpStarIsPlacedInFrontOfTheRigAndHiddenByTheNextMove) {
  rig->SetPosition({1.f, 2.f, 3.f});
  rig->SetEulerAngles({0.f, 90.f, 0.f});  // forward is +x
  engine::Node& pop = engine.GetScene().CreateNode("PopUp");
  pop.SetActive(false);
  controller->PopUpStar(pop, {7.f, 0.5f, 4.f});
  EXPECT_TRUE(pop.ActiveSelf());
  EXPECT_EQ(controller->popUpStar.Get(), &pop);
  // From the rig at (1, 2, 3), 4 along its forward +x and 0.5 up give (5, 2.5, 3). The 7 would
  // have shifted z if it were applied sideways.
  EXPECT_TRUE(Near(pop.Position(), {5.f, 2.5f, 3.f}));  // x of the offset is not used
  EXPECT_TRUE(Near(pop.Forward(), {1.f, 0.f, 0.f}));
  Seconds(1.f);
  EXPECT_TRUE(pop.ActiveSelf());
  controller->MoveTo(*view, 0.f, true, engine::Ease::Linear);
  // Checked before any frame runs: the star is hidden by the call itself, not when the move ends.
  EXPECT_FALSE(pop.ActiveSelf());
  EXPECT_EQ(controller->popUpStar.Get(), nullptr);
}

TEST_F(CameraTest, ResetPutsTheCameraBackWhileTheRigStays) {
  controller->MoveTo(*view, 0.1f, true, engine::Ease::Linear);
  Seconds(0.2f);
  glm::vec3 initial = controller->InitialPosition();
  EXPECT_FALSE(Near(cameraNode->Position(), initial));
  controller->ResetCameraToStartPos();
  // The start pose is kept in world space, so with the rig still at the view the camera no longer
  // has its old offset from the rig.
  EXPECT_TRUE(Near(cameraNode->Position(), initial));
  EXPECT_TRUE(
      Near(cameraNode->Forward(), controller->InitialRotation() * glm::vec3(0.f, 0.f, 1.f)));
  EXPECT_TRUE(Near(rig->Position(), view->Position()));
}

TEST_F(CameraTest, ForwardIsTheRigs) {
  // The controller's own node is not turned, so -x can only come from the rig.
  rig->SetEulerAngles({0.f, -90.f, 0.f});
  EXPECT_TRUE(Near(controller->Forward(), {-1.f, 0.f, 0.f}));
}

}  // namespace
}  // namespace presentation_test
