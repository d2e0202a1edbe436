#pragma once
// Every type the grid's content templates name, registered into one registry (shared by the
// grid tests and the grid benchmark).
#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/physics/physics.h"
#include "engine/render/register_render.h"
#include "engine/tween/register_tween.h"
#include "game/core/register_core.h"
#include "game/grid/register_grid.h"
#if __has_include("engine/physics/register_physics.h")
#include "engine/physics/register_physics.h"
#define CC_GRID_HAS_PHYSICS_REGISTRATION_HEADER 1
#endif

namespace grid_test {

inline void RegisterAll(engine::TypeRegistry& r, engine::AudioClipLibrary* clips) {
  engine::RegisterTweenTypes(r);
  engine::RegisterRenderTypes(r);
  engine::RegisterAudioTypes(r, clips);
#ifdef CC_GRID_HAS_PHYSICS_REGISTRATION_HEADER
  engine::RegisterPhysicsTypes(r);
#else
  // No public declaration of the physics registration yet: the few types the templates use.
  r.AddComponent<engine::BoxCollider>("BoxCollider")
      .Property("center", &engine::BoxCollider::Center, &engine::BoxCollider::SetCenter)
      .Property("size", &engine::BoxCollider::Size, &engine::BoxCollider::SetSize)
      .Property("isTrigger", &engine::BoxCollider::IsTrigger, &engine::BoxCollider::SetIsTrigger);
  r.AddComponent<engine::Rigidbody>("Rigidbody")
      .Property("mass", &engine::Rigidbody::Mass, &engine::Rigidbody::SetMass)
      .Property("isKinematic", &engine::Rigidbody::IsKinematic, &engine::Rigidbody::SetIsKinematic);
#endif
  RegisterGameCoreTypes(r);
  RegisterGridTypes(r);
}

}  // namespace grid_test
