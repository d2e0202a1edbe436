#pragma once
// FridgeController: passes the level from one fridge section to the next in the fixed order
// freezer, centre drawer, lower drawers, middle shelves. Each step animates the fridge, moves the
// camera rig and the basket to the section and puts the move area there; after the last step the
// fridge opens up for the ending.
//
// Authored fields (content type "FridgeController"):
//   fridge  "#id"  the FridgeData of this fridge
#include <cstdint>

#include "engine/core/core.h"
#include "game/level/fridge_data.h"

namespace MonoObjects {
class Basket;
}

namespace Controllers {

class FridgeController : public engine::Component {
 public:
  // A section step: opens the section of index _sectionIndex and returns the step of the next.
  struct NextSection;
  using NextSectionStep = NextSection (FridgeController::*)(MonoObjects::Basket& basket,
                                                            engine::Node& moveArea);
  struct NextSection {
    NextSectionStep step = nullptr;
    explicit operator bool() const { return step != nullptr; }
  };

  engine::Ref<MonoObjects::FridgeData> fridge;

  // Opens the next section (true), or opens the fridge for the ending (false).
  bool TryPassNextSection(MonoObjects::Basket& basket, engine::Node& moveArea);
  bool HasSection() const { return static_cast<bool>(_nextSectionFunc); }
  int32_t SectionIndex() const { return _sectionIndex; }  // sections opened so far

  engine::Node* GetCurrentItemsParent() const;       // of the section opened last; null before
  engine::Node* GetCurrentContainersParent() const;  // likewise
  const MonoObjects::FridgeData::NodeList& GetItemParents() const;
  const MonoObjects::FridgeData::NodeList& GetParentsContainers() const;
  void HideItems();   // every child of every item parent inactive
  void CloseAll() {}  // changes nothing

 protected:
  void Awake() override;

 private:
  NextSection Freezer(MonoObjects::Basket& basket, engine::Node& moveArea);
  NextSection CenterDrawer(MonoObjects::Basket& basket, engine::Node& moveArea);
  NextSection LowerDrawers(MonoObjects::Basket& basket, engine::Node& moveArea);
  NextSection MiddleShelves(MonoObjects::Basket& basket, engine::Node& moveArea);
  void MoveDefaults(MonoObjects::Basket& basket, engine::Node& moveArea);
  void CloseLastSection();
  void OpenForEnding();
  void MoveTo(const engine::Ref<engine::Node>& part, const engine::Ref<engine::Node>& marker);
  void MoveTo(engine::Node* part, engine::Node* marker);
  void Close(const engine::Ref<engine::Node>& part, const glm::vec3& closedPosition);

  int32_t _sectionIndex = 0;
  NextSection _nextSectionFunc;
};

}  // namespace Controllers
