#pragma once
// HXBehaviour: a component base with a delayed call.
#include <functional>

#include "engine/core/core.h"

namespace Halvex {

class HXBehaviour : public engine::Component {
 public:
  // Calls `lambda` once, `delay` seconds from now: real seconds when `unscaleTIme` is true, game
  // seconds (frozen at time scale 0) otherwise. Never calls it from inside this call, even for a
  // delay of 0; never calls it once this component's node was deactivated or destroyed.
  void InvokeCallback(float delay, std::function<void()> lambda, bool unscaleTIme = false);

 protected:
  HXBehaviour() = default;
};

}  // namespace Halvex
