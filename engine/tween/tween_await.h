#pragma once
// Awaiting a tween in a routine: `co_await tween` resumes the routine right after the tween's
// end callbacks, however it ends (completed, killed, or stopped because its node or link object
// went), and gives the seconds the tween ran past its end in that frame (0 unless it ended by
// time). A chain loses no time between its steps: that leftover is played at once by the next
// tween the routine makes and awaits in the same resume, so a chain of steps ends exactly where
// the sum of their durations ends.
//
//   Routine Hop(Node& n) {
//     co_await Tween::MoveY(n, 1.f, 0.3f);
//     co_await Tween::MoveY(n, 0.f, 0.3f);  // starts 0.3 s after the first, to the frame's part
//   }
//
// A routine whose owner is gone never resumes; a tween that has already ended resumes at once.
#include "engine/routine/routine.h"
#include "engine/tween/tween.h"

namespace engine {

struct TweenAwaiter {
  TweenHandle tween;
  float leftover = 0.f;

  bool await_ready();
  bool await_suspend(coro::coroutine_handle<>);
  float await_resume() const noexcept { return leftover; }
};

inline TweenAwaiter operator co_await(TweenHandle tween) { return TweenAwaiter{tween}; }

}  // namespace engine
