#pragma once
// The physics module: colliders, rigid bodies, ray casts, collision and trigger callbacks, on
// Bullet. Add the system once: `engine.AddSystem(std::make_unique<PhysicsWorld>())`.
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {
class TypeRegistry;
// Makes the colliders and Rigidbody loadable from content files (needs cc_content linked).
void RegisterPhysicsTypes(TypeRegistry& registry);
}  // namespace engine
