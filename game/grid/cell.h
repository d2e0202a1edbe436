#pragma once
// Cell: one square of a grid. On a container it records the item that occupies it; on an item it
// records the container cell it was last placed on. It shows a resting colour or one of two
// highlights, written into a per-renderer colour override so cells can share one material.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/renderer.h"

namespace MonoObjects {

class Cellular;
class Item;

class Cell : public engine::Component {
 public:
  glm::ivec2 location{0};           // (row, column) in the owner's grid
  glm::vec3 localPosition{0.f};     // offset from the owner's origin; placement snaps by it
  engine::Ref<Item> holdingItem;    // container cells: the occupying item
  engine::Ref<Cell> containerCell;  // item cells: the container cell last placed on
  engine::Ref<Cellular> cellular;   // the grid's owner
  std::string colorName;            // material colour property the colour goes into
  engine::Ref<engine::MeshRenderer> meshRenderer;  // may be absent
  engine::Color highlightPlaceColor{0.f, 1.f, 0.f, 1.f};
  engine::Color highlightCantPlaceColor{1.f, 0.f, 0.f, 1.f};
  engine::Color color;  // resting colour

  glm::vec3 WorldPosition() const;
  glm::vec3 Down() const;  // opposite of the node's up axis

  void HideCell();  // no-ops without a renderer
  void ShowCell();
  void SetColor(const engine::Color& _color);  // new resting colour, applied
  void DoHighlight(bool canPlace);
  void RemoveHighlight();
  bool IsGridOccupied() const { return holdingItem.Get() != nullptr; }

  // Authoring time: the set-up of a freshly made cell.
  Cell& Init(glm::ivec2 initialLocation, const glm::vec3& initialPosition, float cellSize,
             Cellular& cellular);
  // Authoring time: a field was edited; shows the authored colour at once.
  void OnEdited() { ApplyColor(color); }

  // The colour last written into the renderer (resting or highlight), for tests and tools.
  const engine::Color& ShownColor() const { return _shown; }

 protected:
  void Start() override;

 private:
  void ApplyColor(const engine::Color& c);
  engine::Color _shown;
};

}  // namespace MonoObjects
