/*
 * Remembers where the fridge's moving parts stand when closed, and can show one section open at
 * once, without tweens. Capture stores world positions, CloseAll puts the parts back on them, and
 * Open starts from the closed state and moves one section's parts to their markers.
 * FridgeController animates with the same stored positions, so Capture has to run while the fridge
 * is closed.
 */
#include "game/level/fridge_data.h"

#include "engine/log/log.h"

namespace MonoObjects {

namespace {

glm::vec3 WorldPosition(const engine::Ref<engine::Node>& node) {
  // The origin recorded for a missing node is not applied later, as PlaceAt skips that same node.
  return node ? node->Position() : glm::vec3(0.f);
}

void PlaceAt(const engine::Ref<engine::Node>& node, const glm::vec3& worldPosition) {
  if (node) node->SetPosition(worldPosition);
}

void PlaceAtMarker(const engine::Ref<engine::Node>& node, const engine::Ref<engine::Node>& marker) {
  if (node && marker) node->SetPosition(marker->Position());
}

}  // namespace

void FridgeData::Awake() { Capture(); }

void FridgeData::Capture() {
  fridgeDefaultFreezer = WorldPosition(freezer);
  fridgeDefaultFreezerDrawer = WorldPosition(freezerDrawer);
  fridgeDefaultCenterDrawer = WorldPosition(centerDrawer);
  fridgeDefaultDoubleDrawerL = WorldPosition(doubleDrawerL);
  fridgeDefaultDoubleDrawerR = WorldPosition(doubleDrawerR);
  // Sized by the open markers, not the parents, because Open compares these two sizes to see
  // whether a capture is needed.
  containerClosed.assign(containerOpen.size(), glm::vec3(0.f));
  for (size_t i = 0; i < containerOpen.size(); ++i)
    containerClosed[i] =
        i < containerParents.size() ? WorldPosition(containerParents[i]) : glm::vec3(0.f);
}

engine::Node* FridgeData::SectionNode(const NodeList& list, int index, const char* listName) const {
  engine::Node* node = index >= 0 && static_cast<size_t>(index) < list.size()
                           ? list[static_cast<size_t>(index)].Get()
                           : nullptr;
  // A bad index and an empty reference end the same way: an error naming the list and index, and
  // null for the caller to check.
  if (!node) engine::LogError("{}: fridge has no {}[{}]", GetNode().Name(), listName, index);
  return node;
}

void FridgeData::OpenDoorsAtOnce() {
  if (hingeL) hingeL->SetLocalEulerAngles(hingeRotation);
  if (hingeR) hingeR->SetLocalEulerAngles(-hingeRotation);
}

void FridgeData::Open(FridgeSection fridgeSection) {
  // Before CloseAll, which would otherwise apply positions not yet captured. With three markers
  // and no capture, the sizes are 0 and 3.
  if (containerClosed.size() != containerOpen.size()) Capture();
  CloseAll();
  auto openBlock = [this](size_t i) {
    if (i < containerParents.size() && i < containerOpen.size())
      PlaceAtMarker(containerParents[i], containerOpen[i]);
  };
  switch (fridgeSection) {
    // The doors stay shut here, as CloseAll left them; the other two cases turn them open.
    case FridgeSection::Freezer:
      openBlock(0);
      PlaceAtMarker(freezer, openFreezer);
      PlaceAtMarker(freezerDrawer, openFreezerDrawer);
      break;
    case FridgeSection::Center:
      openBlock(1);
      PlaceAtMarker(centerDrawer, openCenterDrawer);
      OpenDoorsAtOnce();
      break;
    case FridgeSection::Double:
      openBlock(2);
      PlaceAtMarker(doubleDrawerL, openDoubleDrawerL);
      PlaceAtMarker(doubleDrawerR, openDoubleDrawerR);
      OpenDoorsAtOnce();
      break;
  }
}

void FridgeData::CloseAll() {
  PlaceAt(freezer, fridgeDefaultFreezer);
  PlaceAt(freezerDrawer, fridgeDefaultFreezerDrawer);
  PlaceAt(centerDrawer, fridgeDefaultCenterDrawer);
  PlaceAt(doubleDrawerL, fridgeDefaultDoubleDrawerL);
  PlaceAt(doubleDrawerR, fridgeDefaultDoubleDrawerR);
  // The identity rotation counts as closed for the doors; unlike the positions, it isn't captured.
  if (hingeL) hingeL->SetLocalRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
  if (hingeR) hingeR->SetLocalRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
  // The three lists may differ in length, so the shortest sets the limit.
  for (size_t i = 0;
       i < containerOpen.size() && i < containerParents.size() && i < containerClosed.size(); ++i)
    PlaceAt(containerParents[i], containerClosed[i]);
}

}  // namespace MonoObjects
