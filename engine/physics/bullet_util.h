#pragma once
// Private to the physics module: conversions between glm and Bullet, and the tags that tell what
// a Bullet object stands for.
#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::physics_detail {

inline btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const glm::quat& q, const glm::vec3& p) {
  return btTransform(ToBt(q), ToBt(p));
}

// btCollisionObject user index: what the user pointer points at.
constexpr int OBJECT_COLLIDER = 1;  // a Collider with its own object (static or trigger)
constexpr int OBJECT_BODY = 2;      // a Rigidbody

// Scales below this are treated as this, so shapes never collapse into NaNs.
constexpr float MIN_SCALE = 1e-4f;

// Capsule whose radius and half height can be set in place (no new shape while a scale tweens).
class ResizableCapsule final : public btCapsuleShape {
 public:
  ResizableCapsule(int upAxis, btScalar radius, btScalar halfHeight) {
    m_upAxis = upAxis;
    Resize(radius, halfHeight);
  }
  void Resize(btScalar radius, btScalar halfHeight) {
    m_implicitShapeDimensions.setValue(radius, radius, radius);
    m_implicitShapeDimensions[m_upAxis] = halfHeight;
    m_collisionMargin = radius;  // a capsule is all margin around its segment
  }
};

}  // namespace engine::physics_detail
