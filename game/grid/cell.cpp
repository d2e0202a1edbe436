/*
 * Keeps the resting colour apart from the colour on show: highlights change only the latter, so
 * RemoveHighlight can restore the former. Visibility is separate again, and a cell starts coloured
 * but hidden.
 */
#include "game/grid/cell.h"

#include "engine/core/node.h"
#include "game/grid/cellular.h"

namespace MonoObjects {

glm::vec3 Cell::WorldPosition() const { return GetNode().Position(); }

glm::vec3 Cell::Down() const { return -GetNode().Up(); }

void Cell::Start() {
  ApplyColor(color);
  HideCell();
}

void Cell::HideCell() {
  if (auto* r = meshRenderer.Get()) r->visible = false;
}

void Cell::ShowCell() {
  if (auto* r = meshRenderer.Get()) r->visible = true;
}

void Cell::SetColor(const engine::Color& _color) {
  color = _color;
  ApplyColor(color);
}

void Cell::DoHighlight(bool canPlace) {
  ApplyColor(canPlace ? highlightPlaceColor : highlightCantPlaceColor);
}

void Cell::RemoveHighlight() { ApplyColor(color); }

void Cell::ApplyColor(const engine::Color& c) {
  // Recorded even without a renderer, so ShownColor still follows the state.
  _shown = c;
  if (auto* r = meshRenderer.Get()) r->SetColorOverride(colorName, c);
}

Cell& Cell::Init(glm::ivec2 initialLocation, const glm::vec3& initialPosition, float cellSize,
                 Cellular& owner) {
  location = initialLocation;
  localPosition = initialPosition;
  cellular = engine::Ref<Cellular>(&owner);
  engine::Node& n = GetNode();
  n.SetLocalPosition(initialPosition);
  glm::vec3 s = n.LocalScale();
  // Multiplies the existing x and z scale and fixes y at 1: scale (2, 3, 2) with cellSize 0.5
  // becomes (1, 1, 1). A second Init would shrink it again.
  n.SetLocalScale({s.x * cellSize, 1.f, s.z * cellSize});
  return *this;
}

}  // namespace MonoObjects
