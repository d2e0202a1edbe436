#pragma once
// Container: a shelf, drawer or freezer; a cell grid over the surface where items rest. It keeps
// the items resting on it, shows its cells while an item is held (ItemHold to ItemDrop), tells
// its listeners about every placement, and celebrates when it is filled with one kind of item.
#include <vector>

#include "engine/core/event.h"
#include "engine/render/renderer.h"
#include "game/grid/cellular.h"

namespace MonoObjects {

class Item;

class Container final : public Cellular {
 public:
  engine::Ref<engine::SkinnedMeshRenderer> container;  // shapes: 0 width, 1 depth, 2 height
  float height = 0.f;                                  // authored weight of shape 2
  std::vector<engine::Ref<Item>> items;                // resting items, in order of arrival
  engine::Event<Item&> OnPlaceItem;                    // after every placement onto it

  static constexpr int WIDTH_SHAPE = 0;
  static constexpr int DEPTH_SHAPE = 1;
  static constexpr int HEIGHT_SHAPE = 2;

  // Records a placed item; celebrates when the container is now filled; raises OnPlaceItem.
  void PlaceItem(Item& item);
  void AddCustomItem(Item& item);  // appends only: no filled test, no event
  void AnimateAllCustomItems();    // the celebration over `items`, without the first wait

  void Activate() override;    // cells on, with room for every item it can hold
  void DeActivate() override;  // cells off and hidden; unsubscribes from the bus
  // Authoring time: names the node "Container {rows}x{columns}" and sets the width and depth
  // shapes to columns - 1 and rows - 1.
  void CreateGrid() override;
  // Authoring time: `height` was edited; shape 2 follows it.
  void OnHeightEdited();

  // Every cell occupied, all by items of one `id`.
  bool IsContainerFilled() const;
  // The distinct items on the grid, from the last cell to the first.
  std::vector<Item*> GetItems() const;

  void ShowCells();  // bus listeners (the record is ignored)
  void HideCells();

 protected:
  void Awake() override;

 private:
  engine::Routine AnimateItems();
  engine::Routine CustomAnim();
  engine::Routine Celebrate(std::vector<engine::Ref<Item>> list);
  void Bounce();
  template <typename List>
  void CollectItems(List& out) const;  // GetItems' list, appended to `out`

  // Room for a celebration's list, handed to each celebration and back, so that filling a
  // container allocates nothing; a celebration that starts while another runs makes its own.
  std::vector<engine::Ref<Item>> _spareList;
};

}  // namespace MonoObjects
