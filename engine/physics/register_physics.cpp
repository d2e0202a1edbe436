/*
 * Registers the four collider shapes and the rigid body with the type registry, each under a
 * string name with its properties as getter and setter pairs. A value written through the registry
 * goes through the same setters that code calls, so a body's clamping and its update of a live
 * world apply to it too.
 */
#include "engine/content/registry.h"
#include "engine/physics/physics.h"

namespace engine {

void RegisterPhysicsTypes(TypeRegistry& r) {
  // Center and isTrigger are members of the Collider base and are repeated for each shape, so a
  // new base property needs a line in all four chains.
  r.AddComponent<BoxCollider>("BoxCollider")
      .Property("center", &Collider::Center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger)
      .Property("size", &BoxCollider::Size, &BoxCollider::SetSize);
  r.AddComponent<SphereCollider>("SphereCollider")
      .Property("center", &Collider::Center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger)
      .Property("radius", &SphereCollider::Radius, &SphereCollider::SetRadius);
  r.AddComponent<CapsuleCollider>("CapsuleCollider")
      .Property("center", &Collider::Center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger)
      .Property("radius", &CapsuleCollider::Radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::Height, &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::Direction, &CapsuleCollider::SetDirection);
  r.AddComponent<MeshCollider>("MeshCollider")
      .Property("center", &Collider::Center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger)
      .Property("points", &MeshCollider::Points, &MeshCollider::SetPoints);
  // These setters also work before the body has a world: they then just store the value.
  // Constraints is the integer flag sum, so 80 (16 + 64) freezes rotation about X and Z.
  r.AddComponent<Rigidbody>("Rigidbody")
      .Property("mass", &Rigidbody::Mass, &Rigidbody::SetMass)
      .Property("useGravity", &Rigidbody::UseGravity, &Rigidbody::SetUseGravity)
      .Property("isKinematic", &Rigidbody::IsKinematic, &Rigidbody::SetIsKinematic)
      .Property("drag", &Rigidbody::Drag, &Rigidbody::SetDrag)
      .Property("angularDrag", &Rigidbody::AngularDrag, &Rigidbody::SetAngularDrag)
      .Property("constraints", &Rigidbody::Constraints, &Rigidbody::SetConstraints)
      .Property("continuousCollision", &Rigidbody::ContinuousCollision,
                &Rigidbody::SetContinuousCollision);
}

}  // namespace engine
