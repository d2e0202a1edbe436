#include "engine/physics/collider.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_side.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

using namespace physics_detail;

namespace {
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

Collider::Collider() = default;

Collider::~Collider() {
  // Normally OnDisable took it out already; a collider destroyed without its callbacks (a node
  // torn down outside play) must not leave a dangling object behind.
  if (_world) _world->_impl->RemoveCollider(*this, PhysicsWorld::Impl::EndMode::Purge);
}

void Collider::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::ForScene(GetScene())) w->_impl->AddCollider(*this);
}

void Collider::OnDisable() {
  if (_world) _world->_impl->RemoveCollider(*this, PhysicsWorld::Impl::EndMode::Exit);
}

void Collider::SetCenter(const glm::vec3& center) {
  if (center == _center) return;
  _center = center;
  // The pose sync picks a new centre up like a move.
  _syncedMatrix = glm::mat4(0.f);
  if (_body) _body->_syncedMatrix = glm::mat4(0.f);
  if (_world) _world->_impl->QueueSync(GetNode());
}

void Collider::SetIsTrigger(bool isTrigger) {
  if (isTrigger == _isTrigger) return;
  _isTrigger = isTrigger;
  if (_world) {
    // Its role in every pair changes: end them like a removal, then start again.
    PhysicsWorld* w = _world;
    w->_impl->RemoveCollider(*this, PhysicsWorld::Impl::EndMode::Exit);
    w->_impl->AddCollider(*this);
  }
}

void Collider::DimensionsChanged() {
  if (_world) _world->_impl->RebuildCollider(*this);
}

// --- Box ---------------------------------------------------------------------------------------

void BoxCollider::SetSize(const glm::vec3& size) {
  glm::vec3 s = glm::abs(glm::vec3(Finite(size.x, 1.f), Finite(size.y, 1.f), Finite(size.z, 1.f)));
  if (s == _size) return;
  _size = s;
  DimensionsChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape() const {
  return std::make_unique<btBoxShape>(ToBt(glm::max(_size * 0.5f, glm::vec3(MIN_SCALE))));
}

void BoxCollider::ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const {
  auto& box = static_cast<btBoxShape&>(shape);
  box.setLocalScaling(ToBt(absScale));
  // A box's margin lies inside it; keep it within the thinnest half extent.
  glm::vec3 half = glm::max(_size * 0.5f, glm::vec3(MIN_SCALE)) * absScale;
  float thinnest = std::min({half.x, half.y, half.z});
  box.setMargin(std::min(0.04f, thinnest * 0.25f));
}

// --- Sphere ------------------------------------------------------------------------------------

void SphereCollider::SetRadius(float radius) {
  radius = std::fabs(Finite(radius, 0.5f));
  if (radius == _radius) return;
  _radius = radius;
  DimensionsChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape() const {
  return std::make_unique<btSphereShape>(std::max(_radius, MIN_SCALE));
}

void SphereCollider::ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const {
  float s = std::max({absScale.x, absScale.y, absScale.z});
  static_cast<btSphereShape&>(shape).setUnscaledRadius(std::max(_radius * s, MIN_SCALE));
}

// --- Capsule -----------------------------------------------------------------------------------

void CapsuleCollider::SetRadius(float radius) {
  radius = std::fabs(Finite(radius, 0.5f));
  if (radius == _radius) return;
  _radius = radius;
  DimensionsChanged();
}

void CapsuleCollider::SetHeight(float height) {
  height = std::fabs(Finite(height, 2.f));
  if (height == _height) return;
  _height = height;
  DimensionsChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    LogWarning("CapsuleCollider: direction {} is not 0, 1 or 2 (x, y, z); using 1 (y)", axis);
    axis = 1;
  }
  if (axis == _direction) return;
  _direction = axis;
  DimensionsChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape() const {
  auto shape = std::make_unique<ResizableCapsule>(_direction, 0.5f, 0.5f);
  ApplyScale(*shape, glm::vec3(1.f));
  return shape;
}

void CapsuleCollider::ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const {
  // The radius follows the larger of the two cross axes, the length the capsule's own axis.
  float along = absScale[_direction];
  float across = std::max(absScale[(_direction + 1) % 3], absScale[(_direction + 2) % 3]);
  float radius = std::max(_radius * across, MIN_SCALE);
  float halfHeight = std::max(_height * along * 0.5f - radius, 0.f);  // a short one is a sphere
  static_cast<ResizableCapsule&>(shape).Resize(radius, halfHeight);
}

// --- Convex mesh -------------------------------------------------------------------------------

void MeshCollider::SetPoints(std::vector<glm::vec3> points) {
  std::erase_if(points, [](const glm::vec3& p) {
    return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
  });
  _points = std::move(points);
  DimensionsChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape() const {
  if (_points.empty()) return std::make_unique<btEmptyShape>();
  auto hull = std::make_unique<btConvexHullShape>();
  for (const glm::vec3& p : _points) hull->addPoint(ToBt(p), false);
  hull->recalcLocalAabb();
  hull->setMargin(0.01f);  // hull margins lie outside the points: keep rays close to the surface
  return hull;
}

void MeshCollider::ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const {
  if (_points.empty()) return;
  shape.setLocalScaling(ToBt(absScale));
}

}  // namespace engine
