#pragma once
// CrowdWalker: walks its node straight ahead (+z) at `speed` units per second of game time and
// plays its animator's `walkTrigger` when it starts, so a released crowd heads for the exit. The
// body bobs once per play of the animator's current state (`bobHeight` at the top), so people
// whose controllers differ in gait step at different rates.
//
// Authored fields (content type "CrowdWalker"): speed (4), walkTrigger ("walk"), bobHeight (0.3),
// body (the node that bobs, "#node"; none: nothing bobs).
#include <string>

#include "engine/core/core.h"
#include "engine/render/animator.h"

namespace MonoObjects {

class CrowdWalker : public engine::Component {
 public:
  float speed = 4.f;
  std::string walkTrigger = "walk";
  float bobHeight = 0.3f;
  engine::Ref<engine::Node> body;  // the part that bobs; none: nothing bobs

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Ref<engine::Animator> _animator;
  float _bodyBaseY = 0.f;
};

}  // namespace MonoObjects
