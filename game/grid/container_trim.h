#pragma once
// ContainerTrim: the walls round a container's floor that make it read as one of the fridge's
// own boxes: side and back walls a shade darker than the floor, a frosted front with a grip, a
// pale lip along the top and rounded corners. Built once when the container wakes, from its
// grid (so it fits any size the level gives it) and the floor's colour (so every tint matches).
// The parts are plain boxes and cylinders without colliders: they only change how it looks.
#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace MonoObjects {

class ContainerTrim : public engine::Component {
 public:
  engine::Ref<engine::SkinnedMeshRenderer> floor;    // its colour tints the walls
  engine::AssetRef<engine::Material> material;       // walls, lip, corners, grip
  engine::AssetRef<engine::Material> frontMaterial;  // the frosted front (blended)
  float top = 0.42f;                                 // the walls' top, in the container's space
  float bottom = -0.5f;                              // their foot: the floor's underside
  float thickness = 0.14f;                           // outside the grid, so no cell is covered
  float wallShade = 0.82f;                           // wall colour = floor colour times this
  float lipLighten = 0.55f;    // lip colour = floor colour this far towards white
  float frontLighten = 0.45f;  // the front's colour, the same way

  static constexpr const char* TRIM_NODE = "Trim";

 protected:
  void Awake() override;

 private:
  void Build();
};

}  // namespace MonoObjects
