#pragma once
// BonusFast: the fast-fill bonus, on a node beneath a level. While it is on, a grocery dropped
// into a container pulls every grocery of its kind in the current section into that container:
// the group is laid out in rows across the container and flies in, one item every tenth of a
// second. A group that cannot cover the container is refused; the dropped item keeps its
// ordinary placement, or goes back to a basket it still holds.
//
// Switched on by its static use hook (the bonus menu's FastBonus), off at the level's OnWin.
// The fill takes one cell to be one world unit and containers to be unrotated.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <string>
#include <vector>

#include "game/bonus/level_bonus.h"

namespace MonoObjects {
class Container;
class Item;
}  // namespace MonoObjects

namespace Halvex {

class BonusFast final : public LevelBonus<BonusFast> {
 public:
  using ItemList = std::vector<engine::Ref<MonoObjects::Item>>;

  static constexpr float FILL_STEP_SECONDS = 0.1f;  // between two items, and each one's flight
  static constexpr float REFUSED_RETURN_SECONDS = 0.5f;

  void SetBonus() { _useBonus = true; }
  void UnsetBonus() { _useBonus = false; }
  bool IsOn() const { return _useBonus; }

  // Section start (the level's OnStart): the section's items grouped by kind, loose ones first,
  // then those inside its containers; every container of the section reports its placements.
  void InitLevel();
  // A placement onto `container` (its OnPlaceItem): pulls the dropped item's group in.
  void PlaceItems(MonoObjects::Container& container, MonoObjects::Item& item);
  const std::map<std::string, ItemList>& ItemDic() const { return _itemDic; }

  // The row-by-row layout of `count` items of rows x columns over a container of
  // containerRows x containerColumns: offsets from the container's centre and the container
  // cell (row, column) of each item's first cell. Accepted when the first row spans the
  // container's width and the rows started span its depth.
  struct Layout {
    bool accepted = false;
    std::vector<glm::vec3> positions;
    std::vector<glm::ivec2> firstCells;
  };
  static Layout LayOut(int count, int containerRows, int containerColumns, int rows, int columns);

 protected:
  void Awake() override;

 private:
  void GetAllItems();
  void InitContainers();
  void Append(MonoObjects::Item& item);
  engine::Routine FillProcess(ItemList items, std::vector<glm::vec3> positions,
                              std::vector<glm::ivec2> firstCells,
                              engine::Ref<MonoObjects::Container> container);

  std::map<std::string, ItemList> _itemDic;
  bool _useBonus = false;
};

}  // namespace Halvex
