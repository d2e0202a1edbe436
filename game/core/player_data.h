#pragma once
// PlayerData: the one authored record of tuning values for picking up, carrying and placing
// items. It lives as a component on one tuning node so every user refers to the same record.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/tween/ease.h"

namespace Core {

class PlayerData : public engine::Component {
 public:
  float dragSpeed = 0.f;                          // passed to TryToPlace, which ignores it
  float placeSpeed = 0.f;                         // read by nothing
  int32_t itemLayerMask = 0;                      // item handles (must hold layer 7)
  int32_t movableLayerMask = 0;                   // surfaces a held item is carried over
  int32_t freeFormLayerMask = 0;                  // where the basket probe finds the basket
  int32_t containerLayerMask = 0;                 // read by nothing
  int32_t containerCellLayerMask = 0;             // container cells, for the cell probes
  bool doPhysicsOnPlace = false;                  // a fitting release falls and places on landing
  engine::Ease moveEase = engine::Ease::OutQuad;  // read by nothing
  float highlightInterval = 0.3f;                 // seconds between two highlight passes
  float sensitivity = 1.f;                        // finger motion to cursor motion
};

}  // namespace Core
