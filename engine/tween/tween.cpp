/*
 * Creates tweens and lets callers adjust or end them through weak handles. The Tween makers get a
 * slot from the current TweenManager, then record targets and flags in its TweenRun entry and
 * callbacks, way-points and other extras in the TweenSlot itself; advancing the values is left to
 * the manager. The handle setters first call Find, which gives null once the tween or its manager
 * is gone, so a chain on an ended tween changes nothing and still returns the handle.
 */
#include "engine/tween/tween.h"

#include <cassert>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/node.h"
#include "engine/core/transform_math.h"
#include "engine/tween/tween_manager.h"
#include "engine/tween/tween_slot.h"

namespace engine {

namespace {

// Durations come from authored data too: bad values become 0 instead of breaking the clock.
float Seconds(float s) { return s > 0.f && std::isfinite(s) ? s : 0.f; }

// The operators promote to int and ~flag sets the high bits, which the cast drops again.
void SetFlag(TweenRun& r, uint8_t flag, bool on) {
  r.flags = static_cast<uint8_t>(on ? (r.flags | flag) : (r.flags & ~flag));
}

}  // namespace

// ---- handle --------------------------------------------------------------------------------

TweenSlot* TweenHandle::Find() const {
  // The live check comes first: the manager may be gone, and then _manager must not be touched.
  if (!TweenManager::IsLive(_manager, _serial)) return nullptr;
  return _manager->Resolve(*this);
}

bool TweenHandle::IsValid() const { return Find() != nullptr; }

// False both while the delay runs and after the tween has ended; IsValid tells the two apart.
bool TweenHandle::IsStarted() const {
  TweenSlot* s = Find();
  return s && s->state == TweenState::Running;
}

// An ended tween reads 0, not the time it reached.
float TweenHandle::ElapsedSeconds() const {
  TweenSlot* s = Find();
  return s ? static_cast<float>(_manager->RunOf(*s).elapsed) : 0.f;
}

TweenHandle TweenHandle::SetEase(Ease ease) const {
  if (TweenSlot* s = Find()) _manager->RunOf(*s).ease = static_cast<uint8_t>(ease);
  return *this;
}

TweenHandle TweenHandle::SetDelay(float seconds) const {
  if (TweenSlot* s = Find(); s && s->state == TweenState::Waiting)
    _manager->RunOf(*s).delay = Seconds(seconds);
  return *this;
}

TweenHandle TweenHandle::SetLoops(int count, LoopType type) const {
  if (TweenSlot* s = Find()) {
    TweenRun& r = _manager->RunOf(*s);
    // Any negative count is stored as -1 and zero plays once: -5 becomes -1, 0 becomes 1, 3 stays
    // 3.
    r.loops = count < 0 ? -1 : (count == 0 ? 1 : count);
    r.loopType = type;
  }
  return *this;
}

TweenHandle TweenHandle::SetId(TweenId id) const {
  if (TweenSlot* s = Find()) {
    // All three fields are overwritten, so nothing of an earlier id is left behind. The text is
    // copied, so the view only has to live through this call.
    s->idKind = id.kind;
    s->idNumber = id.number;
    s->idText.assign(id.text);  // reuses the slot's buffer
  }
  return *this;
}

TweenHandle TweenHandle::SetUpdate(bool unscaledTime) const {
  if (TweenSlot* s = Find()) SetFlag(_manager->RunOf(*s), RUN_UNSCALED, unscaledTime);
  return *this;
}

TweenHandle TweenHandle::SetSnapping(bool snap) const {
  if (TweenSlot* s = Find()) SetFlag(_manager->RunOf(*s), RUN_SNAPPING, snap);
  return *this;
}

TweenHandle TweenHandle::SetLink(const Object& object) const {
  if (TweenSlot* s = Find()) {
    TweenRun& r = _manager->RunOf(*s);
    // A tween has one link: a second call replaces the first, and this setter offers no way to
    // remove it.
    r.flags |= RUN_LINKED;
    r.link = object.Handle();
  }
  return *this;
}

// Shared by the On... setters. The member pointer and which must name the same callback, since
// which alone is compared with the one now running.
TweenHandle TweenHandle::SetCallback(std::function<void()> TweenSlot::*member, uint8_t which,
                                     std::function<void()> fn) const {
  TweenSlot* s = Find();
  if (!s) return *this;
  // Replacing a std::function from inside itself would destroy the code that is running.
  assert(s->dispatching != which && "a tween callback replaced itself while running");
  // With asserts compiled out, the call is dropped and the running callback stays. A callback may
  // still replace a different one of the same tween.
  if (s->dispatching == which) return *this;
  // An empty function is accepted and removes the callback; for update and step the matching flag
  // is then cleared below.
  s->*member = std::move(fn);
  // The update pass looks at these two without reaching into the slot.
  if (which == CALLBACK_UPDATE) SetFlag(_manager->RunOf(*s), RUN_HAS_UPDATE, bool(s->*member));
  if (which == CALLBACK_STEP) SetFlag(_manager->RunOf(*s), RUN_HAS_STEP, bool(s->*member));
  return *this;
}

TweenHandle TweenHandle::OnStart(std::function<void()> fn) const {
  return SetCallback(&TweenSlot::onStart, CALLBACK_START, std::move(fn));
}
TweenHandle TweenHandle::OnUpdate(std::function<void()> fn) const {
  return SetCallback(&TweenSlot::onUpdate, CALLBACK_UPDATE, std::move(fn));
}
TweenHandle TweenHandle::OnStepComplete(std::function<void()> fn) const {
  return SetCallback(&TweenSlot::onStepComplete, CALLBACK_STEP, std::move(fn));
}
TweenHandle TweenHandle::OnComplete(std::function<void()> fn) const {
  return SetCallback(&TweenSlot::onComplete, CALLBACK_COMPLETE, std::move(fn));
}
TweenHandle TweenHandle::OnKill(std::function<void()> fn) const {
  return SetCallback(&TweenSlot::onKill, CALLBACK_KILL, std::move(fn));
}

void TweenHandle::Kill(bool complete) const {
  TweenSlot* s = Find();
  if (!s) return;
  TweenManager& m = *_manager;
  // EndSlot can run callbacks that kill other tweens. The raised depth lets the manager tell such
  // nested calls apart: an inner Kill takes it from 1 to 2 and back to 1, so its Sweep still sees
  // a depth above zero, and an outermost Kill sweeps at zero.
  ++m._depth;
  m.EndSlot(*s, complete);
  --m._depth;
  m.Sweep();
}

// ---- makers --------------------------------------------------------------------------------

TweenRun& Tween::Make(int kind, Node* node, float duration, TweenHandle& out) {
  TweenManager& m = TweenManager::Current();
  out = m.Acquire(kind, node);
  // The handle's index leads to the slot, and the slot to its run entry, which the maker then
  // fills in.
  TweenRun& r = m.RunOf(m.SlotAt(out._index));
  r.duration = Seconds(duration);
  return r;
}

// Looks in the current manager, so the entry must belong to that one.
TweenSlot& Tween::SlotOf(const TweenRun& r) { return TweenManager::Current().SlotAt(r.slot); }

namespace {
int K(TweenKind k) { return static_cast<int>(k); }
glm::vec4 Point(const glm::vec3& v) { return glm::vec4(v, 0.f); }
// Stored in x, y, z, w order, while glm::quat's usual constructor takes w first; code that reads
// it back must allow for that.
glm::vec4 Rotation(const glm::quat& q) { return glm::vec4(q.x, q.y, q.z, q.w); }
}  // namespace

TweenHandle Tween::Move(Node& node, const glm::vec3& target, float duration) {
  TweenHandle h;
  // Only the end value is recorded; the start is read from the node when the tween starts.
  Make(K(TweenKind::Move), &node, duration, h).to = Point(target);
  return h;
}

TweenHandle Tween::MoveLocal(Node& node, const glm::vec3& target, float duration) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::Move), &node, duration, h);
  r.to = Point(target);
  r.flags |= RUN_LOCAL;
  return h;
}

TweenHandle Tween::MoveAxis(Node& node, int axis, float target, float duration) {
  assert(axis >= 0 && axis < 3);
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::MoveAxis), &node, duration, h);
  // The assert catches a bad axis in debug builds; the clamp keeps it in range without asserts, so
  // -1 becomes 0 and 5 becomes 2.
  r.axis = static_cast<uint8_t>(axis < 0 ? 0 : (axis > 2 ? 2 : axis));
  // The target sits in x whatever the axis: moving y to 4 stores axis 1 and to.x 4.
  r.to.x = target;
  return h;
}

TweenHandle Tween::MoveLocalAxis(Node& node, int axis, float target, float duration) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::MoveAxis), &node, duration, h);
  r.axis = static_cast<uint8_t>(axis < 0 ? 0 : (axis > 2 ? 2 : axis));
  r.to.x = target;
  r.flags |= RUN_LOCAL;
  return h;
}

TweenHandle Tween::Rotate(Node& node, const glm::vec3& eulerDegrees, float duration) {
  TweenHandle h;
  // Only the final orientation is kept, so whole turns are lost: 370 degrees about one axis ends
  // like 10.
  Make(K(TweenKind::Rotate), &node, duration, h).to = Rotation(QuatFromEuler(eulerDegrees));
  return h;
}

TweenHandle Tween::RotateLocal(Node& node, const glm::vec3& eulerDegrees, float duration) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::Rotate), &node, duration, h);
  r.to = Rotation(QuatFromEuler(eulerDegrees));
  r.flags |= RUN_LOCAL;
  return h;
}

TweenHandle Tween::LookAt(Node& node, const glm::vec3& worldPoint, float duration,
                          const glm::vec3& up) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::LookAt), &node, duration, h);
  r.to = Point(worldPoint);  // becomes the end rotation when the tween starts
  SlotOf(r).up = up;
  return h;
}

TweenHandle Tween::Scale(Node& node, const glm::vec3& target, float duration) {
  TweenHandle h;
  Make(K(TweenKind::Scale), &node, duration, h).to = Point(target);
  return h;
}

TweenHandle Tween::Scale(Node& node, float uniform, float duration) {
  return Scale(node, glm::vec3(uniform), duration);
}

TweenHandle Tween::Jump(Node& node, const glm::vec3& target, float height, int count,
                        float duration, bool snapping) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::Jump), &node, duration, h);
  r.to = Point(target);
  // Only NaN and infinite heights are replaced; a negative height is kept.
  r.shape = std::isfinite(height) ? height : 0.f;
  r.count = count < 0 ? 0 : count;
  if (snapping) r.flags |= RUN_SNAPPING;
  return h;
}

TweenHandle Tween::JumpLocal(Node& node, const glm::vec3& target, float height, int count,
                             float duration, bool snapping) {
  TweenHandle h = Jump(node, target, height, count, duration, snapping);
  TweenManager& m = TweenManager::Current();
  // The flag can be added after Jump returns because start values are not read until the tween
  // starts.
  m.RunOf(m.SlotAt(h._index)).flags |= RUN_LOCAL;
  return h;
}

namespace {
void SetPunch(TweenRun& r, TweenSlot& s, const glm::vec3& strength, int vibrato, float elasticity) {
  // For a punch, to holds the strength of the shake, not a value to end on.
  r.to = Point(strength);
  // Held to 0..1: 1.5 becomes 1 and -0.2 becomes 0. NaN fails the first test and becomes 0 too.
  r.shape = elasticity > 0.f ? (elasticity < 1.f ? elasticity : 1.f) : 0.f;
  s.vibrato = static_cast<float>(vibrato < 0 ? 0 : vibrato);
}
}  // namespace

TweenHandle Tween::PunchScale(Node& node, const glm::vec3& strength, float duration, int vibrato,
                              float elasticity) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::PunchScale), &node, duration, h);
  SetPunch(r, SlotOf(r), strength, vibrato, elasticity);
  return h;
}

TweenHandle Tween::PunchPosition(Node& node, const glm::vec3& strength, float duration, int vibrato,
                                 float elasticity) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::PunchPosition), &node, duration, h);
  SetPunch(r, SlotOf(r), strength, vibrato, elasticity);
  return h;
}

TweenHandle Tween::Path(Node& node, std::span<const glm::vec3> wayPoints, float duration,
                        const PathOptions& options) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::Path), &node, duration, h);
  if (options.local) r.flags |= RUN_LOCAL;
  TweenSlot& s = SlotOf(r);
  s.wayPoints.reserve(wayPoints.size() + 1);  // room for the start point, added when it starts
  // Copies the points, so the caller's span need not outlive this call. Three way-points use three
  // of the four places reserved, and adding the start point then needs no new allocation.
  s.wayPoints.assign(wayPoints.begin(), wayPoints.end());
  s.pathType = options.type;
  s.resolution = options.resolution;
  s.orient = options.orientToPath;
  // Negative and NaN values become 0, which means looking along the tangent.
  s.lookAhead = options.lookAhead > 0.f ? options.lookAhead : 0.f;
  s.up = options.up;
  return h;
}

TweenHandle Tween::ToColor(std::function<Color()> getter, std::function<void(const Color&)> setter,
                           const Color& target, float duration) {
  TweenHandle h;
  // With no node behind it, the tween does not stop by itself when an object used by the getter or
  // setter is destroyed; SetLink ties the two together.
  TweenRun& r = Make(K(TweenKind::ColorProperty), nullptr, duration, h);
  r.to = target.ToVec4();
  TweenSlot& s = SlotOf(r);
  s.getColor = std::move(getter);
  s.setColor = std::move(setter);
  return h;
}

TweenHandle Tween::To(std::function<float()> getter, std::function<void(float)> setter,
                      float target, float duration) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::FloatProperty), nullptr, duration, h);
  r.to.x = target;
  TweenSlot& s = SlotOf(r);
  s.getFloat = std::move(getter);
  s.setFloat = std::move(setter);
  return h;
}

TweenHandle Tween::Float(float from, float to, float duration, std::function<void(float)> onStep) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::FloatValue), nullptr, duration, h);
  // The start is given by the caller, so it is stored now and no getter is set.
  r.from.x = from;
  r.to.x = to;
  SlotOf(r).setFloat = std::move(onStep);
  return h;
}

TweenHandle Tween::Int(int from, int to, float duration, std::function<void(int)> onStep) {
  TweenHandle h;
  TweenRun& r = Make(K(TweenKind::IntValue), nullptr, duration, h);
  TweenSlot& s = SlotOf(r);
  // Kept as integers because a float holds every whole number only up to 16777216; 16777217 would
  // already be changed.
  s.fromInt = from;
  s.toInt = to;
  s.setInt = std::move(onStep);
  return h;
}

TweenHandle Tween::DelayedCall(float delay, std::function<void()> fn) {
  TweenHandle h;
  // With duration 0 the tween completes on its first update after the delay.
  TweenRun& r = Make(K(TweenKind::Delay), nullptr, 0.f, h);
  r.delay = Seconds(delay);
  // Because fn is stored as the completion callback, a later OnComplete on the returned handle
  // replaces it. Kill with completion runs it early, and Kill without completion means it never
  // runs.
  SlotOf(r).onComplete = std::move(fn);
  return h;
}

}  // namespace engine
