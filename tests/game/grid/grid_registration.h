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

namespace grid_test {

inline void RegisterAll(engine::TypeRegistry& r, engine::AudioClipLibrary* clips) {
  engine::RegisterTweenTypes(r);
  engine::RegisterRenderTypes(r);
  engine::RegisterAudioTypes(r, clips);
  engine::RegisterPhysicsTypes(r);
  RegisterGameCoreTypes(r);
  RegisterGridTypes(r);
}

}  // namespace grid_test
