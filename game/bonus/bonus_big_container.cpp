#include "game/bonus/bonus_big_container.h"

#include <algorithm>

#include "engine/log/log.h"
#include "game/core/object_pool_manager.h"
#include "game/grid/container.h"
#include "game/grid/item.h"
#include "game/level/level.h"

namespace Halvex {

using MonoObjects::Item;

namespace {

void EraseAll(MonoObjects::Level::ItemList& list, const Item* item) {
  std::erase_if(list, [item](const engine::Ref<Item>& r) { return r.Get() == item; });
}

}  // namespace

void BonusBigContainer::Awake() {
  if (!JoinLevel()) return;
  _level->OnSetupContainersDone.Add([this] { SetBox(); }, this);
  _level->OnWin.Add([this] { UnsetBonus(); }, this);
}

void BonusBigContainer::SetBonus() {
  MonoObjects::Level* level = _level.Get();
  // At a level preparation the level on its way out still hears the hook until the frame ends:
  // it takes no bonus.
  if (!level || level->GetNode().IsDestroyed()) return;
  _useBonus = true;
  if (level->IsContainersSetup()) ReplaceBox();
}

void BonusBigContainer::UnsetBonus() {
  _useBonus = false;
  if (MonoObjects::Level* level = _level.Get()) level->SetWinAllStars(false);
}

void BonusBigContainer::SetBox() {
  MonoObjects::Level* level = _level.Get();
  if (_useBonus && level && !level->IsContainersSetup()) ReplaceBox();
}

void BonusBigContainer::ReplaceBox() {
  MonoObjects::Level* level = _level.Get();
  engine::Node* parent = _fridge ? _fridge->GetCurrentContainersParent() : nullptr;
  engine::Node* source = _bigContainer.Get();
  if (!level || !parent || !level->containers) return;
  if (!source) {
    engine::LogError("{}: no big container to put into the section", GetNode().Name());
    return;
  }

  // Every item resting in the containers goes with them, the starting items too, which the
  // level lists without their being placed: no later count, eating or reset may find them.
  std::vector<Item*> resting;
  for (const auto& child : parent->Children()) child->GetComponentsInChildren<Item>(resting, true);
  engine::Scene& scene = GetScene();
  for (size_t i = 0; i < parent->ChildCount(); ++i) scene.Destroy(*parent->Child(i));
  level->containers->clear();
  if (level->PlacedItems) {
    for (const auto& ref : *level->PlacedItems) {
      Item* item = ref.Get();
      if (!item) continue;
      EraseAll(level->allItems, item);
      scene.Destroy(item->GetNode());
    }
    level->PlacedItems->clear();
  }
  for (Item* item : resting) {
    EraseAll(level->allItems, item);
    if (level->unPlacedItems) EraseAll(*level->unPlacedItems, item);
  }

  engine::Node* copy = Managers::ObjectPoolManager::CopyNode(*source, *parent);
  if (!copy) return;  // the copier said why
  copy->SetLocalPose(source->LocalPosition(), source->LocalRotation(), source->LocalScale());
  copy->SetName(source->Name());
  copy->SetActive(true);
  auto* big = copy->GetComponent<MonoObjects::Container>();
  if (!big) {
    engine::LogError("{}: the big container '{}' has no Container", GetNode().Name(),
                     source->Name());
    return;
  }
  level->containers->emplace_back(big);
  big->Activate();
  level->SetWinAllStars(true);
}

}  // namespace Halvex
