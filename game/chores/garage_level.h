#pragma once
// GarageLevel: the garage storing level, played in place of a fridge level for the players of
// the "new_level" sample. The objects lie in a box; the player drags one over the garage and a
// see-through copy of it (the ghost) shows where it would go, in the fade material where it may
// be stored and in the red one where it may not. Lifting the finger over the storage surface
// stores it there; anywhere else it falls, or goes back to the box once it has left it. When
// every object is stored the objects pulse, three stars and 100 money are shown, the screen
// fades and the game goes back to the prepared level. The objects take part in the world (drawn,
// simulated, hit by rays) only from a launch until the view has gone back to the kitchen.
//
// Authored (content type "GarageLevel"):
//   _mask           int       layer mask of the surfaces a held object is moved over
//   _itemMask       int       layer mask of the objects, for picking one up
//   _container      node      the storage surface (the node of its collider)
//   _itemBox        node      the box the objects start in, with an AutoTrigger
//   _itemContainer  node      every child is an object with a Halvex::Garage::Item
//   _camPos         node      the camera pose in the garage
//   _fadeMat, _fadeMatRed     materials of the ghost: storing possible / not possible
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/core.h"
#include "engine/render/material.h"
#include "game/chores/garage_item.h"
#include "game/core/hx_singleton.h"
#include "game/presentation/garage_link.h"

namespace Halvex::Garage {

class GarageLevel : public HXSingleton<GarageLevel>, public Managers::GarageLevelLink {
 public:
  static constexpr float RAY_LENGTH = 100.f;
  static constexpr float HELD_LIFT = 0.1f;     // above the surface point (the ghost too)
  static constexpr float HELD_OUTWARD = 0.3f;  // the held object along the surface normal
  static constexpr float PULSE_SCALE = 1.5f;
  static constexpr float PULSE_SECONDS = 0.2f;
  static constexpr float PULSE_INTERVAL_SECONDS = 0.1f;
  static constexpr int32_t WIN_STARS = 3;
  static constexpr int32_t WIN_MONEY = 100;
  static constexpr const char* LAUNCH_ROUTINE = "LaunchProcess";
  static constexpr const char* WIN_ROUTINE = "WinProcess";

  int32_t _mask = 0;
  int32_t _itemMask = 0;
  engine::Ref<engine::Node> _container;
  engine::Ref<engine::Node> _itemBox;
  engine::Ref<engine::Node> _itemContainer;
  engine::Ref<engine::Node> _camPos;
  engine::AssetRef<engine::Material> _fadeMat;
  engine::AssetRef<engine::Material> _fadeMatRed;

  void LaunchLevel() override;
  void MoveItem(const glm::vec3& position, bool touching);  // one frame of the finger
  void CanStore(bool active);
  void DropItem();
  void CheckItemExit(engine::Node& node);

  const std::vector<engine::Ref<Item>>& Items() const { return _items; }
  Item* CurrentItem() const { return _currentItem.Get(); }
  Item* CurrentCloneItem() const { return _currentCloneItem.Get(); }
  bool CanStoreNow() const { return _canStore; }
  bool HasWon() const { return _hasWon; }
  bool IsPlaying() const { return _playing; }  // launched and not yet won

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine LaunchProcess();
  engine::Routine WinProcess();
  void StoreItem();
  void ClearCurrentItem();
  void CheckItemCount();
  void Win();

  std::vector<engine::Ref<Item>> _items;
  engine::Ref<Item> _currentItem;
  engine::Ref<Item> _currentCloneItem;
  bool _canStore = false;
  bool _hasWon = false;
  bool _playing = false;
  engine::SubscriptionId _exitSubscription = 0;
  // The camera's pose under its rig before the launch, given back after the win.
  glm::vec3 _camLocalPos{0.f};
  glm::quat _camLocalRot{1.f, 0.f, 0.f, 0.f};
};

}  // namespace Halvex::Garage
