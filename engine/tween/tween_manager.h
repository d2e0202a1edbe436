#pragma once
// TweenManager: the engine system that owns and advances every tween (frame stage Tweens).
// Tweens live in a pool of recycled slots; what an update reads is kept apart in one compact
// list in creation order, walked once per frame. Advancing allocates nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/system.h"
#include "engine/routine/routine.h"
#include "engine/tween/tween.h"

namespace engine {

struct TweenSlot;  // private to the module
struct TweenRun;

class TweenManager final : public System {
 public:
  TweenManager();
  ~TweenManager() override;  // drops every tween without callbacks
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // The current engine's manager; added to the engine on first use when it has none.
  static TweenManager& Current();

  void Run(FrameStage stage, float fixedDeltaSeconds) override;
  // One update of every tween by these deltas (Run passes the frame's; tests and benchmarks
  // may call it directly).
  void Advance(float scaledDeltaSeconds, float unscaledDeltaSeconds);

  // Ends every tween with this id (see tween.h for what completion means). Tweens made by the
  // callbacks this runs are not touched. Returns how many were ended.
  int Kill(TweenId id, bool complete = false);
  int KillAll(bool complete = false);
  int CountWithId(TweenId id) const;  // running tweens with this id
  bool IsTweening(TweenId id) const { return CountWithId(id) > 0; }

  size_t ActiveCount() const { return _liveCount; }  // running or waiting tweens
  size_t PoolCapacity() const;                       // slots allocated so far
  void Reserve(size_t tweens);                       // grows the pool ahead of need

 private:
  friend class Tween;
  friend class TweenHandle;
  friend struct TweenAwaiter;

  TweenSlot& SlotAt(uint32_t index) const;
  TweenRun& RunOf(const TweenSlot& s);
  TweenSlot* Resolve(const TweenHandle& h) const;  // null when stale; the caller checked IsLive
  TweenHandle Acquire(int kind, Node* node);
  void Step(uint32_t run, double delta);
  void Begin(TweenSlot& s);
  void CaptureStart(TweenSlot& s);
  void Finish(uint32_t run, double leftover);
  void EndSlot(TweenSlot& s, bool complete);
  void Retire(TweenSlot& s);
  void Sweep();
  void Compact();
  bool Matches(const TweenRun& r, const TweenId& id) const;

  // Routines waiting for a tween to end (see tween_await.h).
  struct Waiter {
    uint32_t index;
    uint32_t generation;
    RoutineHandle routine;
    float* leftover;  // in the waiting routine's frame, alive while the routine is
  };
  // The time a woken routine carries into the next tween it awaits: only tweens it made after
  // waking (past `mark` in _runs) can take it, as older ones have had this frame already.
  struct Carry {
    RoutineHandle routine;
    double seconds = 0.0;
    size_t mark = 0;
  };
  void Ended(uint32_t index, uint32_t generation, double leftover);
  void Await(const TweenHandle& h, RoutineHandle routine, float* leftover);
  double TakeCarry(const TweenHandle& h, RoutineHandle routine);
  double StepNow(const TweenHandle& h, double seconds);  // < 0 while the tween goes on

  static bool IsLive(const TweenManager* m, uint32_t serial);

  static constexpr size_t CHUNK = 256;
  std::vector<std::unique_ptr<TweenSlot[]>> _chunks;  // stable addresses: callbacks run in place
  std::vector<uint32_t> _free;
  std::vector<TweenRun> _runs;     // creation order; ended entries skipped, then compacted
  std::vector<uint32_t> _retired;  // ended while callbacks may still be running; freed by Sweep
  size_t _liveCount = 0;
  size_t _endedRuns = 0;  // entries of _runs marked ended since the last compaction
  int _depth = 0;         // > 0 while tween callbacks may be on the stack
  std::vector<Waiter> _waiters;
  Carry _carry;
  double _endLeftover = 0.0;  // of the tween that ended last
  uint32_t _serial;
};

}  // namespace engine
