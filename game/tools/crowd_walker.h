#pragma once
// CrowdWalker: walks its node straight ahead (+z) at `speed` units per second of game time and
// plays its animator's `walkTrigger` when it starts, so a released crowd heads for the exit. It
// bobs up to `bobHeight` once per play of the animator's current state, so people whose
// controllers differ in gait step at different rates.
//
// Authored fields (content type "CrowdWalker"): speed (4), walkTrigger ("walk"), bobHeight (0.3).
#include <string>

#include "engine/core/core.h"
#include "engine/render/animator.h"

namespace MonoObjects {

class CrowdWalker : public engine::Component {
 public:
  float speed = 4.f;
  std::string walkTrigger = "walk";
  float bobHeight = 0.3f;

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Ref<engine::Animator> _animator;
  float _groundY = 0.f;  // the height it was released at
};

}  // namespace MonoObjects
