/*
 * Carries one held item from pick-up to release. Hold stores the item and hands it the tuning
 * record, the drag calls move whatever is stored, and OnRelease tries to place it, updates the
 * current level's lists, reports the outcome and clears the reference. Drag calls with nothing
 * held do nothing.
 */
#include "game/input/player_controller.h"

#include <cassert>

#include "engine/log/log.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/grid/item.h"
#include "game/level/level.h"
#include "game/level/level_manager.h"

namespace Controllers {

namespace {
void Raise(int action) {
  if (auto* bus = Managers::ActionManager::Instance()) bus->TriggerAction(action);
}
}  // namespace

void PlayerController::Hold(MonoObjects::Item& currentHoldingItem) {
  _currentHoldingItem = engine::Ref<MonoObjects::Item>(&currentHoldingItem);
  Core::PlayerData* data = _playerData.Get();
  assert(data && "the player controller has no tuning record");
  if (data) currentHoldingItem.Hold(*data);
  if (_showItemHold) Raise(Core::ActionIDHolder::ItemHold());
}

void PlayerController::OnDragStart(const glm::vec3& getWorldPos) {
  if (MonoObjects::Item* item = _currentHoldingItem.Get()) item->Move(getWorldPos);
}

void PlayerController::OnDrag(const glm::vec3& getWorldPos) {
  MonoObjects::Item* item = _currentHoldingItem.Get();
  if (!item) return;
  // A tween still moving the item would compete with the position set next.
  item->KillTweens(false);
  item->Move(getWorldPos);
}

void PlayerController::OnRelease(MonoObjects::Container*) {
  // A held item destroyed before the up is only forgotten.
  if (MonoObjects::Item* item = _currentHoldingItem.Get(); item && !item->IsDestroyed()) {
    // Without a tuning record the speed passed on is 0.
    float speed = _playerData ? _playerData->dragSpeed : 0.f;
    bool placed = item->TryToPlace(speed, _canDrop);
    // The level's lists follow the outcome: placed ones leave the unplaced list, others join it.
    if (auto* levels = Managers::LevelManager::Instance())
      if (MonoObjects::Level* level = levels->CurrentLevel()) {
        if (placed)
          level->RemoveItem(*item);
        else
          level->AddItem(*item);
      }
    onReleaseReported.Invoke(*item, placed);
  }
  // Cleared before ItemDrop is raised, so its listeners find CurrentHoldingItem null. Both steps
  // also run when nothing was held.
  _currentHoldingItem.Reset();
  Raise(Core::ActionIDHolder::ItemDrop());
}

}  // namespace Controllers
