#include "engine/tween/tween_manager.h"

// Sections: live managers and the pool / advancing / ending and sweeping / killing by id.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/transform_math.h"
#include "engine/time/time.h"
#include "engine/tween/tween_await.h"
#include "engine/tween/tween_slot.h"

namespace engine {

namespace {

// Frame deltas are floats summed in doubles; without this slack a 0.5 s tween at 60 fps could
// miss its end by a rounding error and finish a frame late.
constexpr double END_SLACK_SECONDS = 1e-5;

std::vector<const TweenManager*>& LiveManagers() {
  static std::vector<const TweenManager*> live;
  return live;
}
uint32_t g_nextSerial = 1;

void Invoke(TweenSlot& s, const std::function<void()>& fn, uint8_t which) {
  if (!fn) return;
  uint8_t previous = s.dispatching;
  s.dispatching = which;
  fn();
  s.dispatching = previous;
}

bool TargetsAlive(const TweenRun& r) {
  return (!r.node || Object::IsAlive(r.nodeHandle)) &&
         (!(r.flags & RUN_LINKED) || Object::IsAlive(r.link));
}

// In place: a vec3 returned through a conditional is copied through the stack, which costs a
// store-forwarding stall in the hottest line of the update.
void Snap(glm::vec3& v, bool snap) {
  if (snap) v = glm::round(v);
}
float Snap(float v, bool snap) { return snap ? std::round(v) : v; }

// Exact at both ends (a + (b - a) * t is not).
float Mix(float a, float b, float t) { return a * (1.f - t) + b * t; }
glm::vec3 Mix(const glm::vec3& a, const glm::vec3& b, float t) { return a * (1.f - t) + b * t; }

glm::vec3 Xyz(const glm::vec4& v) { return glm::vec3(v); }
glm::quat ToQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
glm::vec4 FromQuat(const glm::quat& q) { return glm::vec4(q.x, q.y, q.z, q.w); }

// Shortest-way spherical interpolation that stays meaningful for t outside [0, 1] (back and
// elastic curves overshoot).
glm::quat Slerp(const glm::quat& a, glm::quat b, float t) {
  float d = glm::dot(a, b);
  if (d < 0.f) {
    b = -b;
    d = -d;
  }
  if (t <= 0.f && t >= 0.f) return a;
  if (d > 0.9995f)
    return glm::normalize(glm::quat(a.w * (1.f - t) + b.w * t, a.x * (1.f - t) + b.x * t,
                                    a.y * (1.f - t) + b.y * t, a.z * (1.f - t) + b.z * t));
  float theta = std::acos(std::min(d, 1.f));
  float sinTheta = std::sin(theta);
  float wa = std::sin((1.f - t) * theta) / sinTheta;
  float wb = std::sin(t * theta) / sinTheta;
  return glm::normalize(glm::quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb,
                                  a.z * wa + b.z * wb));
}

// Height of the hops at eased progress e: a parabola per hop, 1 at each hop's middle.
float Hop(float e, int count) {
  if (count <= 0 || e <= 0.f || e >= 1.f) return 0.f;
  float f = e * static_cast<float>(count);
  float frac = f - std::floor(f);
  return 4.f * frac * (1.f - frac);
}

// Fading swings for punches: `swings` half waves, the first away from the start by the full
// strength, the whole fading out to 0 at the end.
float PunchWave(float t, int swings, float elasticity) {
  if (t <= 0.f || t >= 1.f) return 0.f;
  float s = std::sin(std::numbers::pi_v<float> * static_cast<float>(swings) * t);
  if (s < 0.f) s *= elasticity;
  return s * (1.f - t);
}

glm::vec3 ReadPosition(const TweenRun& r) {
  return (r.flags & RUN_LOCAL) ? r.node->LocalPosition() : r.node->Position();
}
void WritePosition(const TweenRun& r, const glm::vec3& p) {
  if (r.flags & RUN_LOCAL)
    r.node->SetLocalPosition(p);
  else
    r.node->SetPosition(p);
}
void WriteRotation(const TweenRun& r, const glm::quat& q) {
  if (r.flags & RUN_LOCAL)
    r.node->SetLocalRotation(q);
  else
    r.node->SetRotation(q);
}

// Writes the value at eased progress e. Setters of generic tweens run last: they may make
// tweens, which can move the run list, so `r` is not used after them.
void Apply(TweenRun& r, TweenSlot& s, float e) {
  const bool snapping = r.flags & RUN_SNAPPING;
  switch (r.kind) {
    case TweenKind::Delay:
      break;
    case TweenKind::Move: {
      glm::vec3 p = Mix(Xyz(r.from), Xyz(r.to), e);
      Snap(p, snapping);
      WritePosition(r, p);
      break;
    }
    case TweenKind::MoveAxis: {
      glm::vec3 p = ReadPosition(r);
      p[r.axis] = Snap(Mix(r.from.x, r.to.x, e), snapping);
      WritePosition(r, p);
      break;
    }
    case TweenKind::Rotate:
    case TweenKind::LookAt:
      WriteRotation(r, Slerp(ToQuat(r.from), ToQuat(r.to), e));
      break;
    case TweenKind::Scale:
      r.node->SetLocalScale(Mix(Xyz(r.from), Xyz(r.to), e));
      break;
    case TweenKind::Jump: {
      glm::vec3 p = Mix(Xyz(r.from), Xyz(r.to), e);
      p.y += r.shape * Hop(e, r.count);
      Snap(p, snapping);
      WritePosition(r, p);
      break;
    }
    case TweenKind::PunchScale:
      r.node->SetLocalScale(Xyz(r.from) + Xyz(r.to) * PunchWave(e, r.count, r.shape));
      break;
    case TweenKind::PunchPosition:
      r.node->SetLocalPosition(Xyz(r.from) + Xyz(r.to) * PunchWave(e, r.count, r.shape));
      break;
    case TweenKind::Path: {
      glm::vec3 p = s.path.PointAt(e);
      Snap(p, snapping);
      WritePosition(r, p);
      if (s.orient) {
        float at = std::clamp(e, 0.f, 1.f);
        glm::vec3 dir(0.f);
        if (s.lookAhead > 0.f) dir = s.path.PointAt(std::min(at + s.lookAhead, 1.f)) - p;
        if (glm::length(dir) < 1e-6f) dir = s.path.TangentAt(at);
        if (glm::length(dir) > 1e-6f) WriteRotation(r, LookRotation(dir, s.up));
      }
      break;
    }
    case TweenKind::ColorProperty:
      if (s.setColor) {
        const glm::vec4 c = r.from * (1.f - e) + r.to * e;
        s.setColor(Color(c));
      }
      break;
    case TweenKind::FloatProperty:
    case TweenKind::FloatValue:
      if (s.setFloat) s.setFloat(Snap(Mix(r.from.x, r.to.x, e), snapping));
      break;
    case TweenKind::IntValue:
      if (s.setInt) {
        double v = static_cast<double>(s.fromInt) * (1.0 - e) + static_cast<double>(s.toInt) * e;
        s.setInt(static_cast<int>(std::llround(v)));
      }
      break;
  }
}

// Eased progress at time u (0..1) into play number `loop`; yoyo plays odd loops backwards.
float EaseAt(const TweenRun& r, int loop, double u) {
  float t = static_cast<float>(u);
  if (r.loopType == LoopType::Yoyo && (loop & 1)) t = 1.f - t;
  // The default curve of every tween, inline: the call is a tenth of a move's update. Same
  // formula and ends as Evaluate's.
  if (r.ease == static_cast<uint8_t>(Ease::OutQuad))
    return t > 0.f ? (t < 1.f ? t * (2.f - t) : 1.f) : 0.f;
  return Evaluate(static_cast<Ease>(r.ease), t);
}

// Where a tween rests when it has played all its loops (endless ones: the end values).
float FinalEase(const TweenRun& r) {
  int last = r.loops > 0 ? r.loops - 1 : 0;
  return EaseAt(r, last, 1.0);
}

}  // namespace

// ---- live managers and the pool ----------------------------------------------------------

TweenManager::TweenManager() : _serial(g_nextSerial++) { LiveManagers().push_back(this); }

TweenManager::~TweenManager() {
  auto& live = LiveManagers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool TweenManager::IsLive(const TweenManager* m, uint32_t serial) {
  if (!m) return false;
  for (const TweenManager* p : LiveManagers())
    if (p == m) return m->_serial == serial;
  return false;
}

TweenManager& TweenManager::Current() {
  Engine& engine = Engine::Current();
  if (TweenManager* m = engine.Get<TweenManager>()) return *m;
  return engine.AddSystem(std::make_unique<TweenManager>());
}

TweenSlot& TweenManager::SlotAt(uint32_t index) const {
  return _chunks[index / CHUNK][index % CHUNK];
}

TweenRun& TweenManager::RunOf(const TweenSlot& s) { return _runs[s.run]; }

size_t TweenManager::PoolCapacity() const { return _chunks.size() * CHUNK; }

void TweenManager::Reserve(size_t tweens) {
  while (PoolCapacity() < tweens) {
    uint32_t base = static_cast<uint32_t>(PoolCapacity());
    _chunks.push_back(std::make_unique<TweenSlot[]>(CHUNK));
    for (uint32_t i = 0; i < CHUNK; ++i) _chunks.back()[i].index = base + i;
    _free.reserve(PoolCapacity());
    // Lowest index popped first: pools fill from the front, which keeps memory walks short.
    for (uint32_t i = CHUNK; i-- > 0;) _free.push_back(base + i);
  }
  _runs.reserve(tweens);
  _retired.reserve(tweens);
}

TweenSlot* TweenManager::Resolve(const TweenHandle& h) const {
  if (h._manager != this || h._serial != _serial) return nullptr;
  if (h._index >= PoolCapacity()) return nullptr;
  TweenSlot& s = SlotAt(h._index);
  if (s.generation != h._generation) return nullptr;
  if (s.state != TweenState::Waiting && s.state != TweenState::Running) return nullptr;
  return &s;
}

TweenHandle TweenManager::Acquire(int kind, Node* node) {
  if (_free.empty()) Reserve(PoolCapacity() + CHUNK);
  uint32_t index = _free.back();
  _free.pop_back();
  TweenSlot& s = SlotAt(index);
  assert(s.state == TweenState::Free);
  // Field by field, so that the slot's vectors, strings and callbacks keep their storage.
  s.state = TweenState::Waiting;
  s.dispatching = CALLBACK_NONE;
  s.up = glm::vec3(0.f, 1.f, 0.f);
  s.fromInt = s.toInt = 0;
  s.vibrato = 10.f;
  s.lookAhead = 0.f;
  s.orient = false;
  s.pathType = PathType::CatmullRom;
  s.resolution = 10;
  s.idKind = TweenId::Kind::None;
  s.idNumber = 0;
  s.run = static_cast<uint32_t>(_runs.size());
  TweenRun& r = _runs.emplace_back();
  r.slot = index;
  r.kind = static_cast<TweenKind>(kind);
  r.ease = static_cast<uint8_t>(Ease::OutQuad);
  r.node = node;
  r.nodeHandle = node ? static_cast<const Object*>(node)->Handle() : ObjectHandle{};
  ++_liveCount;
  return TweenHandle(this, _serial, index, s.generation);
}

// ---- advancing -----------------------------------------------------------------------------

void TweenManager::Run(FrameStage stage, float) {
  if (stage == FrameStage::Tweens) Advance(Time::DeltaTime(), Time::UnscaledDeltaTime());
}

void TweenManager::Advance(float scaledDelta, float unscaledDelta) {
  assert(_depth == 0 && "tweens advanced from inside a tween callback");
  ++_depth;
  const double scaled = std::max(0.0, static_cast<double>(scaledDelta));
  const double unscaled = std::max(0.0, static_cast<double>(unscaledDelta));
  // Tweens made by callbacks during this pass land past `count` and wait for the next one.
  // Callbacks may grow the run list, so entries are reached by index, never held across them.
  const size_t count = _runs.size();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t flags = _runs[i].flags;
    if (flags & RUN_ENDED) continue;
    Step(static_cast<uint32_t>(i), (flags & RUN_UNSCALED) ? unscaled : scaled);
  }
  --_depth;
  Sweep();
  Compact();
}

// Drops the entries of ended tweens, keeping creation order, and tells moved slots where
// their entry went.
void TweenManager::Compact() {
  if (_endedRuns == 0) return;
  _endedRuns = 0;
  size_t out = 0;
  const size_t n = _runs.size();
  for (size_t i = 0; i < n; ++i) {
    if (_runs[i].flags & RUN_ENDED) continue;
    if (out != i) {
      _runs[out] = _runs[i];
      SlotAt(_runs[out].slot).run = static_cast<uint32_t>(out);
    }
    ++out;
  }
  _runs.resize(out);
}

void TweenManager::CaptureStart(TweenSlot& s) {
  TweenRun& r = RunOf(s);
  switch (r.kind) {
    case TweenKind::Delay:
    case TweenKind::FloatValue:
    case TweenKind::IntValue:
      break;
    case TweenKind::Move:
    case TweenKind::Jump:
      r.from = glm::vec4(ReadPosition(r), 0.f);
      break;
    case TweenKind::MoveAxis:
      r.from.x = ReadPosition(r)[r.axis];
      break;
    case TweenKind::Rotate:
      r.from = FromQuat((r.flags & RUN_LOCAL) ? r.node->LocalRotation() : r.node->Rotation());
      break;
    case TweenKind::LookAt: {
      const glm::quat from = r.node->Rotation();
      const glm::vec3 dir = Xyz(r.to) - r.node->Position();
      r.from = FromQuat(from);
      r.to = FromQuat(glm::length(dir) > 1e-6f ? LookRotation(dir, s.up) : from);
      break;
    }
    case TweenKind::Scale:
      r.from = glm::vec4(r.node->LocalScale(), 0.f);
      break;
    case TweenKind::PunchScale:
    case TweenKind::PunchPosition:
      r.from = glm::vec4(
          r.kind == TweenKind::PunchScale ? r.node->LocalScale() : r.node->LocalPosition(), 0.f);
      // Vibrato counts swings per second, at least two so that it goes out and comes back.
      r.count = std::max(2, static_cast<int>(std::floor(s.vibrato * r.duration + 1e-3f)));
      break;
    case TweenKind::Path:
      // Capacity for the start point was reserved when the way-points were stored.
      s.wayPoints.insert(s.wayPoints.begin(), ReadPosition(r));
      s.path.Build(s.wayPoints, s.pathType, s.resolution);
      break;
    case TweenKind::ColorProperty: {
      // Getters are user code that may make tweens: the entry is looked up again after them.
      const glm::vec4 from = s.getColor ? s.getColor().ToVec4() : r.to;
      RunOf(s).from = from;
      break;
    }
    case TweenKind::FloatProperty: {
      const float from = s.getFloat ? s.getFloat() : r.to.x;
      RunOf(s).from.x = from;
      break;
    }
  }
}

void TweenManager::Begin(TweenSlot& s) {
  s.state = TweenState::Running;
  RunOf(s).flags |= RUN_STARTED;
  CaptureStart(s);
  Invoke(s, s.onStart, CALLBACK_START);
}

void TweenManager::Step(uint32_t i, double dt) {
  TweenRun* r = &_runs[i];
  if (!TargetsAlive(*r)) {
    TweenSlot& s = SlotAt(r->slot);
    const uint32_t generation = s.generation;
    Retire(s);
    Ended(s.index, generation, 0.0);
    return;
  }
  // After each callback: the list may have moved, and the tween may have ended.
  auto ended = [&] {
    r = &_runs[i];
    return (r->flags & RUN_ENDED) != 0;
  };
  if (!(r->flags & RUN_STARTED)) {
    r->delayElapsed += dt;
    if (r->delayElapsed + END_SLACK_SECONDS < r->delay) return;
    dt = std::max(0.0, r->delayElapsed - r->delay);  // the rest of this frame plays the tween
    Begin(SlotAt(r->slot));
    if (ended()) return;
  }
  r->elapsed += dt;
  const double duration = r->duration;
  if (r->loops >= 0 && (duration <= 0.0 || r->elapsed + END_SLACK_SECONDS >= duration * r->loops)) {
    Finish(i, std::max(0.0, r->elapsed - duration * std::max(r->loops, 1)));
    return;
  }
  int loop;
  if (duration <= 0.0) {  // endless loops of nothing: one loop per update
    loop = r->loopIndex + 1;
    Apply(*r, SlotAt(r->slot), EaseAt(*r, r->loopIndex, 1.0));
  } else {
    const double progress = r->elapsed / duration;  // >= 0
    // Truncation is the floor here and much cheaper than std::floor without SSE4.1.
    constexpr double MAX_LOOP = std::numeric_limits<int>::max() - 1;
    const double plays = progress < MAX_LOOP ? static_cast<double>(static_cast<int>(progress))
                                             : std::min(std::floor(progress), MAX_LOOP);
    loop = static_cast<int>(plays);
    Apply(*r, SlotAt(r->slot), EaseAt(*r, loop, std::clamp(progress - plays, 0.0, 1.0)));
  }
  if (ended()) return;
  if (r->flags & RUN_HAS_UPDATE) {
    TweenSlot& s = SlotAt(r->slot);
    Invoke(s, s.onUpdate, CALLBACK_UPDATE);
    if (ended()) return;
  }
  while (r->loopIndex < loop) {
    ++r->loopIndex;
    if (r->flags & RUN_HAS_STEP) {
      TweenSlot& s = SlotAt(r->slot);
      Invoke(s, s.onStepComplete, CALLBACK_STEP);
      if (ended()) return;
    }
  }
}

// Natural end: the last update writes the final state, then the end callbacks.
void TweenManager::Finish(uint32_t i, double leftover) {
  TweenRun* r = &_runs[i];
  TweenSlot& s = SlotAt(r->slot);
  const uint32_t generation = s.generation;
  auto ended = [&] {
    r = &_runs[i];
    return (r->flags & RUN_ENDED) != 0;
  };
  r->elapsed = static_cast<double>(r->duration) * std::max(r->loops, 1);
  Apply(*r, s, FinalEase(*r));
  if (ended()) return;
  Invoke(s, s.onUpdate, CALLBACK_UPDATE);
  if (ended()) return;
  const int plays = std::max(r->loops, 1);
  while (r->loopIndex < plays) {
    ++r->loopIndex;
    Invoke(s, s.onStepComplete, CALLBACK_STEP);
    if (ended()) return;
  }
  Retire(s);
  Invoke(s, s.onComplete, CALLBACK_COMPLETE);
  Invoke(s, s.onKill, CALLBACK_KILL);
  Ended(s.index, generation, leftover);
}

// ---- ending and sweeping ---------------------------------------------------------------------

void TweenManager::Retire(TweenSlot& s) {
  assert(s.state == TweenState::Waiting || s.state == TweenState::Running);
  ++s.generation;
  s.state = TweenState::Retired;
  RunOf(s).flags |= RUN_ENDED;
  ++_endedRuns;
  --_liveCount;
  // The slot's callbacks may be running right now; its storage is cleared by Sweep.
  _retired.push_back(s.index);
}

void TweenManager::EndSlot(TweenSlot& s, bool complete) {
  const uint32_t generation = s.generation;
  if (!TargetsAlive(RunOf(s))) {
    Retire(s);
    Ended(s.index, generation, 0.0);
    return;
  }
  const bool started = s.state == TweenState::Running;
  Retire(s);
  // The entry stays where it is until the next compaction, which waits for _depth to be 0.
  if (complete) {
    if (!started) {
      CaptureStart(s);
      Invoke(s, s.onStart, CALLBACK_START);
    }
    TweenRun& r = RunOf(s);
    if (TargetsAlive(r)) Apply(r, s, FinalEase(r));
    Invoke(s, s.onComplete, CALLBACK_COMPLETE);
  }
  Invoke(s, s.onKill, CALLBACK_KILL);
  Ended(s.index, generation, 0.0);
}

// ---- routines waiting for tweens -------------------------------------------------------------

// After every end callback: the routines waiting for this tween resume now, in the order they
// began to wait, each carrying the time the tween ran past its end.
void TweenManager::Ended(uint32_t index, uint32_t generation, double leftover) {
  _endLeftover = leftover;
  for (size_t i = 0; i < _waiters.size();) {
    const Waiter w = _waiters[i];
    if (w.index != index || w.generation != generation) {
      ++i;
      continue;
    }
    _waiters.erase(_waiters.begin() + static_cast<std::ptrdiff_t>(i));
    RoutineRunner* runner = RoutineRunner::CurrentOrNull();
    if (!runner || !runner->IsRunning(w.routine)) continue;  // its owner is gone
    *w.leftover = static_cast<float>(leftover);
    const Carry outer = _carry;
    _carry = {w.routine, leftover, _runs.size()};
    runner->Wake(w.routine);
    _carry = outer;
    i = 0;  // the woken routine may have changed the list
  }
}

void TweenManager::Await(const TweenHandle& h, RoutineHandle routine, float* leftover) {
  _waiters.push_back({h._index, h._generation, routine, leftover});
}

double TweenManager::TakeCarry(const TweenHandle& h, RoutineHandle routine) {
  if (_carry.seconds <= 0.0 || _carry.routine.index != routine.index ||
      _carry.routine.generation != routine.generation)
    return 0.0;
  // Entries keep their places while callbacks run (compaction waits for the pass to end).
  for (size_t i = _carry.mark; i < _runs.size(); ++i)
    if (_runs[i].slot == h._index && !(_runs[i].flags & RUN_ENDED) &&
        SlotAt(_runs[i].slot).generation == h._generation) {
      const double seconds = _carry.seconds;
      _carry.seconds = 0.0;  // one tween takes it
      return seconds;
    }
  return 0.0;
}

double TweenManager::StepNow(const TweenHandle& h, double seconds) {
  TweenSlot* s = Resolve(h);
  if (!s) return 0.0;
  ++_depth;
  Step(s->run, seconds);
  --_depth;
  Sweep();
  return Resolve(h) ? -1.0 : _endLeftover;
}

bool TweenAwaiter::await_ready() {
  if (!tween.IsValid()) return true;
  RoutineRunner* runner = RoutineRunner::CurrentOrNull();
  if (!runner) return false;
  const RoutineHandle self = runner->CurrentHandle();
  TweenManager& manager = *tween._manager;
  const double carry = manager.TakeCarry(tween, self);
  if (carry <= 0.0) return false;
  const double rest = manager.StepNow(tween, carry);
  if (rest < 0.0) return false;
  // The carried time was enough for this step too: what is left goes on to the next one.
  leftover = static_cast<float>(rest);
  manager._carry.seconds = rest;
  return true;
}

bool TweenAwaiter::await_suspend(coro::coroutine_handle<>) {
  if (!tween.IsValid()) return false;  // ended while being awaited: go straight on
  tween._manager->Await(tween, RoutineRunner::Current().Park(), &leftover);
  return true;
}

void TweenManager::Sweep() {
  if (_depth != 0) return;
  ++_depth;  // clearing callbacks runs destructors of their captures, which may call back
  for (size_t i = 0; i < _retired.size(); ++i) {
    TweenSlot& s = SlotAt(_retired[i]);
    s.getColor = nullptr;
    s.setColor = nullptr;
    s.getFloat = nullptr;
    s.setFloat = nullptr;
    s.setInt = nullptr;
    s.onStart = nullptr;
    s.onUpdate = nullptr;
    s.onStepComplete = nullptr;
    s.onComplete = nullptr;
    s.onKill = nullptr;
    s.wayPoints.clear();
    s.path.Clear();
    s.idText.clear();
    s.state = TweenState::Free;
    _free.push_back(_retired[i]);
  }
  _retired.clear();
  --_depth;
}

// ---- killing by id ---------------------------------------------------------------------------

bool TweenManager::Matches(const TweenRun& r, const TweenId& id) const {
  if (r.flags & RUN_ENDED) return false;
  const TweenSlot& s = SlotAt(r.slot);
  if (s.state != TweenState::Waiting && s.state != TweenState::Running) return false;
  if (id.kind == TweenId::Kind::None || s.idKind != id.kind) return false;
  return id.kind == TweenId::Kind::Number ? s.idNumber == id.number : s.idText == id.text;
}

int TweenManager::Kill(TweenId id, bool complete) {
  int ended = 0;
  ++_depth;
  const size_t count = _runs.size();
  for (size_t i = 0; i < count; ++i) {
    if (!Matches(_runs[i], id)) continue;
    EndSlot(SlotAt(_runs[i].slot), complete);
    ++ended;
  }
  --_depth;
  Sweep();
  return ended;
}

int TweenManager::KillAll(bool complete) {
  int ended = 0;
  ++_depth;
  const size_t count = _runs.size();
  for (size_t i = 0; i < count; ++i) {
    const TweenRun& r = _runs[i];
    if (r.flags & RUN_ENDED) continue;
    const TweenSlot& s = SlotAt(r.slot);
    if (s.state != TweenState::Waiting && s.state != TweenState::Running) continue;
    EndSlot(SlotAt(r.slot), complete);
    ++ended;
  }
  --_depth;
  Sweep();
  return ended;
}

int TweenManager::CountWithId(TweenId id) const {
  int n = 0;
  for (const TweenRun& r : _runs)
    if (Matches(r, id)) ++n;
  return n;
}

}  // namespace engine
