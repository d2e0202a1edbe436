/*
 * Moves the camera's rig by tweens and by a follow routine that starts a short turn at each step.
 * The rig's tweens carry the rig's own id, which lets MoveTo cancel moves and turns together
 * before it starts new ones. Awake has to run first, as it finds the camera and records the world
 * pose that ResetCameraToStartPos restores.
 */
#include "game/presentation/player_camera_controller.h"

#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "game/core/wait.h"

namespace Controllers {

void PlayerCameraController::Awake() {
  SetCam(GetNode().GetComponentInChildren<engine::Camera>(true));
  if (engine::Camera* cam = Cam()) {
    _initRot = cam->GetNode().Rotation();
    _initPos = cam->GetNode().Position();
  } else {
    engine::LogWarning("PlayerCameraController on '{}' has no camera below it", GetNode().Name());
  }
  if (!cameraParent.Get())
    engine::LogWarning("PlayerCameraController on '{}' has no cameraParent", GetNode().Name());
}

engine::Node* PlayerCameraController::Rig() const {
  if (engine::Node* rig = cameraParent.Get()) return rig;
  return &GetNode();
}

glm::vec3 PlayerCameraController::Forward() const { return Rig()->Forward(); }

void PlayerCameraController::MoveTo(engine::Node& targetTransform, float _duration, bool doRotate,
                                    engine::Ease ease) {
  engine::Node& rig = *Rig();
  // Both are needed: stopping the routine prevents further turns, and the kill ends the one under
  // way, which would otherwise compete with the new rotation. The rig stays where it had got to,
  // and the move starts from there.
  StopRoutine(LOOK_ROUTINE);
  engine::TweenManager::Current().Kill(engine::TweenId(rig), false);
  if (engine::Node* popUp = popUpStar.Get()) popUp->SetActive(false);
  popUpStar.Reset();

  float d = _duration == 0.f ? duration : _duration;
  engine::Tween::Move(rig, targetTransform.Position(), d)
      .SetEase(ease)
      .SetSnapping(false)
      .SetId(rig);
  if (doRotate)
    engine::Tween::Rotate(rig, targetTransform.EulerAngles(), d).SetEase(ease).SetId(rig);
}

void PlayerCameraController::ResetCameraToStartPos() {
  engine::Camera* cam = Cam();
  if (!cam) return;
  // This sets a world pose below the rig, so once the rig has moved, the camera's offset from it
  // changes.
  cam->GetNode().SetRotation(_initRot);
  cam->GetNode().SetPosition(_initPos);
}

void PlayerCameraController::LookAt(engine::Node& target, float waitTimeBeforeFollowing) {
  StartRoutine(Look(LookData(target, waitTimeBeforeFollowing)), LOOK_ROUTINE);
}

engine::Routine PlayerCameraController::Look(LookData lookData) {
  // A wait of 0 still lasts until the next frame.
  if (lookData.WaitTimeBeforeFollowing() > 0.f)
    co_await Utils::Wait::ForSeconds(lookData.WaitTimeBeforeFollowing());
  else
    co_await engine::NextFrame{};
  const engine::WaitSeconds& step = Utils::Wait::ForSeconds(LOOK_STEP_SECONDS);
  for (;;) {
    // Read anew each pass, since the target may be destroyed during a wait.
    engine::Node* target = lookData.Target();
    if (!target) co_return;  // the target went away: nothing left to follow
    engine::Node& rig = *Rig();
    // Tagged with the rig so that MoveTo's kill also ends a turn still under way.
    engine::Tween::LookAt(rig, target->Position(), LOOK_STEP_SECONDS, {0.f, 1.f, 0.f}).SetId(rig);
    co_await step;
  }
}

void PlayerCameraController::PopUpStar(engine::Node& popUpStarCanvas, const glm::vec3& offset) {
  const engine::Node& rig = *Rig();
  popUpStarCanvas.SetActive(true);
  popUpStar = engine::Ref<engine::Node>(&popUpStarCanvas);
  glm::vec3 forward = rig.Forward();
  // With offset {0, 1, 4} the pop-up sits 4 along the rig's forward direction and 1 along its up
  // direction, so it follows the rig's tilt.
  glm::vec3 position = rig.Position() + forward * offset.z + rig.Up() * offset.y;
  popUpStarCanvas.SetPosition(position);
  // Aiming at a point further along forward turns it the rig's way, not back towards the rig.
  popUpStarCanvas.LookAt(position + forward, rig.Up());
}

}  // namespace Controllers
