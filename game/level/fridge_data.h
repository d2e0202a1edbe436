#pragma once
// FridgeData: the fridge's moving parts, the markers of their open positions, the per-section
// points, and the closed positions captured when the level is created.
//
// Authored fields (content type "FridgeData"):
//   openCloseDuration  float      seconds of every fridge tween
//   hingeRotation      [x, y, z]  local Euler degrees of the left hinge when open (right: negated)
//   freezer, freezerDrawer, centerDrawer, doubleDrawerL, doubleDrawerR    "#node"  moving parts
//   hingeL, hingeR                                                        "#node"  door hinges
//   openFreezer, openFreezerDrawer, openCenterDrawer, openDoubleDrawerL, openDoubleDrawerR
//                                  "#node"  markers: world positions of the open parts
//   Per section, in play order (0 freezer, 1 centre drawer, 2 lower drawers, 3 middle shelves),
//   four entries each, arrays of "#node":
//   cameraParents     camera view         basketParents    where the basket stands
//   containerParents  parent of the section's containers (the block that slides open)
//   containerOpen     open position of that block
//   moveAreaParents   where the move area goes
//   itemParents       parent of the section's loose items
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/core.h"
#include "game/level/fridge_section.h"

namespace MonoObjects {

class FridgeData : public engine::Component {
 public:
  using NodeList = std::vector<engine::Ref<engine::Node>>;

  float openCloseDuration = 0.5f;
  glm::vec3 hingeRotation{0.f};
  engine::Ref<engine::Node> freezer, freezerDrawer, centerDrawer, doubleDrawerL, doubleDrawerR;
  engine::Ref<engine::Node> hingeL, hingeR;
  engine::Ref<engine::Node> openFreezer, openFreezerDrawer, openCenterDrawer, openDoubleDrawerL,
      openDoubleDrawerR;
  // Runtime: closed world positions, captured at creation.
  glm::vec3 fridgeDefaultFreezer{0.f}, fridgeDefaultFreezerDrawer{0.f},
      fridgeDefaultCenterDrawer{0.f}, fridgeDefaultDoubleDrawerL{0.f},
      fridgeDefaultDoubleDrawerR{0.f};
  NodeList cameraParents;
  NodeList basketParents;
  NodeList containerParents;
  NodeList containerOpen;
  std::vector<glm::vec3> containerClosed;  // runtime: one per entry of containerOpen
  NodeList moveAreaParents;
  NodeList itemParents;

  static constexpr int SECTION_COUNT = 4;

  // At once, no animation: the fridge showing one section open (authoring preview).
  void Open(FridgeSection fridgeSection);
  // At once: every moving part closed, hinges back to identity, container blocks closed.
  void CloseAll();

  // The entry of a per-section array, or null (with an error naming the array) when the
  // authored data lacks it.
  engine::Node* SectionNode(const NodeList& list, int index, const char* listName) const;

 protected:
  void Awake() override;  // captures the closed positions

 private:
  void Capture();
  void OpenDoorsAtOnce();
};

}  // namespace MonoObjects
