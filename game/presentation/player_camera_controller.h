#pragma once
// PlayerCameraController: the scene singleton that owns the game camera. The camera hangs below a
// rig node (cameraParent) and every camera move of the game moves the rig: MoveTo tweens it to a
// view node, LookAt keeps it turned to a target, PopUpStar places the star pop-up in front of it,
// ResetCameraToStartPos puts the camera itself back to the pose it had when the game started.
//
// Authored fields (content):
//   cameraParent  node   the rig that moves and turns; the camera is a descendant of this node
//   duration      float  seconds of a MoveTo that passes 0
// The camera (Cam) is the first camera among the controller's node and its descendants, so put
// the controller on the rig or above it.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/tween/ease.h"
#include "game/core/mono_singleton.h"
#include "game/level/level_links.h"

namespace Controllers {

// What the follow routine keeps looking at, and how long it waits before its first turn.
class LookData {
 public:
  LookData(engine::Node& target, float waitTimeBeforeFollowing)
      : _target(&target), _wait(waitTimeBeforeFollowing) {}
  engine::Node* Target() const { return _target.Get(); }  // null once the target is destroyed
  float WaitTimeBeforeFollowing() const { return _wait; }

 private:
  engine::Ref<engine::Node> _target;
  float _wait;
};

// The fridge sections reach the rig through the level's camera link.
class PlayerCameraController : public Core::MonoSingleton<PlayerCameraController>,
                               public CameraRigLink {
 public:
  static constexpr const char* LOOK_ROUTINE = "Look";
  static constexpr float LOOK_STEP_SECONDS = 0.01f;  // one turn tween, then this wait, repeated

  engine::Ref<engine::Node> cameraParent;  // the rig
  float duration = 1.f;                    // seconds, for MoveTo(..., 0, ...)
  engine::Ref<engine::Node> popUpStar;     // the pop-up placed in front of the rig, or none

  engine::Camera* Cam() const { return _cam.Get(); }
  void SetCam(engine::Camera* camera) { _cam = engine::Ref<engine::Camera>(camera); }
  glm::vec3 Forward() const;  // the rig's forward direction, world space

  // Stops following and any running rig move, hides the pop-up, and tweens the rig to the
  // target's world position (and its rotation, the short way, when doRotate). A duration of
  // exactly 0 means `duration`.
  void MoveTo(engine::Node& targetTransform, float _duration, bool doRotate,
              engine::Ease ease) override;
  void ResetCameraToStartPos();  // the camera's own starting world pose; the rig stays
  // Starts one more follow routine; only MoveTo stops them.
  void LookAt(engine::Node& target, float waitTimeBeforeFollowing);
  // Shows the pop-up at rig position + forward * offset.z + up * offset.y, facing the rig's way.
  void PopUpStar(engine::Node& popUpStarCanvas, const glm::vec3& offset);

  const glm::vec3& InitialPosition() const { return _initPos; }
  const glm::quat& InitialRotation() const { return _initRot; }

 protected:
  void Awake() override;

 private:
  engine::Routine Look(LookData lookData);
  engine::Node* Rig() const;  // cameraParent, or the controller's own node when not authored

  glm::quat _initRot{1.f, 0.f, 0.f, 0.f};
  glm::vec3 _initPos{0.f};
  engine::Ref<engine::Camera> _cam;
};

}  // namespace Controllers
