#include "game/tools/point_gizmo.h"

#include <glm/common.hpp>

#include "engine/core/node.h"
#include "engine/render/material.h"

namespace Halvex {

void PointGizmo::Awake() {
  engine::PrimitiveDesc sphere;
  sphere.shape = engine::PrimitiveShape::Sphere;
  sphere.size = glm::vec3(1.f);  // diameter 1, scaled to the radius below
  SetPrimitive(sphere);
  LateUpdate();
}

void PointGizmo::LateUpdate() {
  visible = _drawMarkers;
  if (!visible) return;
  SetColorOverride(engine::COLOR_PROPERTY, _color);
  // The radius is in world units whatever the node's scale; a flat axis stays flat.
  const glm::vec3 scale = glm::abs(GetNode().LossyScale());
  const float diameter = 2.f * _radius;
  for (int i = 0; i < 3; ++i) localScale[i] = scale[i] > 1e-6f ? diameter / scale[i] : 0.f;
  localOffset = glm::vec3(0.f);
}

}  // namespace Halvex
