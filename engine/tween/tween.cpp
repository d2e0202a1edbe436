#include "engine/tween/tween.h"

#include <cassert>
#include <cmath>

#include "engine/core/node.h"
#include "engine/core/transform_math.h"
#include "engine/tween/tween_manager.h"
#include "engine/tween/tween_slot.h"

namespace engine {

namespace {

// Durations come from authored data too: bad values become 0 instead of breaking the clock.
float Seconds(float s) { return s > 0.f && std::isfinite(s) ? s : 0.f; }

}  // namespace

// ---- handle --------------------------------------------------------------------------------

TweenSlot* TweenHandle::Find() const {
  // The live check comes first: the manager may be gone, and then _manager must not be touched.
  if (!TweenManager::IsLive(_manager, _serial)) return nullptr;
  return _manager->Resolve(*this);
}

bool TweenHandle::IsValid() const { return Find() != nullptr; }

bool TweenHandle::IsStarted() const {
  TweenSlot* s = Find();
  return s && s->state == TweenState::Running;
}

float TweenHandle::ElapsedSeconds() const {
  TweenSlot* s = Find();
  return s ? static_cast<float>(s->elapsed) : 0.f;
}

TweenHandle TweenHandle::SetEase(Ease ease) const {
  if (TweenSlot* s = Find()) s->ease = ease;
  return *this;
}

TweenHandle TweenHandle::SetDelay(float seconds) const {
  if (TweenSlot* s = Find(); s && s->state == TweenState::Waiting) s->delay = Seconds(seconds);
  return *this;
}

TweenHandle TweenHandle::SetLoops(int count, LoopType type) const {
  if (TweenSlot* s = Find()) {
    s->loops = count < 0 ? -1 : (count == 0 ? 1 : count);
    s->loopType = type;
  }
  return *this;
}

TweenHandle TweenHandle::SetId(TweenId id) const {
  if (TweenSlot* s = Find()) {
    s->idKind = id.kind;
    s->idNumber = id.number;
    s->idText.assign(id.text);  // reuses the slot's buffer
  }
  return *this;
}

TweenHandle TweenHandle::SetUpdate(bool unscaledTime) const {
  if (TweenSlot* s = Find()) s->unscaled = unscaledTime;
  return *this;
}

TweenHandle TweenHandle::SetSnapping(bool snap) const {
  if (TweenSlot* s = Find()) s->snapping = snap;
  return *this;
}

TweenHandle TweenHandle::SetLink(const Object& object) const {
  if (TweenSlot* s = Find()) {
    s->hasLink = true;
    s->link = object.Handle();
  }
  return *this;
}

TweenHandle TweenHandle::SetCallback(std::function<void()> TweenSlot::*member, uint8_t which,
                                     std::function<void()> fn) const {
  TweenSlot* s = Find();
  if (!s) return *this;
  // Replacing a std::function from inside itself would destroy the code that is running.
  assert(s->dispatching != which && "a tween callback replaced itself while running");
  if (s->dispatching != which) s->*member = std::move(fn);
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
  ++m._depth;
  m.EndSlot(*s, complete);
  --m._depth;
  m.Sweep();
}

// ---- makers --------------------------------------------------------------------------------

TweenSlot& Tween::Make(int kind, Node* node, float duration, TweenHandle& out) {
  TweenManager& m = TweenManager::Current();
  out = m.Acquire(kind, node);
  TweenSlot& s = m.SlotAt(out._index);
  s.duration = Seconds(duration);
  return s;
}

namespace {
int K(TweenKind k) { return static_cast<int>(k); }
}  // namespace

TweenHandle Tween::Move(Node& node, const glm::vec3& target, float duration) {
  TweenHandle h;
  Make(K(TweenKind::Move), &node, duration, h).to = target;
  return h;
}

TweenHandle Tween::MoveLocal(Node& node, const glm::vec3& target, float duration) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::Move), &node, duration, h);
  s.to = target;
  s.local = true;
  return h;
}

TweenHandle Tween::MoveAxis(Node& node, int axis, float target, float duration) {
  assert(axis >= 0 && axis < 3);
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::MoveAxis), &node, duration, h);
  s.axis = static_cast<uint8_t>(axis < 0 ? 0 : (axis > 2 ? 2 : axis));
  s.to.x = target;
  return h;
}

TweenHandle Tween::MoveLocalAxis(Node& node, int axis, float target, float duration) {
  TweenHandle h = MoveAxis(node, axis, target, duration);
  TweenManager::Current().SlotAt(h._index).local = true;
  return h;
}

TweenHandle Tween::Rotate(Node& node, const glm::vec3& eulerDegrees, float duration) {
  TweenHandle h;
  Make(K(TweenKind::Rotate), &node, duration, h).toRotation = QuatFromEuler(eulerDegrees);
  return h;
}

TweenHandle Tween::RotateLocal(Node& node, const glm::vec3& eulerDegrees, float duration) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::Rotate), &node, duration, h);
  s.toRotation = QuatFromEuler(eulerDegrees);
  s.local = true;
  return h;
}

TweenHandle Tween::LookAt(Node& node, const glm::vec3& worldPoint, float duration,
                          const glm::vec3& up) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::LookAt), &node, duration, h);
  s.to = worldPoint;
  s.up = up;
  return h;
}

TweenHandle Tween::Scale(Node& node, const glm::vec3& target, float duration) {
  TweenHandle h;
  Make(K(TweenKind::Scale), &node, duration, h).to = target;
  return h;
}

TweenHandle Tween::Scale(Node& node, float uniform, float duration) {
  return Scale(node, glm::vec3(uniform), duration);
}

TweenHandle Tween::Jump(Node& node, const glm::vec3& target, float height, int count,
                        float duration, bool snapping) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::Jump), &node, duration, h);
  s.to = target;
  s.height = std::isfinite(height) ? height : 0.f;
  s.count = count < 0 ? 0 : count;
  s.snapping = snapping;
  return h;
}

TweenHandle Tween::JumpLocal(Node& node, const glm::vec3& target, float height, int count,
                             float duration, bool snapping) {
  TweenHandle h = Jump(node, target, height, count, duration, snapping);
  TweenManager::Current().SlotAt(h._index).local = true;
  return h;
}

TweenHandle Tween::PunchScale(Node& node, const glm::vec3& strength, float duration, int vibrato,
                              float elasticity) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::PunchScale), &node, duration, h);
  s.to = strength;
  s.vibrato = static_cast<float>(vibrato < 0 ? 0 : vibrato);
  s.elasticity = elasticity > 0.f ? (elasticity < 1.f ? elasticity : 1.f) : 0.f;
  return h;
}

TweenHandle Tween::PunchPosition(Node& node, const glm::vec3& strength, float duration, int vibrato,
                                 float elasticity) {
  TweenHandle h = PunchScale(node, strength, duration, vibrato, elasticity);
  TweenManager::Current().SlotAt(h._index).kind = TweenKind::PunchPosition;
  return h;
}

TweenHandle Tween::Path(Node& node, std::span<const glm::vec3> wayPoints, float duration,
                        const PathOptions& options) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::Path), &node, duration, h);
  s.wayPoints.reserve(wayPoints.size() + 1);  // room for the start point, added when it starts
  s.wayPoints.assign(wayPoints.begin(), wayPoints.end());
  s.pathType = options.type;
  s.resolution = options.resolution;
  s.orient = options.orientToPath;
  s.lookAhead = options.lookAhead > 0.f ? options.lookAhead : 0.f;
  s.up = options.up;
  s.local = options.local;
  return h;
}

TweenHandle Tween::ToColor(std::function<Color()> getter, std::function<void(const Color&)> setter,
                           const Color& target, float duration) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::ColorProperty), nullptr, duration, h);
  s.getColor = std::move(getter);
  s.setColor = std::move(setter);
  s.toColor = target;
  return h;
}

TweenHandle Tween::To(std::function<float()> getter, std::function<void(float)> setter,
                      float target, float duration) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::FloatProperty), nullptr, duration, h);
  s.getFloat = std::move(getter);
  s.setFloat = std::move(setter);
  s.to.x = target;
  return h;
}

TweenHandle Tween::Float(float from, float to, float duration, std::function<void(float)> onStep) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::FloatValue), nullptr, duration, h);
  s.from.x = from;
  s.to.x = to;
  s.setFloat = std::move(onStep);
  return h;
}

TweenHandle Tween::Int(int from, int to, float duration, std::function<void(int)> onStep) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::IntValue), nullptr, duration, h);
  s.fromInt = from;
  s.toInt = to;
  s.setInt = std::move(onStep);
  return h;
}

TweenHandle Tween::DelayedCall(float delay, std::function<void()> fn) {
  TweenHandle h;
  TweenSlot& s = Make(K(TweenKind::Delay), nullptr, 0.f, h);
  s.delay = Seconds(delay);
  s.onComplete = std::move(fn);
  return h;
}

}  // namespace engine
