/*
 * Records the items resting on a container and celebrates once its cells all hold items of one id.
 * PlaceItem runs the filled test over the cells, not over `items`, and a full grid starts a
 * routine that gathers the distinct items, hops them one after another, fires a pooled burst,
 * bounces the mesh and then asks for an interstitial. The custom path enters the same Celebrate
 * with a copy of `items`. Showing and hiding the cells hangs on the bus actions, subscribed on
 * waking and dropped in DeActivate.
 */
#include "game/grid/container.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "engine/core/node.h"
#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/object_pool_manager.h"
#include "game/core/wait.h"
#include "game/grid/cell.h"
#include "game/grid/container_particle.h"
#include "game/grid/item.h"
#include "game/services/interstitial.h"

namespace MonoObjects {

namespace {

constexpr float FIRST_WAIT = 0.15f;
constexpr float ITEM_INTERVAL = 0.1f;
constexpr float JUMP_HEIGHT = 2.f;
constexpr float JUMP_DURATION = 0.4f;
constexpr float BOUNCE_WEIGHT = 2.25f;
constexpr float BOUNCE_REST_WEIGHT = 1.f;
constexpr float BOUNCE_DURATION = 0.35f;
constexpr float AD_DELAY = 1.5f;

// The height shape towards `weight`, ending with the mesh. Every callback holds one Ref, which
// fits std::function's own room: a bounce allocates nothing.
engine::TweenHandle HeightTween(engine::Ref<engine::SkinnedMeshRenderer> ref, float weight) {
  // SetLink dereferences the Ref at once, so the mesh must be alive on entry; the getter and
  // setter test it again because they run on later frames.
  return engine::Tween::To(
             [ref] { return ref ? ref->GetBlendShapeWeight(Container::HEIGHT_SHAPE) : 0.f; },
             [ref](float w) {
               if (ref) ref->SetBlendShapeWeight(Container::HEIGHT_SHAPE, w);
             },
             weight, BOUNCE_DURATION)
      .SetLink(*ref);
}

}  // namespace

void Container::Awake() {
  // Has to run before subscribing: the base step calls the virtual DeActivate, which here removes
  // both listeners again.
  Cellular::Awake();
  items.clear();
  // An item covers at least one cell: placing never grows these.
  items.reserve(cells.size());
  _spareList.reserve(cells.size());
  if (auto* bus = Managers::ActionManager::Instance()) {
    bus->AddAction(Core::ActionIDHolder::ItemHold(),
                   Core::ActionDelegateWithData::Of(this, &Container::ShowCells));
    bus->AddAction(Core::ActionIDHolder::ItemDrop(),
                   Core::ActionDelegateWithData::Of(this, &Container::HideCells));
  }
}

void Container::ShowCells() {
  for (const auto& c : cells)
    if (auto* cell = c.Get()) cell->ShowCell();
}

void Container::HideCells() {
  for (const auto& c : cells)
    if (auto* cell = c.Get()) cell->HideCell();
}

void Container::Activate() {
  Cellular::Activate();
  // Its node's children (mesh, cells, trim) are all made by now; placing never grows the list.
  GetNode().ReserveChildren(GetNode().ChildCount() + cells.size());
}

void Container::DeActivate() {
  Cellular::DeActivate();
  HideCells();
  if (auto* bus = Managers::ActionManager::Instance()) {
    bus->RemoveListener(Core::ActionIDHolder::ItemHold(),
                        Core::ActionDelegateWithData::Of(this, &Container::ShowCells));
    bus->RemoveListener(Core::ActionIDHolder::ItemDrop(),
                        Core::ActionDelegateWithData::Of(this, &Container::HideCells));
  }
}

void Container::CreateGrid() {
  auto* mesh = container.Get();
  if (!mesh) return;
  GetNode().SetName(fmt::format("Container {}x{}", rows, columns));
  mesh->SetBlendShapeWeight(WIDTH_SHAPE, static_cast<float>(columns - 1));
  mesh->SetBlendShapeWeight(DEPTH_SHAPE, static_cast<float>(rows - 1));
}

void Container::OnHeightEdited() {
  if (auto* mesh = container.Get()) mesh->SetBlendShapeWeight(HEIGHT_SHAPE, height);
}

// The cells must already point at the item through holdingItem, because the filled test and the
// celebration's list are both read from them.
void Container::PlaceItem(Item& item) {
  items.emplace_back(&item);
  if (IsContainerFilled()) {
    StartRoutine(AnimateItems(), "AnimateItems");
    engine::Log::Write("Container is Filled");
  }
  OnPlaceItem.Invoke(item);
}

void Container::AddCustomItem(Item& item) { items.emplace_back(&item); }

void Container::AnimateAllCustomItems() { StartRoutine(CustomAnim(), "CustomAnim"); }

// The first cell's item sets the id to match, so different items with equal ids count as one kind.
// One empty cell, or an empty cell list, means not filled.
bool Container::IsContainerFilled() const {
  if (cells.empty()) return false;
  const Cell* firstCell = cells.front().Get();
  const Item* first = firstCell ? firstCell->holdingItem.Get() : nullptr;
  if (!first) return false;
  for (const auto& c : cells) {
    const Cell* cell = c.Get();
    const Item* held = cell ? cell->holdingItem.Get() : nullptr;
    if (!held || held->id != first->id) return false;
  }
  return true;
}

// An item covering several cells is kept only at its first meeting: cells A, A, B, empty give B,
// A.
template <typename List>
void Container::CollectItems(List& out) const {
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    const Cell* cell = it->Get();
    Item* held = cell ? cell->holdingItem.Get() : nullptr;
    if (!held) continue;
    const typename List::value_type entry(held);
    if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
  }
}

std::vector<Item*> Container::GetItems() const {
  std::vector<Item*> out;
  CollectItems(out);
  return out;
}

engine::Routine Container::AnimateItems() {
  // Moving the buffer out leaves the member empty for an overlapping celebration. The clear drops
  // the Refs that came back with it from the last one.
  std::vector<engine::Ref<Item>> list = std::move(_spareList);
  list.clear();
  CollectItems(list);
  co_await Utils::Wait::ForSeconds(FIRST_WAIT);
  co_await Celebrate(std::move(list));
}

engine::Routine Container::CustomAnim() {
  // Walks a copy: the live list may change while the items hop.
  co_await Celebrate(items);
}

// The list is taken by value so that it lives in the routine across its waits. Hops start 0.1 s
// apart but last 0.4 s, so they overlap: with 3 items the last starts at about 0.3 s, and the
// burst and bounce follow at once while it is still in the air.
engine::Routine Container::Celebrate(std::vector<engine::Ref<Item>> list) {
  for (const auto& ref : list) {
    co_await Utils::Wait::ForSeconds(ITEM_INTERVAL);
    Item* item = ref.Get();
    if (!item) continue;  // destroyed while the others hopped
    // Ends any running glide or hop first, so the position read below is where that tween ends and
    // the new hop lands there.
    item->KillTweens(true);
    engine::Node& node = item->GetNode();
    engine::Tween::Jump(node, node.Position(), JUMP_HEIGHT, 1, JUMP_DURATION, false)
        .SetId(engine::TweenId(node));
  }
  if (list.capacity() > _spareList.capacity()) _spareList = std::move(list);  // for the next one
  if (auto* pool = Managers::ObjectPoolManager::Instance())
    if (auto* burst = pool->GetFromPool<ContainerParticle>())
      burst->Activate(rows, columns, GetNode().Position());
  Bounce();
  co_await Utils::Wait::ForSeconds(AD_DELAY);
  Halvex::ShowInterstitial([] {});
}

void Container::Bounce() {
  auto* mesh = container.Get();
  if (!mesh) return;
  engine::Ref<engine::SkinnedMeshRenderer> ref(mesh);
  HeightTween(ref, BOUNCE_WEIGHT).SetEase(engine::Ease::InOutBack).OnComplete([ref] {
    // Settling starts only when the rise has ended, so the two tweens never drive the shape
    // together.
    if (ref) HeightTween(ref, BOUNCE_REST_WEIGHT).SetEase(engine::Ease::OutExpo);
  });
}

}  // namespace MonoObjects
