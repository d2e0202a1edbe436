#include "game/core/hx_behaviour.h"

#include <cmath>

namespace Halvex {

namespace {

// The wait is made anew per call (not taken from the Wait cache): each call has its own delay.
engine::Routine InvokeAfter(float delay, std::function<void()> lambda, bool unscaled) {
  if (unscaled)
    co_await engine::WaitRealSeconds{delay};
  else
    co_await engine::WaitSeconds{delay};
  if (lambda) lambda();
}

}  // namespace

void HXBehaviour::InvokeCallback(float delay, std::function<void()> lambda, bool unscaleTIme) {
  if (std::isnan(delay)) {
    engine::LogWarning("InvokeCallback on '{}': the delay is not a number; calling after 0 s",
                       GetNode().Name());
    delay = 0.f;
  }
  // Routines of an inactive component would never be stopped, so the engine refuses them; the
  // call is then dropped, as it would be had the node been deactivated a moment later.
  StartRoutine(InvokeAfter(delay, std::move(lambda), unscaleTIme));
}

}  // namespace Halvex
