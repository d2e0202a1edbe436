#pragma once
// Light: data for the backend. Directional lights shine along their node's +z; point lights
// shine from the node's position out to `range`.
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/render/render_membership.h"

namespace engine {

enum class LightType { Directional, Point };

class Light final : public Component {
 public:
  LightType type = LightType::Directional;
  Color color = Color::White();
  float intensity = 1.f;
  float range = 10.f;  // point lights only

 protected:
  void OnEnable() override { _membership.Join(*this, RenderKind::Light); }
  void OnDisable() override { _membership.Leave(); }

 private:
  RenderMembership _membership;
};

}  // namespace engine
