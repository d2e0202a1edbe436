#include "game/level/level_links.h"

#include "game/core/type_name.h"
#include "game/input/player_data.h"

namespace Controllers {

namespace {

engine::Scene* CurrentScene() {
  return engine::Engine::HasCurrent() ? &engine::Engine::Current().GetScene() : nullptr;
}

bool HasComponentNamed(const engine::Node& node, const std::string& name) {
  if (!node.ActiveInHierarchy()) return false;
  for (const auto& c : node.Components())
    if (c->Enabled() && Core::ShortTypeName(typeid(*c)) == name) return true;
  for (const auto& child : node.Children())
    if (HasComponentNamed(*child, name)) return true;
  return false;
}

}  // namespace

PlayerControllerLink* PlayerControllerLink::Find() {
  engine::Scene* scene = CurrentScene();
  return scene ? scene->FindObjectOfType<PlayerControllerLink>() : nullptr;
}

bool PlayerControllerLink::Exists() {
  if (Find()) return true;
  engine::Scene* scene = CurrentScene();
  if (!scene) return false;
  static const std::string NAME = "PlayerController";
  for (const auto& root : scene->Roots())
    if (HasComponentNamed(*root, NAME)) return true;
  return false;
}

Core::PlayerData* PlayerControllerLink::SharedPlayerData() {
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
