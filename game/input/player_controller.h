#pragma once
// PlayerController: holds at most one item, carries it to world points, and lets it go. Holding
// is announced with ItemHold (containers show their cells), every release with ItemDrop, and
// each release's outcome is reported to the current level (placed or unplaced).
#include <glm/vec3.hpp>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/core/mono_singleton.h"
#include "game/core/player_data.h"
#include "game/level/level_links.h"

namespace MonoObjects {
class Container;
class Item;
}  // namespace MonoObjects

namespace Controllers {

class PlayerController : public Core::MonoSingleton<PlayerController>, public PlayerControllerLink {
 public:
  engine::Ref<Core::PlayerData> _playerData;  // authored
  // After each release of a held item has been reported to the level: the item, and whether it
  // was placed. For tools and tests; the game itself follows the level's lists.
  engine::Event<MonoObjects::Item&, bool> onReleaseReported;

  Core::PlayerData* LinkedPlayerData() override { return _playerData.Get(); }

  Core::PlayerData* PlayerData() const { return _playerData.Get(); }
  bool ShowItemHold() const { return _showItemHold; }
  void SetShowItemHold(bool show) { _showItemHold = show; }
  bool CanDrop() const { return _canDrop; }
  void SetCanDrop(bool canDrop) { _canDrop = canDrop; }
  MonoObjects::Item* CurrentHoldingItem() const { return _currentHoldingItem.Get(); }

  void Hold(MonoObjects::Item& currentHoldingItem);
  void OnDragStart(const glm::vec3& getWorldPos);  // the held item goes there at once
  void OnDrag(const glm::vec3& getWorldPos);       // the same, its tweens stopped first
  void OnRelease(MonoObjects::Container* container = nullptr);  // `container` is not used

 private:
  engine::Ref<MonoObjects::Item> _currentHoldingItem;
  bool _showItemHold = true;
  bool _canDrop = true;
};

}  // namespace Controllers
