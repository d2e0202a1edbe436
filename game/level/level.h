#pragma once
// Level: the root component of one level template. It sets up one fridge section at a time
// (containers on, the items that start inside them placed, the loose items spawned into the
// basket), keeps the section's placed and unplaced items, scores the section when its last item
// is placed and raises the result on the bus, and makes the items fly away when people eat.
//
// Authored fields (content type "Level"):
//   itemEatInterval    float       seconds between two eaten batches (0.05)
//   itemEatRate        int         items eaten per batch (5)
//   _confetti          ["#id"...]  ParticleSystems played at the end of every section
//   moveArea           "#node"     the move area the fridge places at each section
//   basket             "#id"       the level's Basket
//   basketStartPoint   "#node"     where the basket goes after the last section
//   _fridgeController  "#id"       the FridgeController of the level's fridge
// Template layout: every child of a section's container parent carries a Container (items that
// start inside a container are its children, carrying Item); every child of a section's item
// parent carries an Item.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/particle_system.h"
#include "game/core/action_data.h"
#include "game/level/fridge_controller.h"

namespace MonoObjects {

class Basket;
class Container;
class Item;

class Level : public engine::Component {
 public:
  using ItemList = std::vector<engine::Ref<Item>>;
  using ContainerList = std::vector<engine::Ref<Container>>;

  float itemEatInterval = 0.05f;
  int32_t itemEatRate = 5;
  std::vector<engine::Ref<engine::ParticleSystem>> _confetti;
  engine::Ref<engine::Node> itemsParent;  // runtime: the current section's
  engine::Ref<engine::Node> moveArea;
  engine::Ref<Basket> basket;
  engine::Ref<engine::Node> basketStartPoint;
  engine::Ref<Controllers::FridgeController> _fridgeController;
  std::optional<ItemList> unPlacedItems;    // absent until the first section set-up
  std::optional<ItemList> PlacedItems;      // likewise
  std::optional<ContainerList> containers;  // likewise
  ItemList allItems;                        // every item of the level; eating consumes it
  bool isAtEnd = false;

  engine::Event<> OnStart;                // first step of every section set-up
  engine::Event<> OnSetupContainersDone;  // the section's containers are on
  engine::Event<Item&> OnAddItem;         // an item is unplaced again
  engine::Event<> OnWin;                  // end of every section
  engine::Event<> OnNextSection;          // a further section opened (not the first)
  engine::Event<Item&> OnRemoveItem;      // an unplaced item was placed

  static constexpr int32_t MONEY_PER_ITEM = 10;
  static constexpr float CONTAINER_SETUP_DELAY = 0.8f;
  static constexpr float SPAWN_INTERVAL = 0.1f;
  static constexpr float START_PLACE_SPEED = 5.f;
  static constexpr float LAST_BASKET_MOVE_SECONDS = 1.3f;
  static constexpr const char* SETUP_ROUTINE = "SectionSetup";
  static constexpr const char* EAT_ROUTINE = "EatItems";

  bool Stop() const { return _stop; }
  void SetStop(bool stop) { _stop = stop; }
  bool IsContainersSetup() const { return _isContainersSetup; }
  bool WinAllStars() const { return _winAllStars; }
  void SetWinAllStars(bool all) { _winAllStars = all; }

  size_t UnplacedItemsCount() const { return unPlacedItems ? unPlacedItems->size() : 0; }
  engine::Node* BasketPos() const;
  const ContainerList& Containers() const;
  const ItemList& PlacedItemsList() const;
  const ItemList& AllItemsList() const { return allItems; }
  bool HasNextSection() const;
  bool HasReachEnd() const;  // no section left and the last one ended

  void Initialize(int32_t levelNumber);  // lists every item of the level; the number is unused
  void StartLevel();                     // opens the first section and sets it up
  bool TryPassNextSection();             // next section (true) or the basket goes away (false)
  void OnLevelEnd();                     // confetti, OnWin, isAtEnd
  void OnLevelFail() {}
  void RemoveItem(Item& itemToRemove);  // placed; may finish the section
  void AddItem(Item& itemToRemove);     // unplaced again
  void ResetItems();                    // the last placed item back to the basket
  void HideItems();                     // the current section's items inactive
  void EatItems();
  void CloseFridge();
  Core::ActionData::LevelData GetData() const;
  void DestroyLevel();

  // The scoring rule: stars from the share of containers holding a single kind.
  static int32_t Stars(int32_t uniformCount, int32_t containerCount);

 protected:
  void Start() override;  // before the first frame: the loose items are hidden

 private:
  engine::Routine SectionSetup();
  engine::Routine EatRoutine();
  int32_t UniformContainerCount() const;

  engine::Ref<engine::Node> containersParent;  // runtime: the current section's
  bool _stop = false;
  bool _isContainersSetup = false;
  bool _winAllStars = false;
};

}  // namespace MonoObjects
