#pragma once
// Authoring-time construction of grids, for the level tool and for tests; the running game
// never calls any of this. Cells are laid out centred on the owner's origin, columns along its
// local x, rows along its local z, `cellSize` apart; cell k of `cells` is (row k / columns,
// column k % columns) and its `location` is (row, column).
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/expected.h"

namespace engine {
class ContentLibrary;
class Node;
class Template;
}  // namespace engine

namespace MonoObjects {

class Basket;
class Cell;
class Cellular;
class Container;
class Item;

namespace Authoring {

// Makes one cell node under `parent` and returns its Cell (null: the build stops).
using CellFactory = std::function<Cell*(engine::Node& parent)>;

// Where cell (row, column) sits in its owner.
glm::vec3 CellOffset(const Cellular& owner, int32_t row, int32_t column);

// Replaces the owner's cells with rows x columns new ones made by `make` under `cellParent` (the
// owner's node when absent): each is Init-ed, given `cellColor` and listed in `cells`. Cells of
// an earlier build are destroyed (at the end of the frame). False when `make` failed.
bool BuildCells(Cellular& owner, const CellFactory& make);

// A factory instantiating `tpl` (one root carrying a Cell) through `library`.
CellFactory TemplateCells(engine::ContentLibrary& library, const engine::Template& tpl);

// The whole authoring build: cells from the owner's `cellTemplate`, then its CreateGrid.
engine::Expected<void> BuildGrid(Cellular& owner, engine::ContentLibrary& library);

// The content templates of containers and items (content/templates/), built to a size. The new
// owner is created, built, and only then woken under `parent` (null: a scene root), so its
// creation step indexes the finished grid.
inline constexpr std::string_view CONTAINER_TEMPLATE = "templates/container.json";
inline constexpr std::string_view ITEM_TEMPLATE = "templates/item.json";

struct ContainerDesc {
  int32_t rows = 1;
  int32_t columns = 1;
  float cellSize = 1.f;
  glm::vec3 position{0.f};  // world
  std::string templatePath{CONTAINER_TEMPLATE};
};
engine::Expected<Container&> MakeContainer(engine::ContentLibrary& library, engine::Node* parent,
                                           const ContainerDesc& desc);

struct ItemDesc {
  int32_t rows = 1;
  int32_t columns = 1;
  float cellSize = 1.f;
  std::string id = "item";
  glm::vec3 position{0.f};  // world
  std::string templatePath{ITEM_TEMPLATE};
};
engine::Expected<Item&> MakeItem(engine::ContentLibrary& library, engine::Node* parent,
                                 const ItemDesc& desc);

// A fridge section for tools, tests and benchmarks, from a small JSON description:
//   {"containers": [{"rows": 2, "columns": 3, "position": [0, 0, 0]}, ...],
//    "basket": {"position": [0, 0, -6]},                       (optional)
//    "items": [{"rows": 1, "columns": 2, "id": "milk", "count": 2}, ...]}
// Containers are switched on; items are switched on and lined up behind the section, kinematic,
// at z = itemRowZ, one every two units along x. Errors name the JSON path.
inline constexpr std::string_view BASKET_TEMPLATE = "templates/basket.json";
struct Section {
  std::vector<Container*> containers;
  Basket* basket = nullptr;
  std::vector<Item*> items;
};
engine::Expected<Section> MakeSection(engine::ContentLibrary& library, engine::Node* parent,
                                      std::string_view json, float itemRowZ = 20.f);

}  // namespace Authoring
}  // namespace MonoObjects
