/*
 * Runs one level as a chain of fridge sections. StartLevel and TryPassNextSection open a section
 * and start the SectionSetup routine, which fills `containers`, `PlacedItems` and `unPlacedItems`
 * over several frames. RemoveItem and AddItem then move items between the two lists, and when
 * RemoveItem empties the unplaced one it raises the section's stars and money on the bus. The
 * three optionals are empty until the first set-up and are replaced at each later one, so code
 * that can run earlier has to check them.
 */
#include "game/level/level.h"

#include <algorithm>
#include <cmath>

#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/player_data.h"
#include "game/core/wait.h"
#include "game/grid/basket.h"
#include "game/grid/container.h"
#include "game/grid/item.h"
#include "game/level/level_links.h"

namespace MonoObjects {

namespace {

// One shared empty list, so PlacedItemsList can return a reference before the first set-up has
// made the real one.
const Level::ItemList& NoItems() {
  static const Level::ItemList none;
  return none;
}

bool Holds(const Level::ItemList& list, const Item& item) {
  return std::any_of(list.begin(), list.end(),
                     [&](const engine::Ref<Item>& r) { return r.Get() == &item; });
}

// Removes at most one entry and does nothing when the item is not listed. The other entries keep
// their order, which ResetItems needs to find the last placed item at the back.
void EraseFirst(Level::ItemList& list, const Item& item) {
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const engine::Ref<Item>& r) { return r.Get() == &item; });
  if (it != list.end()) list.erase(it);
}

}  // namespace

engine::Node* Level::BasketPos() const { return basket ? &basket->GetNode() : nullptr; }

const Level::ContainerList& Level::Containers() const {
  static const ContainerList none;
  return containers ? *containers : none;
}

const Level::ItemList& Level::PlacedItemsList() const {
  return PlacedItems ? *PlacedItems : NoItems();
}

bool Level::HasNextSection() const { return _fridgeController && _fridgeController->HasSection(); }

// isAtEnd is set at the end of every section and cleared by the next set-up, so it means the end
// of the level only when no section is left.
bool Level::HasReachEnd() const { return !HasNextSection() && isAtEnd; }

void Level::Start() {
  if (_fridgeController) _fridgeController->HideItems();
}

// Rebuilds allItems from the template's two layouts: items inside containers sit two levels below
// a container parent, loose items one level below an item parent. Only the first kind gets
// InitialItem here.
void Level::Initialize(int32_t) {
  allItems.clear();
  if (!_fridgeController) {
    engine::LogError("{}: Level has no fridge controller", GetNode().Name());
    return;
  }
  for (const auto& parent : _fridgeController->GetParentsContainers()) {
    if (!parent) continue;
    for (const auto& containerNode : parent->Children())
      for (const auto& child : containerNode->Children())
        if (Item* item = child->GetComponent<Item>()) {
          item->InitialItem();
          allItems.emplace_back(item);
        }
  }
  for (const auto& parent : _fridgeController->GetItemParents()) {
    if (!parent) continue;
    for (const auto& child : parent->Children())
      if (Item* item = child->GetComponent<Item>()) allItems.emplace_back(item);
  }
}

void Level::StartLevel() {
  if (!_fridgeController || !basket || !moveArea) {
    engine::LogError("{}: Level lacks its fridge controller, basket or move area",
                     GetNode().Name());
    return;
  }
  _fridgeController->TryPassNextSection(*basket, *moveArea);
  StartRoutine(SectionSetup(), SETUP_ROUTINE);
}

bool Level::TryPassNextSection() {
  if (!_fridgeController || !basket || !moveArea) return false;
  if (!_fridgeController->TryPassNextSection(*basket, *moveArea)) {
    // With no section to open, the basket leaves for its start point; the false result lets
    // LevelManager::NextSection start the ending.
    if (basketStartPoint) basket->Move(*basketStartPoint, LAST_BASKET_MOVE_SECONDS);
    return false;
  }
  // Raised before the set-up starts, so its listeners run ahead of this section's OnStart.
  OnNextSection();
  StartRoutine(SectionSetup(), SETUP_ROUTINE);
  return true;
}

// Works in a fixed order: switch off the previous section, empty the lists, wait for the fridge,
// switch on the containers, place the items that start inside them, then spawn the loose ones.
// Each co_await lets other code run, so anything kept across one must be a Ref that is checked
// again.
engine::Routine Level::SectionSetup() {
  isAtEnd = false;
  _isContainersSetup = false;
  OnStart();
  co_await engine::NextFrame{};

  if (containers) {
    for (const auto& c : *containers)
      if (c) c->DeActivate();
    // One check covers both lists: PlacedItems is emplaced just before containers, with no wait
    // between, so it is set whenever containers is.
    for (const auto& i : *PlacedItems)
      if (i) i->DeActivate();
  }
  // Emplacing drops the previous section's entries but does not destroy the items. During the wait
  // that follows the lists exist and are empty, so RemoveItem ignores any item.
  unPlacedItems.emplace();
  PlacedItems.emplace();
  containers.emplace();
  itemsParent = engine::Ref<engine::Node>(
      _fridgeController ? _fridgeController->GetCurrentItemsParent() : nullptr);
  containersParent = engine::Ref<engine::Node>(
      _fridgeController ? _fridgeController->GetCurrentContainersParent() : nullptr);
  co_await Utils::Wait::ForSeconds(CONTAINER_SETUP_DELAY);

  if (engine::Node* parent = containersParent.Get()) {
    for (const auto& child : parent->Children()) {
      Container* c = child->GetComponent<Container>();
      if (!c) {
        engine::LogError("{}: '{}' under the section's container parent has no Container",
                         GetNode().Name(), child->Name());
        continue;
      }
      containers->emplace_back(c);
      c->Activate();
    }
  }
  OnSetupContainersDone();
  _isContainersSetup = true;
  // Cells of the whole section, not of one container: containers with 4, 4 and 6 cells give 14,
  // the number passed to every item's ReserveHighlights.
  size_t containerCells = 0;
  for (const auto& c : *containers)
    if (c) containerCells += c->cells.size();

  // Items that start inside a container settle onto its cells as if dropped there. Listed
  // first: a placement may move an item to another container's node.
  std::vector<engine::Ref<Item>> startItems;
  for (const auto& c : *containers) {
    if (!c) continue;
    for (const auto& child : c->GetNode().Children())
      if (Item* item = child->GetComponent<Item>()) startItems.emplace_back(item);
  }
  Core::PlayerData* playerData = Controllers::PlayerControllerLink::SharedPlayerData();
  if (!startItems.empty() && !playerData)
    engine::LogError("{}: no tuning record (PlayerData); the items inside containers stay unplaced",
                     GetNode().Name());
  for (const auto& ref : startItems) {
    Item* item = ref.Get();
    if (!item) continue;
    allItems.emplace_back(item);
    item->ReserveHighlights(containerCells);
    bool placed = false;
    if (playerData) {
      // The item is in neither list yet, so a RemoveItem call for it during the placement returns
      // at once and cannot end the section early. The result of TryToPlace then picks its list.
      item->Hold(*playerData);
      placed = item->TryToPlace(START_PLACE_SPEED, true);
    }
    (placed ? *PlacedItems : *unPlacedItems).emplace_back(item);
    item->Activate();
  }

  // The stop flag is read only here: the containers and their items are ready, but no loose item
  // is listed or spawned. Setting it later does not interrupt the spawning below.
  if (_stop) co_return;

  // Listed first, and all counted as unplaced before the first one drops: a loose item the
  // player places while the basket is still filling leaves the item parent (walking the live
  // children would skip the next one), and it must not find the unplaced list empty and end the
  // section while items are still to come.
  std::vector<engine::Ref<Item>> loose;
  if (engine::Node* parent = itemsParent.Get())
    for (const auto& child : parent->Children()) {
      Item* item = child->GetComponent<Item>();
      if (!item) {
        engine::LogError("{}: '{}' under the section's item parent has no Item", GetNode().Name(),
                         child->Name());
        continue;
      }
      item->ReserveHighlights(containerCells);
      loose.emplace_back(item);
    }
  for (const auto& ref : loose) unPlacedItems->push_back(ref);
  // Every placement moves one across, and the items that started inside are there already.
  PlacedItems->reserve(PlacedItems->size() + unPlacedItems->size());
  // Frames pass between spawns, so each item is looked up again when its turn comes. At 0.1 s
  // apart, 20 loose items take about 2 s.
  for (const auto& ref : loose) {
    Item* item = ref.Get();
    if (!item) continue;
    if (basket) basket->Spawn(*item);
    co_await Utils::Wait::ForSeconds(SPAWN_INTERVAL);
  }
}

// Three times the uniform share, rounded up. Of 4 containers, 0 uniform give 0 stars, 1 gives 1
// (0.75), 2 give 2 (1.5), and 3 already give 3 (2.25).
int32_t Level::Stars(int32_t uniformCount, int32_t containerCount) {
  if (containerCount <= 0) return 3;  // nothing to mix up
  // Single precision on purpose: for 1..12 containers it gives the exact ceiling.
  const float share = static_cast<float>(uniformCount) / static_cast<float>(containerCount) * 3.f;
  return static_cast<int32_t>(std::ceil(share));
}

// Starts from all containers and takes one off for each that mixes ids, so empty containers count
// as uniform. With contents {A, A}, {A, B} and {} the result is 3 - 1 = 2. `containers` must be
// set.
int32_t Level::UniformContainerCount() const {
  int32_t uniform = static_cast<int32_t>(containers->size());
  for (const auto& ref : *containers) {
    const Container* c = ref.Get();
    if (!c) continue;
    const Item* first = nullptr;
    for (const auto& i : c->items) {
      const Item* item = i.Get();
      if (!item) continue;
      if (!first) {
        first = item;
      } else if (item->id != first->id) {
        --uniform;
        break;
      }
    }
  }
  return uniform;
}

// An item that is not listed as unplaced is ignored, so a repeated call neither counts it twice
// nor finishes the section again.
void Level::RemoveItem(Item& itemToRemove) {
  if (!unPlacedItems || !Holds(*unPlacedItems, itemToRemove)) return;
  EraseFirst(*unPlacedItems, itemToRemove);
  PlacedItems->emplace_back(&itemToRemove);
  if (unPlacedItems->empty()) {
    const int32_t count = static_cast<int32_t>(containers->size());
    const int32_t stars = _winAllStars ? 3 : Stars(UniformContainerCount(), count);
    // The last item has already been moved across, so it is paid for too: 12 placed items give
    // 120.
    const int32_t money = static_cast<int32_t>(PlacedItems->size()) * MONEY_PER_ITEM;
    // A local passed by pointer: handlers must read it before TriggerAction returns and must not
    // keep the address.
    const Core::ActionData::SectionObjectiveFinishData data(stars, money);
    if (auto* bus = Managers::ActionManager::Instance())
      bus->TriggerAction(Core::ActionIDHolder::OnSectionObjectiveFinish(), &data);
    if (basket) basket->Fireworks();
  }
  OnRemoveItem(itemToRemove);
}

// Puts the item back on the unplaced list, despite the parameter's name. The check for an existing
// entry keeps that list free of duplicates.
void Level::AddItem(Item& itemToRemove) {
  if (!unPlacedItems) {
    engine::LogWarning("{}: AddItem before the first section set-up ignored", GetNode().Name());
    return;
  }
  if (Holds(*unPlacedItems, itemToRemove)) {
    engine::Log::Write("Already placed Item");
    return;
  }
  unPlacedItems->emplace_back(&itemToRemove);
  EraseFirst(*PlacedItems, itemToRemove);
  OnAddItem(itemToRemove);
}

// isAtEnd is set last, so an OnWin listener that asks HasReachEnd still gets the answer from
// before this call.
void Level::OnLevelEnd() {
  for (const auto& p : _confetti)
    if (p) p->Play();
  OnWin();
  isAtEnd = true;
}

// RemoveItem appends, so the back of the list is the item placed last. The lists change at once
// while the item is still rising; it goes to the basket when the 0.3 s tween ends. No OnAddItem is
// raised here.
void Level::ResetItems() {
  if (!PlacedItems || PlacedItems->empty()) return;
  engine::Ref<Item> last = PlacedItems->back();
  PlacedItems->pop_back();
  if (Item* item = last.Get()) {
    engine::Node& node = item->GetNode();
    engine::Ref<Basket> target = basket;
    engine::Tween::Move(node, node.Position() + glm::vec3(0.f, 5.f, 0.f), 0.3f)
        .SetEase(engine::Ease::Linear)
        .SetId(engine::TweenId(node))
        .OnComplete([last, target] {
          // Item and basket are held as Refs because either may be destroyed while the tween runs.
          if (last && target) last->ReturnToBasket(*target, 1.f);
        });
    unPlacedItems->push_back(last);
  }
}

void Level::HideItems() {
  for (const auto& i : PlacedItemsList())
    if (i) i->GetNode().SetActive(false);
  if (unPlacedItems)
    for (const auto& i : *unPlacedItems)
      if (i) i->GetNode().SetActive(false);
}

void Level::EatItems() { StartRoutine(EatRoutine(), EAT_ROUTINE); }

// Sends random items to one point in batches. At the default 5 items every 0.05 s, 60 items leave
// in 12 batches, about 0.6 s. The 0.8 s shrink ends inside the 1 s jump, after which the node is
// switched off.
engine::Routine Level::EatRoutine() {
  static const glm::vec3 EAT_POINT{0.f, 24.f, 0.f};
  while (!allItems.empty()) {
    for (int32_t n = 0; n < itemEatRate && !allItems.empty(); ++n) {
      const int index = engine::Random::Global().Range(0, static_cast<int>(allItems.size()));
      engine::Ref<Item> ref = allItems[static_cast<size_t>(index)];
      Item* item = ref.Get();
      if (!item) continue;  // a destroyed item's entry stays
      engine::Node& node = item->GetNode();
      engine::Ref<engine::Node> nodeRef(node);
      engine::Tween::Scale(node, 0.f, 0.8f).SetId(engine::TweenId(node));
      engine::Tween::Jump(node, EAT_POINT, 1.f, 1, 1.f)
          .SetId(engine::TweenId(node))
          .OnComplete([nodeRef] {
            if (nodeRef) nodeRef->SetActive(false);
          });
      // Taken off the list when its flight starts, not when it ends, so it cannot be picked twice
      // from this entry and GetData's count falls during eating.
      EraseFirst(allItems, *item);
    }
    co_await Utils::Wait::ForSeconds(itemEatInterval);
  }
}

void Level::CloseFridge() {
  if (_fridgeController) _fridgeController->CloseAll();
}

Core::ActionData::LevelData Level::GetData() const {
  return Core::ActionData::LevelData(static_cast<int32_t>(allItems.size()));
}

void Level::DestroyLevel() { GetScene().Destroy(GetNode()); }

}  // namespace MonoObjects
