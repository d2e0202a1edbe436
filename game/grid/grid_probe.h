#pragma once
// Private to the grid: the downward probe rays of items, through the shared ray helper (nearest
// hit only; the component is looked up on the hit collider's own node).
#include <cstdint>
#include <glm/vec3.hpp>

#include "game/core/helper.h"

namespace MonoObjects::grid_detail {

template <typename T>
bool TryGetObjectOfType(const glm::vec3& origin, const glm::vec3& direction, uint32_t layerMask,
                        T*& objectRef) {
  return Utils::Helper::TryGetObjectOfType<T>(origin, direction, layerMask, objectRef);
}

}  // namespace MonoObjects::grid_detail
