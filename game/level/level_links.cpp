/*
 * Finds the player controller and the camera rig by link type in the current engine's scene.
 * Nothing is cached: each call searches again, and without a current engine the answer is null.
 */
#include "game/level/level_links.h"

#include "game/core/player_data.h"

namespace Controllers {

namespace {

engine::Scene* CurrentScene() {
  return engine::Engine::HasCurrent() ? &engine::Engine::Current().GetScene() : nullptr;
}

}  // namespace

PlayerControllerLink* PlayerControllerLink::Find() {
  engine::Scene* scene = CurrentScene();
  return scene ? scene->FindObjectOfType<PlayerControllerLink>() : nullptr;
}

Core::PlayerData* PlayerControllerLink::SharedPlayerData() {
  // The scene search below also serves a controller that exists but has no record linked.
  if (PlayerControllerLink* link = Find())
    if (Core::PlayerData* data = link->LinkedPlayerData()) return data;
  engine::Scene* scene = CurrentScene();
  return scene ? scene->FindObjectOfType<Core::PlayerData>() : nullptr;
}

CameraRigLink* CameraRigLink::Find() {
  engine::Scene* scene = CurrentScene();
  return scene ? scene->FindObjectOfType<CameraRigLink>() : nullptr;
}

}  // namespace Controllers
