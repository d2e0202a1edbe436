#pragma once
// Wait: shared wait objects for timed routines, so a routine that waits on every step does not
// build a new wait each time:  co_await Utils::Wait::ForSeconds(0.2f);
// Engine waits are plain values (the deadline is taken when a routine starts waiting), so one
// object serves every routine at once.
#include <cstddef>

#include "engine/routine/routine.h"

namespace Utils {

class Wait {
 public:
  // The one wait for exactly `seconds` game seconds (keys compared by float equality). Entries
  // are never removed; the cache grows by one per distinct value ever asked for, without
  // touching the heap for the first 128.
  static const engine::WaitSeconds& ForSeconds(float seconds);
  static const engine::EndOfFrame& EndOfFrame();
  static const engine::WaitSeconds& HalfSecond();
  static const engine::WaitSeconds& OneSecond();
  static const engine::NextPhysicsStep& NextPhysicsStep();
  static size_t CachedSecondsCount();  // entries made by ForSeconds
};

}  // namespace Utils
