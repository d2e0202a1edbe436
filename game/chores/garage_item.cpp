#include "game/chores/garage_item.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/core/random.h"

namespace Halvex::Garage {

namespace {

// Uniform over all rotations (Shoemake's method from three uniform numbers).
glm::quat RandomRotation() {
  engine::Random& random = engine::Random::Global();
  const float u1 = random.Value(), u2 = random.Value(), u3 = random.Value();
  const float a = std::sqrt(1.f - u1), b = std::sqrt(u1);
  const float t2 = glm::two_pi<float>() * u2, t3 = glm::two_pi<float>() * u3;
  return glm::normalize(
      glm::quat(b * std::cos(t3), a * std::sin(t2), a * std::cos(t2), b * std::sin(t3)));
}

}  // namespace

void Item::Awake() {
  engine::Node& node = GetNode();
  _rb = engine::Ref<engine::Rigidbody>(node.GetComponent<engine::Rigidbody>());
  _collider = engine::Ref<engine::Collider>(node.GetComponent<engine::Collider>());
  _initRot = node.Rotation();
  _initPos = node.Position();
}

void Item::Spawn() {
  engine::Node& node = GetNode();
  node.SetRotation(RandomRotation());
  node.SetPosition(_initPos);
  _isStored = false;
  OutOfBox = false;
  if (auto* c = _collider.Get()) c->SetIsTrigger(false);
  if (auto* rb = _rb.Get()) rb->SetIsKinematic(false);
}

void Item::EnablePhysics(bool enable) {
  if (auto* rb = _rb.Get()) rb->SetIsKinematic(!enable);
}

void Item::Grab() {
  GetNode().SetRotation(_initRot);
  if (auto* rb = _rb.Get()) rb->SetIsKinematic(true);
  if (auto* c = _collider.Get()) c->SetIsTrigger(false);
}

void Item::Drop() {
  if (OutOfBox) {
    Reset();
    return;
  }
  if (auto* rb = _rb.Get()) rb->SetIsKinematic(false);
  _isStored = false;
}

void Item::Store() {
  if (auto* rb = _rb.Get()) rb->SetIsKinematic(true);
  _isStored = true;
  IsGrabbed = false;
  if (auto* c = _collider.Get()) c->SetIsTrigger(true);
}

void Item::Reset() {
  if (auto* rb = _rb.Get()) rb->SetIsKinematic(true);
  Spawn();
  IsGrabbed = false;
}

void Item::FixedUpdate() {
  // Told afresh by the overlaps after this step: a ghost moved off a stored object no longer
  // counts as over it (a flag kept until some other trigger cleared it would stay red over a
  // free place).
  if (IsGrabbed) IsOnAnotherItem = false;
}

void Item::Overlap(engine::Collider& other) {
  if (!IsGrabbed) return;
  IsOnAnotherItem = other.GetNode().GetComponent<Item>() != nullptr;
}

}  // namespace Halvex::Garage
