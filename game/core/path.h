#pragma once
// Path: way-points that people walk along, read where the way-point nodes are now.
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/core.h"

namespace Utils {

struct Path {
  std::vector<engine::Ref<engine::Node>> points;  // in walking order

  // World positions of the way-points at this moment, in order (reversed: last first). An empty
  // path yields an empty array; a way-point node that was destroyed is left out with a warning.
  std::vector<glm::vec3> GetPath() const;
  std::vector<glm::vec3> GetReversePath() const;
};

}  // namespace Utils
