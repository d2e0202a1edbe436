#pragma once
// Rigidbody: makes its node (and the colliders on it and below it) a simulated or kinematic body.
// A kinematic body follows its node wherever code or tweens put it and pushes simulated bodies;
// a simulated body falls and collides, and the simulation writes its pose back to the node after
// each step. Moving a simulated body's node by code teleports the body (velocity kept).
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/core/component.h"

class btRigidBody;
class btCollisionShape;

namespace engine {

class Collider;
class PhysicsWorld;

// Freeze flags; the values match the common engines' so authored data reads the same.
enum RigidbodyConstraints : int32_t {
  CONSTRAINTS_NONE = 0,
  FREEZE_POSITION_X = 1 << 1,
  FREEZE_POSITION_Y = 1 << 2,
  FREEZE_POSITION_Z = 1 << 3,
  FREEZE_ROTATION_X = 1 << 4,
  FREEZE_ROTATION_Y = 1 << 5,
  FREEZE_ROTATION_Z = 1 << 6,
  FREEZE_POSITION = FREEZE_POSITION_X | FREEZE_POSITION_Y | FREEZE_POSITION_Z,
  FREEZE_ROTATION = FREEZE_ROTATION_X | FREEZE_ROTATION_Y | FREEZE_ROTATION_Z,
  FREEZE_ALL = FREEZE_POSITION | FREEZE_ROTATION,
};

class Rigidbody final : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  float Mass() const { return _mass; }
  void SetMass(float mass);  // clamped to at least 1e-4
  bool UseGravity() const { return _useGravity; }
  void SetUseGravity(bool useGravity);
  bool IsKinematic() const { return _isKinematic; }
  void SetIsKinematic(bool isKinematic);  // switchable at any time, also inside callbacks
  float Drag() const { return _drag; }    // per second, as 1 / (1 + drag * dt) per step
  void SetDrag(float drag);
  float AngularDrag() const { return _angularDrag; }
  void SetAngularDrag(float drag);
  int32_t Constraints() const { return _constraints; }  // RigidbodyConstraints flags
  void SetConstraints(int32_t flags);
  bool ContinuousCollision() const { return _continuous; }  // swept tests for fast small bodies
  void SetContinuousCollision(bool on);

  glm::vec3 Velocity() const;
  void SetVelocity(const glm::vec3& v);  // ignored while kinematic
  glm::vec3 AngularVelocity() const;     // radians per second
  void SetAngularVelocity(const glm::vec3& w);
  void AddForce(const glm::vec3& force);  // newtons, for the next step
  void AddImpulse(const glm::vec3& impulse);
  // Moves a kinematic body to the pose during the next step, with the velocity that takes, so
  // it pushes what it meets; the node gets there after the step. A simulated body teleports.
  void MovePosition(const glm::vec3& worldPosition);
  void MoveRotation(const glm::quat& worldRotation);

  // At rest and left out of the simulation until something touches or moves it; a kinematic body
  // that stood still for a step sleeps too.
  bool IsSleeping() const;
  void WakeUp();
  bool FellOut() const { return _fellOut; }  // stopped below the world's kill height

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend class Collider;
  friend struct PhysicsAccess;

  float _mass = 1.f;
  bool _useGravity = true;
  bool _isKinematic = false;
  float _drag = 0.f;
  float _angularDrag = 0.05f;
  int32_t _constraints = CONSTRAINTS_NONE;
  bool _continuous = true;
  glm::vec3 _pendingVelocity{0.f};
  glm::vec3 _pendingAngular{0.f};

  // World side, valid while _world is set (the world removes every body before it goes).
  PhysicsWorld* _world = nullptr;
  std::unique_ptr<btRigidBody> _rb;
  std::unique_ptr<btCollisionShape> _ownShape;  // compound or empty shape; null: a collider's
  std::vector<Collider*> _attached;             // every collider that belongs to this body
  std::vector<Collider*> _shapeColliders;       // the solid ones, in compound child order
  glm::mat4 _syncedMatrix{0.f};
  glm::vec3 _offsetPosition{0.f};  // body frame in the node's frame (single-collider bodies)
  glm::quat _offsetRotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 _preStepVelocity{0.f};
  bool _activeBeforeStep = false;
  bool _hasMoveTarget = false;
  bool _hasMoveRotation = false;
  glm::vec3 _movePosition{0.f};
  glm::quat _moveRotation{1.f, 0.f, 0.f, 0.f};
  bool _fellOut = false;
  uint32_t _worldIndex = UINT32_MAX;
};

}  // namespace engine
