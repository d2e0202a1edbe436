#include "engine/tween/tween_manager.h"

// Sections: live managers and the pool / advancing / ending and sweeping / killing by id.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <glm/geometric.hpp>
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

bool TargetsAlive(const TweenSlot& s) {
  return (!s.node || Object::IsAlive(s.nodeHandle)) && (!s.hasLink || Object::IsAlive(s.link));
}

glm::vec3 Snap(const glm::vec3& v, bool snap) { return snap ? glm::round(v) : v; }
float Snap(float v, bool snap) { return snap ? std::round(v) : v; }

// Exact at both ends (a + (b - a) * t is not).
float Mix(float a, float b, float t) { return a * (1.f - t) + b * t; }
glm::vec3 Mix(const glm::vec3& a, const glm::vec3& b, float t) { return a * (1.f - t) + b * t; }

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

glm::vec3 ReadPosition(const TweenSlot& s) {
  return s.local ? s.node->LocalPosition() : s.node->Position();
}
void WritePosition(TweenSlot& s, const glm::vec3& p) {
  if (s.local)
    s.node->SetLocalPosition(p);
  else
    s.node->SetPosition(p);
}
void WriteRotation(TweenSlot& s, const glm::quat& q) {
  if (s.local)
    s.node->SetLocalRotation(q);
  else
    s.node->SetRotation(q);
}

void CaptureStart(TweenSlot& s) {
  switch (s.kind) {
    case TweenKind::Delay:
    case TweenKind::FloatValue:
    case TweenKind::IntValue:
      break;
    case TweenKind::Move:
    case TweenKind::Jump:
      s.from = ReadPosition(s);
      break;
    case TweenKind::MoveAxis:
      s.from.x = ReadPosition(s)[s.axis];
      break;
    case TweenKind::Rotate:
      s.fromRotation = s.local ? s.node->LocalRotation() : s.node->Rotation();
      break;
    case TweenKind::LookAt: {
      s.fromRotation = s.node->Rotation();
      glm::vec3 dir = s.to - s.node->Position();
      s.toRotation = glm::length(dir) > 1e-6f ? LookRotation(dir, s.up) : s.fromRotation;
      break;
    }
    case TweenKind::Scale:
      s.from = s.node->LocalScale();
      break;
    case TweenKind::PunchScale:
    case TweenKind::PunchPosition:
      s.from = s.kind == TweenKind::PunchScale ? s.node->LocalScale() : s.node->LocalPosition();
      // Vibrato counts swings per second, at least two so that it goes out and comes back.
      s.count = std::max(2, static_cast<int>(std::floor(s.vibrato * s.duration + 1e-3f)));
      break;
    case TweenKind::Path:
      // Capacity for the start point was reserved when the way-points were stored.
      s.wayPoints.insert(s.wayPoints.begin(), ReadPosition(s));
      s.path.Build(s.wayPoints, s.pathType, s.resolution);
      break;
    case TweenKind::ColorProperty:
      s.fromColor = s.getColor ? s.getColor() : s.toColor;
      break;
    case TweenKind::FloatProperty:
      s.from.x = s.getFloat ? s.getFloat() : s.to.x;
      break;
  }
}

void Apply(TweenSlot& s, float e) {
  switch (s.kind) {
    case TweenKind::Delay:
      break;
    case TweenKind::Move:
      WritePosition(s, Snap(Mix(s.from, s.to, e), s.snapping));
      break;
    case TweenKind::MoveAxis: {
      glm::vec3 p = ReadPosition(s);
      p[s.axis] = Snap(Mix(s.from.x, s.to.x, e), s.snapping);
      WritePosition(s, p);
      break;
    }
    case TweenKind::Rotate:
    case TweenKind::LookAt:
      WriteRotation(s, Slerp(s.fromRotation, s.toRotation, e));
      break;
    case TweenKind::Scale:
      s.node->SetLocalScale(Mix(s.from, s.to, e));
      break;
    case TweenKind::Jump: {
      glm::vec3 p = Mix(s.from, s.to, e);
      p.y += s.height * Hop(e, s.count);
      WritePosition(s, Snap(p, s.snapping));
      break;
    }
    case TweenKind::PunchScale:
      s.node->SetLocalScale(s.from + s.to * PunchWave(e, s.count, s.elasticity));
      break;
    case TweenKind::PunchPosition:
      s.node->SetLocalPosition(s.from + s.to * PunchWave(e, s.count, s.elasticity));
      break;
    case TweenKind::Path: {
      glm::vec3 p = s.path.PointAt(e);
      WritePosition(s, Snap(p, s.snapping));
      if (s.orient) {
        float at = std::clamp(e, 0.f, 1.f);
        glm::vec3 dir(0.f);
        if (s.lookAhead > 0.f) dir = s.path.PointAt(std::min(at + s.lookAhead, 1.f)) - p;
        if (glm::length(dir) < 1e-6f) dir = s.path.TangentAt(at);
        if (glm::length(dir) > 1e-6f) WriteRotation(s, LookRotation(dir, s.up));
      }
      break;
    }
    case TweenKind::ColorProperty:
      if (s.setColor)
        s.setColor(Color(Mix(s.fromColor.r, s.toColor.r, e), Mix(s.fromColor.g, s.toColor.g, e),
                         Mix(s.fromColor.b, s.toColor.b, e), Mix(s.fromColor.a, s.toColor.a, e)));
      break;
    case TweenKind::FloatProperty:
    case TweenKind::FloatValue:
      if (s.setFloat) s.setFloat(Snap(Mix(s.from.x, s.to.x, e), s.snapping));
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
float EaseAt(const TweenSlot& s, int loop, double u) {
  float t = static_cast<float>(u);
  if (s.loopType == LoopType::Yoyo && (loop & 1)) t = 1.f - t;
  return Evaluate(s.ease, t);
}

// Where a tween rests when it has played all its loops (endless ones: the end values).
float FinalEase(const TweenSlot& s) {
  int last = s.loops > 0 ? s.loops - 1 : 0;
  return EaseAt(s, last, 1.0);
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
  _active.reserve(tweens);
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
  s.kind = static_cast<TweenKind>(kind);
  s.local = s.unscaled = s.snapping = s.hasLink = false;
  s.axis = 0;
  s.dispatching = CALLBACK_NONE;
  s.ease = Ease::OutQuad;
  s.loopType = LoopType::Restart;
  s.loops = 1;
  s.loopIndex = 0;
  s.duration = s.delay = 0.f;
  s.delayElapsed = s.elapsed = 0.0;
  s.node = node;
  s.nodeHandle = node ? static_cast<const Object*>(node)->Handle() : ObjectHandle{};
  s.link = ObjectHandle{};
  s.from = s.to = glm::vec3(0.f);
  s.fromRotation = s.toRotation = glm::quat(1.f, 0.f, 0.f, 0.f);
  s.up = glm::vec3(0.f, 1.f, 0.f);
  s.height = 0.f;
  s.count = 1;
  s.elasticity = 1.f;
  s.lookAhead = 0.f;
  s.orient = false;
  s.pathType = PathType::CatmullRom;
  s.resolution = 10;
  s.idKind = TweenId::Kind::None;
  s.idNumber = 0;
  _active.push_back({index, s.generation});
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
  // Tweens made by callbacks during this pass land past `count` and wait for the next one.
  const size_t count = _active.size();
  for (size_t i = 0; i < count; ++i) {
    Entry e = _active[i];
    TweenSlot& s = SlotAt(e.index);
    if (s.generation != e.generation) continue;
    Step(s, std::max(0.0, static_cast<double>(s.unscaled ? unscaledDelta : scaledDelta)));
  }
  --_depth;
  Sweep();
  // Drop the entries of ended tweens; order of the rest (creation order) is kept.
  size_t out = 0;
  for (const Entry& e : _active)
    if (SlotAt(e.index).generation == e.generation) _active[out++] = e;
  _active.resize(out);
}

void TweenManager::Begin(TweenSlot& s) {
  s.state = TweenState::Running;
  CaptureStart(s);
  Invoke(s, s.onStart, CALLBACK_START);
}

void TweenManager::Step(TweenSlot& s, double dt) {
  const uint32_t generation = s.generation;
  auto alive = [&] { return s.generation == generation; };
  if (!TargetsAlive(s)) {
    Retire(s);
    Ended(s.index, generation, 0.0);
    return;
  }
  if (s.state == TweenState::Waiting) {
    s.delayElapsed += dt;
    if (s.delayElapsed + END_SLACK_SECONDS < s.delay) return;
    dt = std::max(0.0, s.delayElapsed - s.delay);  // the rest of this frame plays the tween
    Begin(s);
    if (!alive()) return;
  }
  s.elapsed += dt;
  const double duration = s.duration;
  if (s.loops >= 0 && (duration <= 0.0 || s.elapsed + END_SLACK_SECONDS >= duration * s.loops)) {
    Finish(s, std::max(0.0, s.elapsed - duration * std::max(s.loops, 1)));
    return;
  }
  int loop;
  double u;
  if (duration <= 0.0) {  // endless loops of nothing: one loop per update
    loop = s.loopIndex + 1;
    u = 0.0;
    Apply(s, EaseAt(s, s.loopIndex, 1.0));
  } else {
    double plays = std::floor(s.elapsed / duration);
    loop =
        static_cast<int>(std::min(plays, static_cast<double>(std::numeric_limits<int>::max() - 1)));
    u = std::clamp(s.elapsed / duration - plays, 0.0, 1.0);
    Apply(s, EaseAt(s, loop, u));
  }
  if (!alive()) return;
  Invoke(s, s.onUpdate, CALLBACK_UPDATE);
  while (alive() && s.loopIndex < loop) {
    ++s.loopIndex;
    Invoke(s, s.onStepComplete, CALLBACK_STEP);
  }
}

// Natural end: the last update writes the final state, then the end callbacks.
void TweenManager::Finish(TweenSlot& s, double leftover) {
  const uint32_t generation = s.generation;
  auto alive = [&] { return s.generation == generation; };
  s.elapsed = static_cast<double>(s.duration) * std::max(s.loops, 1);
  Apply(s, FinalEase(s));
  if (!alive()) return;
  Invoke(s, s.onUpdate, CALLBACK_UPDATE);
  const int plays = std::max(s.loops, 1);
  while (alive() && s.loopIndex < plays) {
    ++s.loopIndex;
    Invoke(s, s.onStepComplete, CALLBACK_STEP);
  }
  if (!alive()) return;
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
  --_liveCount;
  // The slot's callbacks may be running right now; its storage is cleared by Sweep.
  _retired.push_back(s.index);
}

void TweenManager::EndSlot(TweenSlot& s, bool complete) {
  const uint32_t generation = s.generation;
  if (!TargetsAlive(s)) {
    Retire(s);
    Ended(s.index, generation, 0.0);
    return;
  }
  const bool started = s.state == TweenState::Running;
  Retire(s);
  if (complete) {
    if (!started) {
      CaptureStart(s);
      Invoke(s, s.onStart, CALLBACK_START);
    }
    if (TargetsAlive(s)) Apply(s, FinalEase(s));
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
    _carry = {w.routine, leftover, _active.size()};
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
  for (size_t i = _carry.mark; i < _active.size(); ++i)
    if (_active[i].index == h._index && _active[i].generation == h._generation) {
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
  Step(*s, seconds);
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
    s.node = nullptr;
    s.state = TweenState::Free;
    _free.push_back(_retired[i]);
  }
  _retired.clear();
  --_depth;
}

// ---- killing by id ---------------------------------------------------------------------------

bool TweenManager::Matches(const TweenSlot& s, const TweenId& id) const {
  if (s.state != TweenState::Waiting && s.state != TweenState::Running) return false;
  if (id.kind == TweenId::Kind::None || s.idKind != id.kind) return false;
  return id.kind == TweenId::Kind::Number ? s.idNumber == id.number : s.idText == id.text;
}

int TweenManager::Kill(TweenId id, bool complete) {
  int ended = 0;
  ++_depth;
  const size_t count = _active.size();
  for (size_t i = 0; i < count; ++i) {
    Entry e = _active[i];
    TweenSlot& s = SlotAt(e.index);
    if (s.generation != e.generation || !Matches(s, id)) continue;
    EndSlot(s, complete);
    ++ended;
  }
  --_depth;
  Sweep();
  return ended;
}

int TweenManager::KillAll(bool complete) {
  int ended = 0;
  ++_depth;
  const size_t count = _active.size();
  for (size_t i = 0; i < count; ++i) {
    Entry e = _active[i];
    TweenSlot& s = SlotAt(e.index);
    if (s.generation != e.generation) continue;
    if (s.state != TweenState::Waiting && s.state != TweenState::Running) continue;
    EndSlot(s, complete);
    ++ended;
  }
  --_depth;
  Sweep();
  return ended;
}

int TweenManager::CountWithId(TweenId id) const {
  int n = 0;
  for (const Entry& e : _active) {
    const TweenSlot& s = SlotAt(e.index);
    if (s.generation == e.generation && Matches(s, id)) ++n;
  }
  return n;
}

}  // namespace engine
