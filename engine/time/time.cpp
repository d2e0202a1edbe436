/*
 * Holds the shared frame timing state and measures real frame time as the gap between successive
 * steady-clock readings.
 */
#include "engine/time/time.h"

#include <chrono>

namespace engine {

Time::State Time::_s;

static int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The first frame's time counts from construction.
RealClock::RealClock() : _last(NowNanos()) {}

double RealClock::NextFrameSeconds() {
  int64_t now = NowNanos();
  double seconds = static_cast<double>(now - _last) * 1e-9;
  _last = now;
  return seconds;
}

}  // namespace engine
