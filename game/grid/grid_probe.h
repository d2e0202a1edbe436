#pragma once
// Private to the grid: the downward probe rays of items. The nearest hit only counts, and the
// component is looked up on the hit collider's own node (not its parents), as the ray helpers
// of Utils::Helper do.
#include <cstdint>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "engine/core/node.h"
#include "engine/physics/physics_world.h"

namespace MonoObjects::grid_detail {

template <typename T>
bool TryGetObjectOfType(const glm::vec3& origin, const glm::vec3& direction, uint32_t layerMask, T*& objectRef) {
  objectRef = nullptr;
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(origin, glm::normalize(direction), hit, std::numeric_limits<float>::infinity(),
                                layerMask))
    return false;
  if (hit.node) objectRef = hit.node->GetComponent<T>();
  return objectRef != nullptr;
}

}  // namespace MonoObjects::grid_detail
