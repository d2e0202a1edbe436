#pragma once
// Halvex::Garage::Item: one loose object of the garage level, with its own rigid body and
// collider. It starts in the box (where it was created), is held (kinematic, upright as at
// creation), stored (kinematic, its collider a trigger so a ghost over it can tell), dropped
// (falls) or sent back to the box. A copy of a held object is its ghost (IsGrabbed), which
// notes whether it overlaps another garage object.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/core.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/core/hx_behaviour.h"

namespace Halvex::Garage {

class Item : public HXBehaviour {
 public:
  bool OutOfBox = false;         // left the box since it was last spawned
  bool IsOnAnotherItem = false;  // (ghost) overlaps another garage object
  bool IsGrabbed = false;        // this is the ghost of a held object

  bool IsStored() const { return _isStored; }

  void Spawn();                     // random rotation, back at the start, falling
  void EnablePhysics(bool enable);  // kinematic exactly when not `enable`
  void Grab();                      // upright as at creation, kinematic, solid
  void Drop();                      // back to the box when it left it, else falls
  void Store();                     // kinematic trigger, stored
  void Reset();                     // back to the box

  const glm::vec3& InitialPosition() const { return _initPos; }
  const glm::quat& InitialRotation() const { return _initRot; }
  engine::Rigidbody* Body() const { return _rb.Get(); }
  engine::Collider* GetCollider() const { return _collider.Get(); }

  void OnTriggerEnter(engine::Collider& other) override { Overlap(other); }
  void OnTriggerStay(engine::Collider& other) override { Overlap(other); }

 protected:
  void Awake() override;
  void FixedUpdate() override;  // a ghost's overlap flag holds for one physics step

 private:
  void Overlap(engine::Collider& other);

  engine::Ref<engine::Rigidbody> _rb;
  engine::Ref<engine::Collider> _collider;
  glm::quat _initRot{1.f, 0.f, 0.f, 0.f};
  glm::vec3 _initPos{0.f};
  bool _isStored = false;
};

}  // namespace Halvex::Garage
