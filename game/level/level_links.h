#pragma once
// What the level flow needs from the player controller and the camera rig. Both live in modules
// that build on this one (they call the level manager), so the level cannot name their classes;
// they implement these links instead, and the level finds them in the scene by the link type:
//
//   class PlayerController : public Core::MonoSingleton<PlayerController>,
//                            public Controllers::PlayerControllerLink {
//     Core::PlayerData* LinkedPlayerData() override { return _playerData.Get(); }
//   };
//   class PlayerCameraController : public Core::MonoSingleton<PlayerCameraController>,
//                                  public Controllers::CameraRigLink { ... MoveTo ... };
#include "engine/core/core.h"
#include "engine/tween/ease.h"

namespace Core {
class PlayerData;
}

namespace Controllers {

class PlayerControllerLink {
 public:
  virtual ~PlayerControllerLink() = default;
  virtual Core::PlayerData* LinkedPlayerData() = 0;  // the shared tuning record (its PlayerData)

  // The scene's first active player controller, or null.
  static PlayerControllerLink* Find();
  // The shared tuning record: the controller's, else the scene's first PlayerData; null if none.
  static Core::PlayerData* SharedPlayerData();
};

class CameraRigLink {
 public:
  virtual ~CameraRigLink() = default;
  // Tweens the rig to the target's pose; a duration of exactly 0 uses the rig's own duration.
  virtual void MoveTo(engine::Node& targetTransform, float _duration, bool doRotate,
                      engine::Ease ease) = 0;

  static CameraRigLink* Find();  // the scene's first active camera rig, or null
};

}  // namespace Controllers
