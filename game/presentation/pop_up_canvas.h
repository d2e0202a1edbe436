#pragma once
// PopUpCanvas: the star pop-up of a finished section, a row of star nodes of which the first
// `count` are shown. The camera controller places it in front of the camera.
//
// Authored fields (content):
//   stars  list of nodes, in display order
#include <cstdint>
#include <vector>

#include "engine/core/core.h"

namespace MonoObjects {

class PopUpCanvas : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Node>> stars;

  void ActivateStars(int32_t count);  // 0 or less: none; the star count or more: all
};

}  // namespace MonoObjects
