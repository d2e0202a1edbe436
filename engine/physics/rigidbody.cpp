/*
 * Keeps a body's settings in the component and carries them over to Bullet while a world holds it.
 * Most setters store the value, then have the world reapply the body mode; without a world the
 * stored value simply waits. Velocities, forces and wake-ups go straight to the Bullet body, while
 * move requests are only recorded here.
 */
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/physics/bullet_side.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine {

using namespace physics_detail;

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  if (_world) _world->_impl->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::ForScene(GetScene())) w->_impl->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (_world) _world->_impl->RemoveBody(*this);
}

void Rigidbody::SetMass(float mass) {
  // Finiteness is tested first because std::max would let NaN through: NaN gives 1, while 0 or -5
  // gives 0.0001.
  mass = std::isfinite(mass) ? std::max(mass, 1e-4f) : 1.f;
  if (mass == _mass) return;
  _mass = mass;
  if (_world) _world->_impl->ApplyBodyMode(*this);
}

void Rigidbody::SetUseGravity(bool useGravity) {
  if (useGravity == _useGravity) return;
  _useGravity = useGravity;
  if (_world) _world->_impl->ApplyBodyMode(*this);
}

void Rigidbody::SetIsKinematic(bool isKinematic) {
  if (isKinematic == _isKinematic) return;
  _isKinematic = isKinematic;
  // Cleared even without a world, so a mode change drops the fell-out mark.
  _fellOut = false;
  if (!_world) return;
  // Bullet cannot flip this in place: out of the world, new mode, back in.
  _world->_impl->RemoveBodyFromBullet(*this);
  _world->_impl->ApplyBodyMode(*this);
  _rb->setLinearVelocity(btVector3(0, 0, 0));
  _rb->setAngularVelocity(btVector3(0, 0, 0));
  _world->_impl->AddBodyToBullet(*this);
}

void Rigidbody::SetDrag(float drag) {
  _drag = std::isfinite(drag) ? std::max(drag, 0.f) : 0.f;
  if (_world) _world->_impl->ApplyBodyMode(*this);
}

void Rigidbody::SetAngularDrag(float drag) {
  _angularDrag = std::isfinite(drag) ? std::max(drag, 0.f) : 0.f;
  if (_world) _world->_impl->ApplyBodyMode(*this);
}

void Rigidbody::SetConstraints(int32_t flags) {
  // Drops bits that are no freeze flag: 3 is stored as 2, FREEZE_POSITION_X.
  _constraints = flags & FREEZE_ALL;
  if (_world) _world->_impl->ApplyBodyMode(*this);
}

void Rigidbody::SetContinuousCollision(bool on) {
  _continuous = on;
  if (_world) _world->_impl->ApplyBodyMode(*this);
}

glm::vec3 Rigidbody::Velocity() const {
  return _rb ? ToGlm(_rb->getLinearVelocity()) : _pendingVelocity;
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
  if (_isKinematic) return;
  // Holds the full request; only Bullet's copy loses the frozen axes.
  _pendingVelocity = v;
  if (_rb) {
    _rb->setLinearVelocity(ToBt(v) * _rb->getLinearFactor());  // frozen axes stay frozen
    _rb->activate(true);
  }
}

glm::vec3 Rigidbody::AngularVelocity() const {
  return _rb ? ToGlm(_rb->getAngularVelocity()) : _pendingAngular;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
  if (_isKinematic) return;
  _pendingAngular = w;
  if (_rb) {
    _rb->setAngularVelocity(ToBt(w) * _rb->getAngularFactor());
    _rb->activate(true);
  }
}

void Rigidbody::AddForce(const glm::vec3& force) {
  // Unlike a velocity, a force given before the Bullet body exists is lost, not kept for later.
  if (!_rb || _isKinematic) return;
  _rb->applyCentralForce(ToBt(force));
  _rb->activate(true);
}

void Rigidbody::AddImpulse(const glm::vec3& impulse) {
  if (!_rb || _isKinematic) return;
  // Changes the velocity at once by impulse over mass: 6 on a mass of 2 adds 3.
  _rb->applyCentralImpulse(ToBt(impulse));
  _rb->activate(true);
}

void Rigidbody::MovePosition(const glm::vec3& worldPosition) {
  _hasMoveTarget = true;
  _movePosition = worldPosition;
  // Fills in the current rotation unless MoveRotation already asked for one, so the two calls
  // combine in either order.
  if (!_hasMoveRotation) _moveRotation = GetNode().Rotation();
}

void Rigidbody::MoveRotation(const glm::quat& worldRotation) {
  _hasMoveRotation = true;
  _moveRotation = glm::normalize(worldRotation);
  // Must come before the flag is set below, or the position would never be filled in and a stale
  // one would be used.
  if (!_hasMoveTarget) _movePosition = GetNode().Position();
  _hasMoveTarget = true;
}

// A body that Bullet merely wants to deactivate still counts as awake.
bool Rigidbody::IsSleeping() const { return _rb && _rb->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::WakeUp() {
  if (_rb && !_isKinematic) _rb->activate(true);
}

}  // namespace engine
