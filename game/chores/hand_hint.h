#pragma once
// HandHint: moves the hint's hand through the gesture of the animator's current state, one loop
// per play of the state: "Unload" presses on the box and drags towards the front (the basket),
// "Clean" scrubs in circles, "Load" drags from the front back into the fridge. Any other state
// holds the hand still.
#include "engine/core/core.h"
#include "engine/render/animator.h"

namespace Halvex {

class HandHint : public engine::Component {
 public:
  engine::Ref<engine::Animator> animator;  // the hint's animator (the unload level's _animHand)
  engine::Ref<engine::Node> hand;          // the part that moves, a child of the hint's node
  float swipe = 3.f;                       // length of a drag, world units

 protected:
  void LateUpdate() override;
};

}  // namespace Halvex
