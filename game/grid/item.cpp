/*
 * Carries a grid-shaped object through pick-up, live highlight, release and landing. Hold takes
 * the item off its container cells and starts the highlight routine; TryToPlace stops that
 * routine, probes once more and picks between basket, free fall, placing, a nudge and going back.
 * A placement is a two-way link: the item's cell points at the container cell through
 * `containerCell`, and that cell points back through `holdingItem`. Place writes both sides, while
 * a hold clears only `holdingItem`, so Cancel can restore the old place from the links that
 * remain. Hold must come before TryToPlace because it hands over `playerData`.
 */
#include "game/grid/item.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderer.h"
#include "game/core/object_pool_manager.h"
#include "game/core/player_data.h"
#include "game/core/wait.h"
#include "game/grid/basket.h"
#include "game/grid/cell.h"
#include "game/grid/container.h"
#include "game/grid/grid_probe.h"

namespace MonoObjects {

namespace {

const glm::quat IDENTITY{1.f, 0.f, 0.f, 0.f};

// Null when the cell has no owner or its owner is not a Container, since dynamic_cast passes null
// through; callers test the result.
Container* OwnerContainer(const Cell& containerCell) {
  return dynamic_cast<Container*>(containerCell.cellular.Get());
}

}  // namespace

// ---- switching ----------------------------------------------------------------------------

void Item::Awake() {
  Cellular::Awake();
  // ResetItem returns the item to this position.
  startingPoint = GetNode().Position();
  // A probe finds at most one container cell per own cell: with room for all of them, picking
  // up, dragging and letting go never grow these lists in play.
  for (CellList* list : {&highlightedCells, &currentHighlightedCells, &itemHoldingCellsForHighlight,
                         &containerCells, &itemHoldingCells, &oldContainerCells})
    list->reserve(cells.size());
}

void Item::DeActivate() {
  Cellular::DeActivate();
  if (auto* c = cellularCollider.Get()) c->SetEnabled(false);
}

void Item::Activate() {
  Cellular::Activate();
  if (auto* c = cellularCollider.Get()) c->SetEnabled(true);
}

// Reads the collider alone, so an item without one reports inactive even after Activate.
bool Item::IsActive() const {
  const auto* c = cellularCollider.Get();
  return c && c->Enabled();
}

void Item::InitialItem() {
  SetKinematic(true);
  DeActivate();
}

void Item::ResetItem() { GetNode().SetPosition(startingPoint); }

void Item::BackToBasket() { SetKinematic(false); }

void Item::SetKinematic(bool kinematic) {
  if (auto* rb = _rigidbody.Get()) rb->SetIsKinematic(kinematic);
}

Basket* Item::GetBasket() const { return basket.Get(); }

// ---- authoring ----------------------------------------------------------------------------

void Item::CreateGrid() {
  engine::Node* parent = modelParent.Get();
  if (!parent || parent->ChildCount() == 0) return;
  engine::Node& model = *parent->Child(0);
  engine::Collider* previous = cellularCollider.Get();
  // On a first build the collider already on the model counts as the previous one, so it is
  // replaced rather than left beside the new one.
  if (!previous) previous = model.GetComponent<engine::Collider>();

  const float r = static_cast<float>(rows);
  const float c = static_cast<float>(columns);
  engine::Collider* made = nullptr;
  switch (typeOfCollider) {
    case ColliderType::BoxCollider: {
      auto* oldBox = dynamic_cast<engine::BoxCollider*>(previous);
      auto& box = model.AddComponent<engine::BoxCollider>();
      // Only the footprint comes from the grid; the height is carried over from the old box. With
      // rows 1, columns 2, cellSize 1 and an old height of 0.5, the size is (2, 0.5, 1) and the
      // centre y is 0.25, which puts the bottom face at the model's origin.
      const float h = oldBox ? oldBox->Size().y : box.Size().y;
      box.SetSize({cellSize * c, h, cellSize * r});
      box.SetCenter({0.f, h * 0.5f, 0.f});
      made = &box;
      break;
    }
    case ColliderType::CapsuleCollider: {
      auto& capsule = model.AddComponent<engine::CapsuleCollider>();
      // The longer side of the grid gives both axis and height; a square grid takes the else
      // branch and axis 0.
      if (columns < rows) {
        capsule.SetDirection(2);
        capsule.SetHeight(r);
      } else {
        capsule.SetDirection(0);
        capsule.SetHeight(c);
      }
      made = &capsule;
      break;
    }
    case ColliderType::SphereCollider: {
      auto& sphere = model.AddComponent<engine::SphereCollider>();
      // The sphere fits the shorter side. With rows 2, columns 3 and cellSize 1, m is 2, the
      // radius 1 and the centre y 0.5, so its lowest point is at -0.5, half a cell below the
      // model's origin.
      const float m = std::min(r, c);
      sphere.SetRadius(m * 0.5f);
      sphere.SetCenter({0.f, m * 0.5f - cellSize * 0.5f, 0.f});
      made = &sphere;
      break;
    }
    case ColliderType::MeshCollider: {
      auto& mesh = model.AddComponent<engine::MeshCollider>();
      if (auto* renderer = model.GetComponent<engine::MeshRenderer>()) {
        mesh.SetPoints(renderer->GetMesh().positions);
      }
      made = &mesh;
      break;
    }
    default:
      // Returns before `cellularCollider` is touched, so the previous collider stays in use.
      engine::LogError("{}: collider type {} is out of range", GetNode().Name(),
                       static_cast<int32_t>(typeOfCollider));
      return;
  }
  cellularCollider = engine::Ref<engine::Collider>(made);

  // One handle per model: an earlier build's handle is reused rather than doubled.
  auto* handle = model.GetComponent<ItemHandle>();
  if (!handle) handle = &model.AddComponent<ItemHandle>();
  handle->Init(*this);

  // Goes at the end of the frame; the tool steps a frame after building.
  if (previous && previous != made) GetScene().Destroy(*previous);
}

// ---- probes, fit test, highlight ----------------------------------------------------------

bool Item::TryGetCell(uint32_t layerMask, const Cell& itemCell, Cell*& found) const {
  return grid_detail::TryGetObjectOfType<Cell>(itemCell.WorldPosition(), itemCell.Down(), layerMask,
                                               found);
}

bool Item::TryGetBasket(uint32_t layerMask, const Cell& itemCell, Basket*& found) const {
  return grid_detail::TryGetObjectOfType<Basket>(itemCell.WorldPosition(), itemCell.Down(),
                                                 layerMask, found);
}

// A fit needs one container cell found per footprint cell, all of one owner and none occupied. A 1
// x 2 item hanging over an edge finds one cell instead of two and fails on the count; so does one
// that finds nothing.
bool Item::IsPlaceFree(const CellList& cellsUnder, const CellList& holdingCells) const {
  if (!cellsUnder.empty()) {
    const Cellular* owner = cellsUnder.front() ? cellsUnder.front()->cellular.Get() : nullptr;
    for (const auto& c : cellsUnder)
      if (!c || c->cellular.Get() != owner) return false;
  }
  return cellsUnder.size() == static_cast<size_t>(rows) * static_cast<size_t>(columns) &&
         holdingCells.empty();
}

// The pass comes before the wait, so a hold starts with a highlight and not with a pause. The
// interval is read again each round, so a changed value applies from the next wait.
engine::Routine Item::HighlightCor() {
  for (;;) {
    HighlightPass();
    const float interval =
        playerData ? playerData->highlightInterval : Core::PlayerData{}.highlightInterval;
    co_await Utils::Wait::ForSeconds(interval);
  }
}

void Item::HighlightPass() {
  // Goes through every cell listed since the hold, so those lit by the previous pass go dark even
  // when the item has moved off them.
  RemoveHighlights();
  itemHoldingCellsForHighlight.clear();  // emptied, capacity kept: a pass allocates nothing
  currentHighlightedCells.clear();
  const uint32_t mask = playerData ? static_cast<uint32_t>(playerData->containerCellLayerMask) : 0u;
  for (const auto& ref : cells) {
    const Cell* itemCell = ref.Get();
    Cell* found = nullptr;
    if (!itemCell || !TryGetCell(mask, *itemCell, found)) continue;
    engine::Ref<Cell> f(found);
    // Dragging back over a cell must not list it twice; the list then grows no longer than the
    // number of different cells passed over.
    if (std::find(highlightedCells.begin(), highlightedCells.end(), f) == highlightedCells.end())
      highlightedCells.push_back(f);
    currentHighlightedCells.push_back(f);
    if (found->IsGridOccupied()) itemHoldingCellsForHighlight.push_back(f);
  }
  // One verdict covers the whole footprint: a single occupied cell gives all the cells found the
  // "can't place" highlight.
  Highlight(IsPlaceFree(currentHighlightedCells, itemHoldingCellsForHighlight));
}

void Item::RemoveHighlights() {
  for (const auto& c : highlightedCells)
    if (c) c->RemoveHighlight();
}

void Item::Highlight(bool isPlaceFree) {
  RemoveHighlights();
  for (const auto& c : currentHighlightedCells)
    if (c) c->DoHighlight(isPlaceFree);
}

// ---- hold and release ---------------------------------------------------------------------

void Item::RemoveFrom(Container& c, Item& item) {
  // Does nothing when the item is not listed, so LeaveContainerCells can call it once per linked
  // cell although the first call already removes the item.
  std::erase_if(c.items, [&item](const engine::Ref<Item>& r) { return r.Get() == &item; });
}

// Frees the container cells under the item and takes it off their container's list. A hold
// remembers them (oldContainerCells) for a cancel; a return to the basket forgets the links.
void Item::LeaveContainerCells(bool forgetLinks) {
  for (const auto& ref : cells) {
    Cell* itemCell = ref.Get();
    Cell* cc = itemCell ? itemCell->containerCell.Get() : nullptr;
    if (!cc) continue;
    // Stores the item's own cell, not the container cell; the way back is that cell's
    // `containerCell`, which a hold leaves set.
    if (!forgetLinks) oldContainerCells.push_back(ref);
    cc->holdingItem.Reset();
    if (Container* owner = OwnerContainer(*cc)) RemoveFrom(*owner, *this);
    if (forgetLinks) itemCell->containerCell.Reset();
  }
}

void Item::Hold(Core::PlayerData& _playerData) {
  // A glide still running from an earlier placement would go on moving the item in the player's
  // hand.
  KillTweens(false);
  engine::Node& node = GetNode();
  oldPlace = node.Position();
  playerData = engine::Ref<Core::PlayerData>(&_playerData);
  SetKinematic(true);
  node.SetRotation(IDENTITY);
  // A landing still pending from an earlier release must not place the item while it is held.
  hasPlaceToFit = false;

  // Must run before `highlightedCells` is emptied, as it finds the lit cells through that list.
  // `oldContainerCells` is likewise emptied before LeaveContainerCells appends to it.
  RemoveHighlights();
  oldContainerCells.clear();
  highlightedCells.clear();
  currentHighlightedCells.clear();

  // Freed before the highlight starts, so the passes see the old place without this item in it.
  LeaveContainerCells(false);
  StartRoutine(HighlightCor(), HIGHLIGHT_ROUTINE);
}

// Dereferences `playerData`, so the caller checks it first. Cells whose probe misses are skipped,
// which shifts later entries: `containerCells` matches `cells` index by index only when none
// missed, and the count test in IsPlaceFree rejects the other cases before Place pairs them.
void Item::ProbePass() {
  itemHoldingCells.clear();
  containerCells.clear();
  const uint32_t freeForm = static_cast<uint32_t>(playerData->freeFormLayerMask);
  const uint32_t cellMask = static_cast<uint32_t>(playerData->containerCellLayerMask);
  for (const auto& ref : cells) {
    const Cell* itemCell = ref.Get();
    if (!itemCell) continue;
    // The first basket found is kept, and later cells skip this ray.
    if (!basket) {
      Basket* b = nullptr;
      if (TryGetBasket(freeForm, *itemCell, b)) basket = engine::Ref<Basket>(b);
    }
    Cell* found = nullptr;
    if (TryGetCell(cellMask, *itemCell, found)) {
      containerCells.emplace_back(found);
      if (found->IsGridOccupied()) itemHoldingCells.emplace_back(found);
    }
  }
}

bool Item::TryToPlace(float /*speed*/, bool canDropInCell) {
  assert(playerData && "TryToPlace needs a Hold before it");
  StopRoutine(HIGHLIGHT_ROUTINE);
  // With asserts compiled out, a release without a hold ends here as a plain fall.
  if (!playerData) {
    Drop();
    return false;
  }
  ProbePass();

  bool result = false;
  // The basket takes precedence over `canDropInCell` and over free cells below.
  if (Basket* b = basket.Get()) {
    ReturnToBasket(*b, BASKET_RETURN_SECONDS);
  } else if (!canDropInCell) {
    Drop();
  } else if (IsPlaceFree(containerCells, itemHoldingCells)) {
    if (playerData->doPhysicsOnPlace) {
      // The cells stay in `containerCells` for OnCollisionEnter to use on landing; true is
      // returned now, though the landing can still be refused there.
      hasPlaceToFit = true;
      Drop();
      result = true;
    } else {
      result = Place(containerCells, placeSpeed);
    }
  } else {
    engine::Node& node = GetNode();
    const glm::vec3 p = node.Position();
    bool placed = false;
    for (const glm::vec3& d : directions) {
      // The item is moved only for the probe and put back before the test, so a placement glides
      // from where it was let go. With cellSize 0.5, direction (1, 0, 0) probes 0.5 further along
      // x. The first direction that fits wins, so the order of `directions` is a preference.
      node.SetPosition(p + d * cellSize);
      ProbePass();  // a basket found here is kept, but does not send the item back now
      node.SetPosition(p);
      if (IsPlaceFree(containerCells, itemHoldingCells)) {
        result = Place(containerCells, placeSpeed);
        placed = true;
        break;
      }
    }
    if (!placed) result = Cancel();
  }

  RemoveHighlights();
  return result;
}

bool Item::Place(const CellList& placeCells, float speed) {
  // Set before PlaceItem, so whoever reacts to the placement already sees the item as placed.
  _isPlaced = true;
  const size_t n = std::min(cells.size(), placeCells.size());
  for (size_t i = 0; i < n; ++i) {
    Cell* itemCell = cells[i].Get();
    Cell* cc = placeCells[i].Get();
    if (!itemCell || !cc) continue;
    // Both sides are written together: the item's link is what it later leaves by, the container
    // cell's link marks who holds it.
    itemCell->containerCell = engine::Ref<Cell>(cc);
    cc->holdingItem = engine::Ref<Item>(this);
  }
  Cell* firstLink = !cells.empty() && cells.front() ? cells.front()->containerCell.Get() : nullptr;
  Container* owner = firstLink ? OwnerContainer(*firstLink) : nullptr;
  container = engine::Ref<Container>(owner);
  if (owner) {
    // The parent is set before PlaceItem because the check after it uses the parent to tell
    // whether the item was sent elsewhere meanwhile.
    GetNode().SetParent(&owner->GetNode(), true);
    owner->PlaceItem(*this);
    // A listener of the placement sent it back to the basket (a refused fast fill): no glide
    // back onto the cells it has left, and it does not count as placed.
    if (GetNode().Parent() != &owner->GetNode()) {
      _stopMove = false;
      return false;
    }
  }
  // `_stopMove` suppresses one glide only; it is cleared below whether or not a glide was started.
  if (!_stopMove && !placeCells.empty() && placeCells.front() && !cells.empty() && cells.front()) {
    // Solves for the item position that puts its first cell on the first container cell: a
    // container cell at x = 4 and a `localPosition` of x = -0.5 give x = 4.5. The plain
    // subtraction relies on the item being unrotated, which Hold and OnCollisionEnter see to.
    const glm::vec3 target = placeCells.front()->WorldPosition() - cells.front()->localPosition;
    MoveWithTween(
        target, speed, placeEase,
        [self = engine::Ref<Item>(this)] {
          // The callback holds a Ref instead of `this`, so an item destroyed during the glide is
          // skipped.
          if (Item* item = self.Get()) item->PlaySettleSound();
        },
        placementDelay);
  }
  _stopMove = false;
  return true;
}

// Plays nothing when there is no pool manager or it returns no player.
void Item::PlaySettleSound() {
  auto* pool = Managers::ObjectPoolManager::Instance();
  if (!pool) return;
  if (auto* player = pool->GetFromPool<Core::AudioSourceController>())
    player->PlayOnce(soundEffect.Shared(), soundEffectSettings);
}

bool Item::Cancel() {
  bool result = false;
  engine::Node& node = GetNode();
  // Filled by the hold only if the item was on container cells. Their links are still set, so only
  // `holdingItem` and the container's list need restoring; otherwise the item becomes a loose,
  // simulated body again.
  if (!oldContainerCells.empty()) {
    for (const auto& ref : cells)
      if (Cell* itemCell = ref.Get())
        if (Cell* cc = itemCell->containerCell.Get()) cc->holdingItem = engine::Ref<Item>(this);
    Cell* firstLink =
        !cells.empty() && cells.front() ? cells.front()->containerCell.Get() : nullptr;
    if (Container* owner = firstLink ? OwnerContainer(*firstLink) : nullptr)
      owner->PlaceItem(*this);
    result = true;
  } else {
    engine::Log::Write("Cancel");
    SetKinematic(false);
    node.SetRotation(IDENTITY);
    containerCells.clear();
  }
  Move(oldPlace);
  return result;
}

void Item::Drop() { SetKinematic(false); }

// Unlinks the cells before the item changes parent.
void Item::ReturnToBasket(Basket& target, float duration) {
  LeaveContainerCells(true);
  GetNode().SetParent(&target.GetNode(), true);
  engine::Log::Write("Basket");
  target.Take(*this, duration);
  // If this stayed set, ProbePass would skip its basket ray and the next release would go to the
  // basket wherever the item was let go.
  basket.Reset();
}

void Item::MoveWithTween(const glm::vec3& worldPos, float speed, engine::Ease ease,
                         std::function<void()> onMoveFinished,
                         float desiredOnMoveFinishedCallTime) {
  Cellular::MoveWithTween(worldPos, speed, ease, std::move(onMoveFinished),
                          desiredOnMoveFinishedCallTime);
}

void Item::OnCollisionEnter(const engine::Collision&) {
  if (!hasPlaceToFit) return;
  // Cleared before the checks, so one release gets one attempt and later bumps are ignored.
  hasPlaceToFit = false;
  // Another item may have taken the cells while this one fell: placing now would leave two
  // items on one cell. It stays where it landed instead, loose, like a free fall.
  for (const auto& c : containerCells) {
    const Item* holder = c ? c->holdingItem.Get() : nullptr;
    if (!c || (holder && holder != this)) {
      engine::LogWarning("{}: its cells were taken while it fell; left loose", GetNode().Name());
      return;
    }
  }
  // Stopped and levelled first, because Place computes its target for an unrotated item.
  SetKinematic(true);
  GetNode().SetRotation(IDENTITY);
  Place(containerCells, placeSpeed);
}

}  // namespace MonoObjects
