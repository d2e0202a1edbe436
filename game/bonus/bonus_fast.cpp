#include "game/bonus/bonus_fast.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/rigidbody.h"
#include "engine/tween/tween.h"
#include "game/core/wait.h"
#include "game/grid/basket.h"
#include "game/grid/cell.h"
#include "game/grid/container.h"
#include "game/grid/item.h"
#include "game/level/level.h"

namespace Halvex {

using MonoObjects::Cell;
using MonoObjects::Container;
using MonoObjects::Item;

namespace {

Container* OwnerContainer(const Cell& containerCell) {
  return dynamic_cast<Container*>(containerCell.cellular.Get());
}

// The container cell under cell (row, column) of an item whose first cell is on `first`; null
// outside the grid.
Cell* GridCell(const Container& c, glm::ivec2 first, int row, int column) {
  const int r = first.x + row, k = first.y + column;
  if (r < 0 || k < 0 || r >= static_cast<int>(c.LocalGridArea.size())) return nullptr;
  const auto& line = c.LocalGridArea[static_cast<size_t>(r)];
  return k < static_cast<int>(line.size()) ? line[static_cast<size_t>(k)].Get() : nullptr;
}

// Moves the item's cell links from wherever it rested onto its slot of `target`, so the grid
// says what the player sees: the cells it leaves are free, the cells it covers are taken.
void Relink(Item& item, Container& target, glm::ivec2 first) {
  for (const auto& ref : item.cells) {
    Cell* own = ref.Get();
    Cell* old = own ? own->containerCell.Get() : nullptr;
    if (!old) continue;
    if (old->holdingItem.Get() == &item) old->holdingItem.Reset();
    own->containerCell.Reset();
    // The target's own record of a dropped item stays: the fill records it once more.
    if (Container* owner = OwnerContainer(*old); owner && owner != &target)
      std::erase_if(owner->items, [&](const engine::Ref<Item>& r) { return r.Get() == &item; });
  }
  for (const auto& ref : item.cells) {
    Cell* own = ref.Get();
    if (!own) continue;
    if (Cell* under = GridCell(target, first, own->location.x, own->location.y)) {
      own->containerCell = engine::Ref<Cell>(under);
      under->holdingItem = engine::Ref<Item>(&item);
    }
  }
  item.container = engine::Ref<Container>(&target);
  item.SetIsPlaced(true);
}

}  // namespace

void BonusFast::Awake() {
  if (!JoinLevel()) return;
  _level->OnStart.Add([this] { InitLevel(); }, this);
  _level->OnWin.Add([this] { UnsetBonus(); }, this);
}

void BonusFast::Append(Item& item) { _itemDic[item.id].emplace_back(&item); }

void BonusFast::InitLevel() {
  _itemDic.clear();
  GetAllItems();
  InitContainers();
}

void BonusFast::GetAllItems() {
  engine::Node* parent = _fridge ? _fridge->GetCurrentItemsParent() : nullptr;
  if (!parent) return;
  for (const auto& child : parent->Children())
    if (Item* item = child->GetComponent<Item>()) Append(*item);
}

void BonusFast::InitContainers() {
  engine::Node* parent = _fridge ? _fridge->GetCurrentContainersParent() : nullptr;
  if (!parent) return;
  std::vector<Item*> inside;
  for (const auto& child : parent->Children()) child->GetComponentsInChildren<Item>(inside, false);
  for (const auto& child : parent->Children()) {
    Container* c = child->GetComponent<Container>();
    if (!c) continue;
    // Each section has its own containers, so a subscription is never made twice; the weak
    // references keep a late placement from reaching a bonus or container that has gone.
    engine::Ref<BonusFast> self(this);
    engine::Ref<Container> container(c);
    c->OnPlaceItem.Add(
        [self, container](Item& item) {
          if (self && container) self->PlaceItems(*container, item);
        },
        this);
  }
  for (Item* item : inside) Append(*item);
}

BonusFast::Layout BonusFast::LayOut(int count, int containerRows, int containerColumns, int rows,
                                    int columns) {
  Layout out;
  if (count <= 0) return out;
  const float R = static_cast<float>(containerRows), C = static_cast<float>(containerColumns);
  const float r = static_cast<float>(rows), c = static_cast<float>(columns);
  int rho = 0, kappa = 0;  // row and column of the next item's first cell
  int w = columns, h = rows;
  bool wrapped = false, fits = false;
  for (int i = 0; i < count; ++i) {
    out.positions.emplace_back(c * 0.5f - C * 0.5f + static_cast<float>(kappa), 0.f,
                               r * 0.5f - R * 0.5f + static_cast<float>(rho));
    out.firstCells.emplace_back(rho, kappa);
    if (i == count - 1) {
      fits = true;
      break;
    }
    kappa += columns;
    if (kappa + columns <= containerColumns) {
      if (!wrapped) w += columns;
      continue;
    }
    rho += rows;
    wrapped = true;
    if (rho + rows > containerRows) break;
    kappa = 0;
    h += rows;
  }
  out.accepted =
      fits && static_cast<float>(w) * static_cast<float>(h) ==
                  static_cast<float>(containerRows) * static_cast<float>(containerColumns);
  return out;
}

void BonusFast::PlaceItems(Container& container, Item& item) {
  if (!_useBonus || !item.IsActive()) return;
  auto found = _itemDic.find(item.id);
  if (found == _itemDic.end()) return;
  ItemList group;
  for (const auto& ref : found->second)
    if (ref && !ref->IsDestroyed()) group.push_back(ref);

  Layout layout = LayOut(static_cast<int>(group.size()), container.Rows(), container.Columns(),
                         item.Rows(), item.Columns());
  // The layout covers the whole container: groceries of another kind already on it would end up
  // under the group, two on one cell.
  if (layout.accepted)
    for (size_t k = 0; k < group.size() && layout.accepted; ++k)
      for (int r = 0; r < item.Rows() && layout.accepted; ++r)
        for (int c = 0; c < item.Columns(); ++c) {
          const Cell* cell = GridCell(container, layout.firstCells[k], r, c);
          const Item* holder = cell ? cell->holdingItem.Get() : nullptr;
          if (!cell || (holder && std::none_of(group.begin(), group.end(),
                                               [&](const auto& g) { return g.Get() == holder; }))) {
            layout.accepted = false;
            break;
          }
        }

  if (!layout.accepted) {
    if (MonoObjects::Basket* basket = item.GetBasket())
      item.ReturnToBasket(*basket, REFUSED_RETURN_SECONDS);
    return;
  }
  StartRoutine(FillProcess(std::move(group), std::move(layout.positions),
                           std::move(layout.firstCells), engine::Ref<Container>(&container)),
               "FillProcess");
  item.SetStopMove(true);
}

engine::Routine BonusFast::FillProcess(ItemList items, std::vector<glm::vec3> positions,
                                       std::vector<glm::ivec2> firstCells,
                                       engine::Ref<Container> container) {
  for (size_t k = 0; k < items.size(); ++k) {
    Item* item = items[k].Get();
    Container* target = container.Get();
    if (!target) co_return;  // its section went with it
    if (!item) continue;
    if (MonoObjects::Level* level = _level.Get()) level->RemoveItem(*item);
    Relink(*item, *target, firstCells[k]);
    engine::Node& node = item->GetNode();
    item->KillTweens(false);  // a slide into the basket or an old glide must not pull it back
    engine::Ref<engine::Node> nodeRef(node);
    engine::Ref<engine::Node> targetNode(target->GetNode());
    engine::Tween::Move(node, target->GetNode().Position() + positions[k], FILL_STEP_SECONDS)
        .SetId(engine::TweenId(node))
        .OnComplete([nodeRef, targetNode] {
          if (nodeRef && targetNode) nodeRef->SetParent(targetNode.Get(), true);
        });
    node.SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
    if (auto* body = item->_rigidbody.Get()) body->SetIsKinematic(true);
    co_await Utils::Wait::ForSeconds(FILL_STEP_SECONDS);
    if (Container* c = container.Get(); c && items[k]) c->AddCustomItem(*items[k]);
  }
  if (Container* c = container.Get()) c->AnimateAllCustomItems();
}

}  // namespace Halvex
