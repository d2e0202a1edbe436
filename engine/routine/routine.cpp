/*
 * Runs coroutines as slots in one table and resumes them by stage of the frame. Start takes the
 * coroutine over from its Routine and runs it to its first wait, which records in the slot what it
 * waits for. A later pass scans the table and resumes the slots that are due. A routine that ends
 * frees its slot and resumes the parent that awaited it. Resumes can nest and the table can grow
 * during one, so slots are looked up again by index afterwards.
 */
#include "engine/routine/routine.h"

#include <cassert>
#include <exception>
#include <new>

#include "engine/log/log.h"
#include "engine/time/time.h"

namespace engine {

namespace {

RoutineRunner* g_current = nullptr;
// Number of the latest ResumeWhere pass; a slot stores it when it suspends, so the pass can tell
// which waits began during it.
uint32_t g_pass = 0;

// Coroutine frames come from per-size free lists, so starting routines in steady state does not
// touch the heap once a frame of that size has been made.
constexpr size_t FRAME_GRAIN = 64;
constexpr size_t FRAME_CLASSES = 32;  // frames up to 2 KiB are recycled
struct FrameFreeList {
  // A free block holds the pointer to the next free block in its own first bytes, so the lists
  // need no storage beyond these heads.
  void* heads[FRAME_CLASSES] = {};
  ~FrameFreeList() {
    for (void*& head : heads)
      while (head) {
        void* next = *static_cast<void**>(head);
        ::operator delete(head);
        head = next;
      }
  }
};
FrameFreeList& Frames() {
  static FrameFreeList list;
  return list;
}

// Seconds are floats authored in the data; 0.1f must resume after exactly 6 frames at 60 fps.
constexpr double DEADLINE_EPSILON = 1e-5;

}  // namespace

void* Routine::promise_type::operator new(size_t size) {
  // Rounds up to whole grains: a 100-byte frame is class 2 and gets a 128-byte block, which any
  // later frame of 65 to 128 bytes can reuse.
  size_t cls = (size + FRAME_GRAIN - 1) / FRAME_GRAIN;
  if (cls >= FRAME_CLASSES) return ::operator new(size);
  void*& head = Frames().heads[cls];
  if (head) {
    void* p = head;
    head = *static_cast<void**>(p);
    return p;
  }
  return ::operator new(cls* FRAME_GRAIN);
}

void Routine::promise_type::operator delete(void* p, size_t size) noexcept {
  // Must compute the class exactly as operator new does, or a block would land in a list of
  // another size.
  size_t cls = (size + FRAME_GRAIN - 1) / FRAME_GRAIN;
  if (cls >= FRAME_CLASSES) {
    ::operator delete(p);
    return;
  }
  void*& head = Frames().heads[cls];
  *static_cast<void**>(p) = head;
  head = p;
}

Routine Routine::promise_type::get_return_object() noexcept {
  return Routine(Handle::from_promise(*this));
}

// Rethrows the current exception only to sort it by type. Once it is logged the coroutine goes on
// to its final suspend, so the runner finishes it like a normal end and an awaiting parent still
// resumes.
void Routine::promise_type::unhandled_exception() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError("a routine ended with an exception: {}", e.what());
  } catch (...) {
    LogError("a routine ended with an unknown exception");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (_h) _h.destroy();
    _h = o._h;
    o._h = {};
  }
  return *this;
}

Routine::~Routine() {
  if (_h) _h.destroy();
}

bool Routine::await_suspend(coro::coroutine_handle<>) noexcept {
  RoutineRunner& runner = RoutineRunner::Current();
  uint32_t parent = runner._current;
  assert(parent != UINT32_MAX && "co_await of a routine outside a running routine");
  // Start runs the child before the parent link is set. If the child ends at once, Finish finds no
  // parent and does not try to resume a routine that is still marked running.
  RoutineHandle child = runner.Start(runner._entries[parent].owner, std::move(*this));
  if (!runner.IsRunning(child)) return false;  // the child ended at once: go straight on
  runner._entries[parent].wait = WaitKind::Child;
  runner._entries[child.index].parent = parent;
  return true;
}

// These awaits only record the wait in the current slot; control then returns to Resume, just
// after its h.resume() call.
void NextFrame::await_suspend(coro::coroutine_handle<>) const noexcept {
  RoutineRunner::Current().SuspendCurrent(WaitKind::NextFrame, 0);
}
void EndOfFrame::await_suspend(coro::coroutine_handle<>) const noexcept {
  RoutineRunner::Current().SuspendCurrent(WaitKind::EndOfFrame, 0);
}
void NextPhysicsStep::await_suspend(coro::coroutine_handle<>) const noexcept {
  RoutineRunner::Current().SuspendCurrent(WaitKind::PhysicsStep, 0);
}
void WaitSeconds::await_suspend(coro::coroutine_handle<>) const noexcept {
  RoutineRunner::Current().SuspendCurrent(WaitKind::ScaledSeconds, seconds);
}
void WaitRealSeconds::await_suspend(coro::coroutine_handle<>) const noexcept {
  RoutineRunner::Current().SuspendCurrent(WaitKind::RealSeconds, seconds);
}

RoutineRunner::RoutineRunner() : _previousCurrent(g_current) {
  g_current = this;
  _entries.reserve(64);
}

RoutineRunner::~RoutineRunner() {
  // Done before the previous runner is restored, so that destructors of locals in the stopped
  // routines still find this runner if it is the current one.
  StopAll();
  if (g_current == this) g_current = _previousCurrent;
}

RoutineRunner& RoutineRunner::Current() {
  assert(g_current && "no routine runner: create an Engine first");
  return *g_current;
}

RoutineRunner* RoutineRunner::CurrentOrNull() { return g_current; }

uint32_t RoutineRunner::Allocate() {
  if (!_free.empty()) {
    uint32_t i = _free.back();
    _free.pop_back();
    return i;
  }
  _entries.emplace_back();
  return static_cast<uint32_t>(_entries.size() - 1);
}

RoutineHandle RoutineRunner::Start(const void* owner, Routine routine, std::string_view name) {
  auto h = routine.Release();
  if (!h) return {};
  uint32_t i = Allocate();
  Entry& e = _entries[i];
  e.handle = h;
  e.owner = owner;
  // Assigning reuses the string buffer a recycled slot already has.
  e.name.assign(name);
  e.parent = UINT32_MAX;
  e.wait = WaitKind::None;
  e.live = true;
  e.running = false;
  e.stopRequested = false;
  h.promise().entry = i;
  ++_live;
  // Taken before Resume: a routine that ends at once raises the slot's generation, so the returned
  // handle is already stale and IsRunning gives false for it.
  RoutineHandle handle{i, e.generation};
  Resume(i);
  return handle;
}

void RoutineRunner::Resume(uint32_t i) {
  // Saved because a running routine may start or wake another one; when the inner one suspends,
  // the outer is current again.
  uint32_t previous = _current;
  _current = i;
  _entries[i].running = true;
  _entries[i].wait = WaitKind::None;
  auto h = _entries[i].handle;
  h.resume();
  _current = previous;
  Entry& e = _entries[i];  // the vector may have grown while the routine ran
  e.running = false;
  // Tested before done(), so a routine that was told to stop does not wake its parent, even if it
  // also reached its end.
  if (e.stopRequested) {
    StopEntry(i);
  } else if (h.done()) {
    Finish(i);
  }
}

void RoutineRunner::SuspendCurrent(WaitKind kind, float seconds) {
  assert(_current != UINT32_MAX && "co_await of a wait outside a running routine");
  Entry& e = _entries[_current];
  e.wait = kind;
  e.suspendedFrame = Time::FrameCount();
  e.suspendedPass = g_pass;  // stage waits never resume in the pass that set them
  e.deadline = 0;
  // 0.1f is slightly more than 0.1, so six frames of 1/60 s could fall just short of it. From game
  // time 2 the deadline is about 2.09999, which the sixth frame passes.
  if (kind == WaitKind::ScaledSeconds) e.deadline = Time::GameTime() + seconds - DEADLINE_EPSILON;
  if (kind == WaitKind::RealSeconds) e.deadline = Time::RealTime() + seconds - DEADLINE_EPSILON;
}

RoutineHandle RoutineRunner::CurrentHandle() const {
  if (_current == UINT32_MAX) return {};
  return {_current, _entries[_current].generation};
}

// The caller keeps the returned handle and passes it to Wake later.
RoutineHandle RoutineRunner::Park() {
  assert(_current != UINT32_MAX && "a routine wait outside a running routine");
  SuspendCurrent(WaitKind::Parked, 0);
  return CurrentHandle();
}

void RoutineRunner::Wake(RoutineHandle h) {
  if (!IsRunning(h)) return;
  const Entry& e = _entries[h.index];
  // A routine that has called Park but not yet suspended is still marked running, and resuming it
  // then would re-enter an executing coroutine.
  if (e.wait != WaitKind::Parked || e.running) return;
  Resume(h.index);
}

void RoutineRunner::Finish(uint32_t i) {
  Entry& e = _entries[i];
  // Read before the slot is reset and put on the free list.
  uint32_t parent = e.parent;
  e.handle.destroy();
  e.handle = {};
  e.live = false;
  e.owner = nullptr;
  e.parent = UINT32_MAX;
  // Makes old handles stale: after slot 3 of generation 1 ends, handle {3, 1} no longer matches,
  // even when the slot is reused.
  ++e.generation;
  --_live;
  _free.push_back(i);
  // The parent goes on at once, on this stack, without waiting for another pass.
  if (parent != UINT32_MAX && _entries[parent].live && _entries[parent].wait == WaitKind::Child &&
      !_entries[parent].running)
    Resume(parent);
}

void RoutineRunner::StopEntry(uint32_t i) {
  Entry& e = _entries[i];
  if (!e.live) return;
  if (e.running) {  // cannot free a frame that is executing; it ends at its next wait
    e.stopRequested = true;
    return;
  }
  e.parent = UINT32_MAX;  // a stopped child does not wake its parent
  // Children started by `co_await` end with their parent.
  for (uint32_t c = 0; c < _entries.size(); ++c)
    if (_entries[c].live && _entries[c].parent == i) {
      // Cleared here because StopEntry returns early for a running child, which would otherwise
      // keep a link to a slot that may be reused.
      _entries[c].parent = UINT32_MAX;
      StopEntry(c);
    }
  Finish(i);
}

void RoutineRunner::Stop(RoutineHandle h) {
  if (IsRunning(h)) StopEntry(h.index);
}

// A routine with a stop request counts as ended here, although its slot stays live until it next
// suspends.
bool RoutineRunner::IsRunning(RoutineHandle h) const {
  return h.index < _entries.size() && _entries[h.index].live &&
         _entries[h.index].generation == h.generation && !_entries[h.index].stopRequested;
}

// An empty name matches the owner's unnamed routines.
void RoutineRunner::StopNamed(const void* owner, std::string_view name) {
  for (uint32_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].live && _entries[i].owner == owner && _entries[i].name == name) StopEntry(i);
}

void RoutineRunner::StopOwner(const void* owner) {
  for (uint32_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].live && _entries[i].owner == owner) StopEntry(i);
}

size_t RoutineRunner::CountNamed(const void* owner, std::string_view name) const {
  size_t n = 0;
  for (const Entry& e : _entries)
    if (e.live && !e.stopRequested && e.owner == owner && e.name == name) ++n;
  return n;
}

void RoutineRunner::StopAll() {
  for (uint32_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].live) StopEntry(i);
}

void RoutineRunner::ResumeWhere(WaitKind kind) {
  uint32_t pass = ++g_pass;
  int64_t frame = Time::FrameCount();
  size_t count = _entries.size();  // routines started during the pass wait for the next one
  for (uint32_t i = 0; i < count; ++i) {
    const Entry& e = _entries[i];
    // The pass test also covers recycled slots below `count`, and a parent that a child's end
    // resumed earlier in this pass: its new wait must not be met by the same pass.
    if (!e.live || e.running || e.suspendedPass == pass) continue;
    bool ready = false;
    switch (e.wait) {
      case WaitKind::NextFrame:
        ready = kind == WaitKind::NextFrame && e.suspendedFrame < frame;
        break;
      case WaitKind::ScaledSeconds:
        // The frame test holds for any duration, so a wait of 0 seconds still lasts until the next
        // frame.
        ready = kind == WaitKind::NextFrame && e.suspendedFrame < frame &&
                Time::GameTime() >= e.deadline;
        break;
      case WaitKind::RealSeconds:
        ready = kind == WaitKind::NextFrame && e.suspendedFrame < frame &&
                Time::RealTime() >= e.deadline;
        break;
      case WaitKind::EndOfFrame:
        // No frame test: a routine that began waiting earlier in this frame resumes at the end of
        // the same frame.
        ready = kind == WaitKind::EndOfFrame;
        break;
      case WaitKind::PhysicsStep:
        ready = kind == WaitKind::PhysicsStep;
        break;
      default:
        break;
    }
    // `e` must not be used after this call, since the routine may start others and make the table
    // reallocate.
    if (ready) Resume(i);
  }
}

void RoutineRunner::ResumePhysicsStep() { ResumeWhere(WaitKind::PhysicsStep); }
void RoutineRunner::ResumeFrame() { ResumeWhere(WaitKind::NextFrame); }
void RoutineRunner::ResumeEndOfFrame() { ResumeWhere(WaitKind::EndOfFrame); }

}  // namespace engine
