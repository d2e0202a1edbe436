#pragma once
// PhysicsLayerRules: authored pairs of physics layers that do not collide, applied to the
// physics world when the component wakes. The levels need it for the move area: a held item is
// carried on that surface, and one let go there must fall through it into the basket.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"

namespace Levels {

struct LayerPair {
  int32_t layerA = 0;
  int32_t layerB = 0;
};

class PhysicsLayerRules : public engine::Component {
 public:
  std::vector<LayerPair> ignored;

  void Awake() override;
};

}  // namespace Levels
