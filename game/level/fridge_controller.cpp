/*
 * Leads a level through the fridge as a chain of steps, each of which returns the next.
 * TryPassNextSection runs the step held in _nextSectionFunc, stores its successor and counts up
 * _sectionIndex; an empty step ends the chain and leads to OpenForEnding. Steps after the first
 * close the drawers and containers of the one before, and MoveDefaults does what the sections
 * share, using the lists in FridgeData. During a step _sectionIndex is the section being opened;
 * between calls that section is _sectionIndex - 1.
 */
#include "game/level/fridge_controller.h"

#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "game/grid/basket.h"
#include "game/level/level_links.h"

namespace Controllers {

using MonoObjects::Basket;
using MonoObjects::FridgeData;

namespace {

const FridgeData::NodeList& Empty() {
  // Static, because the getters return a reference that must outlive the call.
  static const FridgeData::NodeList none;
  return none;
}

}  // namespace

// Must run before the first TryPassNextSection, which takes an empty step for the end of the
// chain.
void FridgeController::Awake() { _nextSectionFunc = NextSection{&FridgeController::Freezer}; }

bool FridgeController::TryPassNextSection(Basket& basket, engine::Node& moveArea) {
  if (!fridge) {
    engine::LogError("{}: FridgeController has no fridge", GetNode().Name());
    return false;
  }
  if (_nextSectionFunc) {
    // The index goes up only after the step, which uses it as its own. The first call runs Freezer
    // with 0 and leaves 1; the fourth runs MiddleShelves with 3, leaving 4 and an empty step; the
    // fifth opens the fridge for the ending.
    _nextSectionFunc = (this->*_nextSectionFunc.step)(basket, moveArea);
    ++_sectionIndex;
    return true;
  }
  OpenForEnding();
  return false;
}

// The one step that swings the doors; the later steps don't turn the hinges back, so the doors
// stay open.
FridgeController::NextSection FridgeController::Freezer(Basket& basket, engine::Node& moveArea) {
  FridgeData& f = *fridge;
  MoveTo(f.freezerDrawer, f.openFreezerDrawer);
  MoveTo(f.freezer, f.openFreezer);
  MoveDefaults(basket, moveArea);
  const float d = f.openCloseDuration;
  if (f.hingeL)
    engine::Tween::RotateLocal(*f.hingeL, f.hingeRotation, d).SetId(engine::TweenId(*f.hingeL));
  // Negated because the right door swings the opposite way to the left one.
  if (f.hingeR)
    engine::Tween::RotateLocal(*f.hingeR, -f.hingeRotation, d).SetId(engine::TweenId(*f.hingeR));
  return NextSection{&FridgeController::CenterDrawer};
}

// Runs with _sectionIndex 1, so CloseLastSection closes block 0 and MoveDefaults opens block 1.
FridgeController::NextSection FridgeController::CenterDrawer(Basket& basket,
                                                             engine::Node& moveArea) {
  FridgeData& f = *fridge;
  Close(f.freezerDrawer, f.fridgeDefaultFreezerDrawer);
  Close(f.freezer, f.fridgeDefaultFreezer);
  CloseLastSection();
  MoveDefaults(basket, moveArea);
  MoveTo(f.centerDrawer, f.openCenterDrawer);
  return NextSection{&FridgeController::LowerDrawers};
}

FridgeController::NextSection FridgeController::LowerDrawers(Basket& basket,
                                                             engine::Node& moveArea) {
  FridgeData& f = *fridge;
  Close(f.centerDrawer, f.fridgeDefaultCenterDrawer);
  CloseLastSection();
  MoveDefaults(basket, moveArea);
  MoveTo(f.doubleDrawerL, f.openDoubleDrawerL);
  MoveTo(f.doubleDrawerR, f.openDoubleDrawerR);
  return NextSection{&FridgeController::MiddleShelves};
}

// No drawer belongs to this section, so only its container block opens. The empty step returned
// makes HasSection false.
FridgeController::NextSection FridgeController::MiddleShelves(Basket& basket,
                                                              engine::Node& moveArea) {
  FridgeData& f = *fridge;
  Close(f.doubleDrawerL, f.fridgeDefaultDoubleDrawerL);
  Close(f.doubleDrawerR, f.fridgeDefaultDoubleDrawerR);
  CloseLastSection();
  MoveDefaults(basket, moveArea);
  return NextSection{};
}

// Each list is looked up on its own: a missing node is logged by SectionNode and skips just that
// move, while the others still happen.
void FridgeController::MoveDefaults(Basket& basket, engine::Node& moveArea) {
  FridgeData& f = *fridge;
  const int i = _sectionIndex;
  if (engine::Node* view = f.SectionNode(f.cameraParents, i, "cameraParents"))
    if (CameraRigLink* rig = CameraRigLink::Find())
      rig->MoveTo(*view, 0.f, true, engine::Ease::Linear);
  if (engine::Node* point = f.SectionNode(f.basketParents, i, "basketParents"))
    basket.Move(*point, 1.f);
  // The move area jumps to its place at once, while the container block slides there by tween.
  if (engine::Node* area = f.SectionNode(f.moveAreaParents, i, "moveAreaParents"))
    moveArea.SetPosition(area->Position());
  MoveTo(f.SectionNode(f.containerParents, i, "containerParents"),
         f.SectionNode(f.containerOpen, i, "containerOpen"));
}

void FridgeController::CloseLastSection() {
  FridgeData& f = *fridge;
  const size_t last = static_cast<size_t>(_sectionIndex - 1);
  engine::Node* block = f.SectionNode(f.containerParents, _sectionIndex - 1, "containerParents");
  // Called with index 0, last would wrap to a huge number, but SectionNode returns null for -1 and
  // ends the call here. The size check matters because containerClosed is as long as
  // containerOpen, which may be shorter than containerParents.
  if (!block || last >= f.containerClosed.size()) return;
  engine::Tween::Move(*block, f.containerClosed[last], f.openCloseDuration)
      .SetId(engine::TweenId(*block));
}

void FridgeController::OpenForEnding() {
  FridgeData& f = *fridge;
  // The blocks of the centre drawer and the lower drawers, which later steps had closed. Block 3
  // is left where MiddleShelves sent it.
  for (int i : {1, 2})
    MoveTo(f.SectionNode(f.containerParents, i, "containerParents"),
           f.SectionNode(f.containerOpen, i, "containerOpen"));
  MoveTo(f.doubleDrawerL, f.openDoubleDrawerL);
  MoveTo(f.doubleDrawerR, f.openDoubleDrawerR);
  MoveTo(f.centerDrawer, f.openCenterDrawer);
}

void FridgeController::MoveTo(const engine::Ref<engine::Node>& part,
                              const engine::Ref<engine::Node>& marker) {
  MoveTo(part.Get(), marker.Get());
}

void FridgeController::MoveTo(engine::Node* part, engine::Node* marker) {
  if (!part || !marker) return;
  // The marker is read now: a marker inside a moving block still gives the place it has now.
  engine::Tween::Move(*part, marker->Position(), fridge->openCloseDuration)
      .SetId(engine::TweenId(*part));
}

// Takes a stored world position instead of a marker, since the part itself has moved away from its
// closed place.
void FridgeController::Close(const engine::Ref<engine::Node>& part,
                             const glm::vec3& closedPosition) {
  if (part)
    engine::Tween::Move(*part, closedPosition, fridge->openCloseDuration)
        .SetId(engine::TweenId(*part));
}

engine::Node* FridgeController::GetCurrentItemsParent() const {
  // Checked before the lookup, so that asking before the first section gives null without logging
  // an error.
  if (!fridge || _sectionIndex < 1) return nullptr;
  return fridge->SectionNode(fridge->itemParents, _sectionIndex - 1, "itemParents");
}

engine::Node* FridgeController::GetCurrentContainersParent() const {
  if (!fridge || _sectionIndex < 1) return nullptr;
  return fridge->SectionNode(fridge->containerParents, _sectionIndex - 1, "containerParents");
}

const FridgeData::NodeList& FridgeController::GetItemParents() const {
  return fridge ? fridge->itemParents : Empty();
}

const FridgeData::NodeList& FridgeController::GetParentsContainers() const {
  return fridge ? fridge->containerParents : Empty();
}

void FridgeController::HideItems() {
  for (const auto& parent : GetItemParents()) {
    if (!parent) continue;
    // Only the children are switched off; the parents keep their own state, so items can be turned
    // on again one by one.
    for (const auto& child : parent->Children()) child->SetActive(false);
  }
}

}  // namespace Controllers
