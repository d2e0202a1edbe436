#pragma once
// Colliders: the shapes that bodies are made of, that rays hit and that triggers sense. A
// collider follows its node's world pose and lossy scale. It belongs to the nearest enabled
// Rigidbody on its node or a parent; without one it is static. Only enabled colliders of active
// nodes take part in anything.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/core/component.h"

class btCollisionShape;
class btCollisionObject;

namespace engine {

class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
 public:
  ~Collider() override;

  const glm::vec3& Center() const { return _center; }  // in the node's local (scaled) space
  void SetCenter(const glm::vec3& center);
  bool IsTrigger() const { return _isTrigger; }  // senses overlaps, never pushes
  void SetIsTrigger(bool isTrigger);
  Rigidbody* AttachedRigidbody() const { return _body; }  // null for a static collider
  bool InWorld() const { return _world != nullptr; }      // enabled, active and simulated

 protected:
  Collider();
  void OnEnable() override;
  void OnDisable() override;

  // A new shape for the current dimensions, unscaled (local scaling 1).
  virtual std::unique_ptr<btCollisionShape> CreateShape() const = 0;
  // Resizes `shape` (made by CreateShape) in place for the absolute lossy scale.
  virtual void ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const = 0;
  void DimensionsChanged();  // a subclass's size changed: rebuild the shape

 private:
  friend class PhysicsWorld;
  friend class Rigidbody;
  friend struct PhysicsAccess;

  glm::vec3 _center{0.f};
  bool _isTrigger = false;

  // World side, valid while _world is set. _world outlives membership: it removes every collider
  // before it goes.
  PhysicsWorld* _world = nullptr;
  Rigidbody* _body = nullptr;  // owner body (its shape, or followed by a trigger)
  std::unique_ptr<btCollisionShape> _shape;
  std::unique_ptr<btCollisionObject> _object;  // own object: static colliders and triggers
  glm::mat4 _syncedMatrix{0.f};                // node matrix last pushed to the world
  glm::vec3 _appliedScale{1.f};
  int _appliedLayer = -1;
  glm::vec3 _relPosition{0.f};  // shape frame in the owner body node's frame
  glm::quat _relRotation{1.f, 0.f, 0.f, 0.f};
  uint32_t _worldIndex = UINT32_MAX;
};

class BoxCollider final : public Collider {
 public:
  const glm::vec3& Size() const { return _size; }
  void SetSize(const glm::vec3& size);

 protected:
  std::unique_ptr<btCollisionShape> CreateShape() const override;
  void ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const override;

 private:
  glm::vec3 _size{1.f};
};

class SphereCollider final : public Collider {
 public:
  float Radius() const { return _radius; }
  void SetRadius(float radius);  // scaled by the largest axis of the lossy scale

 protected:
  std::unique_ptr<btCollisionShape> CreateShape() const override;
  void ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const override;

 private:
  float _radius = 0.5f;
};

class CapsuleCollider final : public Collider {
 public:
  float Radius() const { return _radius; }
  void SetRadius(float radius);
  float Height() const { return _height; }  // end to end, caps included
  void SetHeight(float height);
  int Direction() const { return _direction; }  // axis: 0 = x, 1 = y, 2 = z
  void SetDirection(int axis);

 protected:
  std::unique_ptr<btCollisionShape> CreateShape() const override;
  void ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const override;

 private:
  float _radius = 0.5f;
  float _height = 2.f;
  int _direction = 1;
};

// A convex hull of points in the node's local space.
class MeshCollider final : public Collider {
 public:
  const std::vector<glm::vec3>& Points() const { return _points; }
  void SetPoints(std::vector<glm::vec3> points);  // no points: a shape nothing touches

 protected:
  std::unique_ptr<btCollisionShape> CreateShape() const override;
  void ApplyScale(btCollisionShape& shape, const glm::vec3& absScale) const override;

 private:
  std::vector<glm::vec3> _points;
};

}  // namespace engine
