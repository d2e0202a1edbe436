#pragma once
// Timed routines: C++20 coroutines that wait on frames, the end of a frame, physics steps or
// seconds. A routine function returns `Routine`; a component starts it (see Component), and the
// RoutineRunner resumes it at the right stage of the frame.
//
//   Routine Blink(Light& l) { for (;;) { l.on = !l.on; co_await WaitSeconds{0.5f}; } }
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routine/coroutine.h"

namespace engine {

class RoutineRunner;

enum class WaitKind : uint8_t {
  None,
  NextFrame,
  EndOfFrame,
  PhysicsStep,
  ScaledSeconds,
  RealSeconds,
  Child,
  Parked,  // until Wake: waits of other modules (a tween's end)
};

// Waits. They are plain values, so one object can be shared by many routines (the deadline is
// taken when a routine starts waiting on it).
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<>) const noexcept;
  void await_resume() const noexcept {}
};
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<>) const noexcept;
  void await_resume() const noexcept {}
};
struct NextPhysicsStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<>) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitSeconds {  // game (scaled) seconds: frozen while the time scale is 0
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<>) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitRealSeconds {  // unscaled seconds
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<>) const noexcept;
  void await_resume() const noexcept {}
};

// Identifies one running routine; stale handles are harmless.
struct RoutineHandle {
  uint32_t index = UINT32_MAX;
  uint32_t generation = 0;
  bool IsValid() const { return index != UINT32_MAX; }
};

class Routine {
 public:
  struct promise_type {
    uint32_t entry = UINT32_MAX;  // runner slot while running
    Routine get_return_object() noexcept;
    coro::suspend_always initial_suspend() const noexcept { return {}; }
    coro::suspend_always final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept;
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _h(h) {}
  Routine(Routine&& o) noexcept : _h(o._h) { o._h = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  Handle Release() {
    Handle h = _h;
    _h = {};
    return h;
  }

  // `co_await Child()` inside a routine runs the child under the same owner and resumes the
  // parent when the child ends.
  bool await_ready() const noexcept { return !_h; }
  bool await_suspend(coro::coroutine_handle<>) noexcept;
  void await_resume() const noexcept {}

 private:
  Handle _h{};
};

// Owns every running routine and resumes them by stage. One per engine; everything runs on the
// main thread.
class RoutineRunner {
 public:
  RoutineRunner();
  ~RoutineRunner();
  static RoutineRunner& Current();  // the runner of the running engine
  static RoutineRunner* CurrentOrNull();

  // Starts `routine` for `owner` (an opaque identity, the component): runs it at once up to its
  // first wait. The name may be empty.
  RoutineHandle Start(const void* owner, Routine routine, std::string_view name = {});
  void Stop(RoutineHandle handle);
  void StopNamed(const void* owner, std::string_view name);  // every running copy of the name
  void StopOwner(const void* owner);                         // every routine of the owner
  bool IsRunning(RoutineHandle handle) const;
  RoutineHandle CurrentHandle() const;  // the routine running now; invalid outside one
  size_t RunningCount() const { return _live; }
  size_t CountNamed(const void* owner, std::string_view name) const;

  // Frame-loop side: resume what waits for each stage.
  void ResumePhysicsStep();
  void ResumeFrame();  // next-frame waits and seconds that are over
  void ResumeEndOfFrame();

  // For awaitables of other modules: Park makes the running routine wait until Wake resumes it
  // (at once, on the caller's stack). Waking a routine that has ended or is not parked does
  // nothing, so a stale handle is harmless.
  RoutineHandle Park();
  void Wake(RoutineHandle handle);

 private:
  friend struct NextFrame;
  friend struct EndOfFrame;
  friend struct NextPhysicsStep;
  friend struct WaitSeconds;
  friend struct WaitRealSeconds;

  struct Entry {
    coro::coroutine_handle<Routine::promise_type> handle{};
    const void* owner = nullptr;
    std::string name;
    uint32_t generation = 1;
    uint32_t parent = UINT32_MAX;  // entry waiting for this one to end
    WaitKind wait = WaitKind::None;
    double deadline = 0;
    int64_t suspendedFrame = 0;
    uint32_t suspendedPass = 0;
    bool live = false;
    bool running = false;
    bool stopRequested = false;
  };
  void Resume(uint32_t index);
  void Finish(uint32_t index);
  void StopEntry(uint32_t index);
  void ResumeWhere(WaitKind kind);
  uint32_t Allocate();
  void SuspendCurrent(WaitKind kind, float seconds);
  void StopAll();

  std::vector<Entry> _entries;
  std::vector<uint32_t> _free;
  size_t _live = 0;
  uint32_t _current = UINT32_MAX;
  RoutineRunner* _previousCurrent;
  friend class Routine;
};

}  // namespace engine
