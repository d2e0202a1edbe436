#pragma once
// Helper: small stateless maths (and, with physics, the ray helpers).
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/node.h"

namespace Utils {

struct Helper {
  // `v` with its length limited to `size` (a negative size counts as 0); direction unchanged.
  static glm::vec3 Clamp(glm::vec3 v, float size);
  // Degrees between `v` and `other` (0..180), negative when cross(v, other) points away from
  // `axis`. A zero-length vector gives 0.
  static float AngleBetween(glm::vec3 v, glm::vec3 other, glm::vec3 axis);
  // start2 + ((value - start1) / (stop1 - start1)) * (stop2 - start2) in integers, the division
  // first and truncating toward zero; start2 when stop1 == start1. Worked in 64 bits and
  // saturated to the 32-bit range, so extreme inputs cannot overflow.
  static int32_t Remap(int32_t value, int32_t start1, int32_t stop1, int32_t start2, int32_t stop2);
  // `value` clamped to the 32-bit range. Sums and products of stored or authored values are
  // worked in 64 bits and saturated with it: a stored extreme stays at its end of the range
  // instead of wrapping to the other.
  static int32_t Saturate(int64_t value);

  // ---- Ray helpers ------------------------------------------------------------------------
  // Rays of unlimited length against the layers of `layerMask`; only the nearest hit counts,
  // and the component is looked up on the hit collider's own node, not on its parents.

  // A ray from the main camera through the screen point (pixels, origin lower-left). On a hit
  // `position` is the hit point; otherwise it is the zero vector.
  static bool TryGetWorldPos(glm::vec2 mousePoint, glm::vec3& position, uint32_t layerMask);
  // True on any hit, even when the hit node has no T (then `objectRef` is null).
  template <typename T>
  static bool GetObjectOfType(glm::vec2 mousePoint, uint32_t layerMask, T*& objectRef) {
    engine::Node* node = nullptr;
    bool hit = RaycastFromCamera(mousePoint, layerMask, node);
    objectRef = hit ? node->GetComponent<T>() : nullptr;
    return hit;
  }
  // True only when the hit node carries a T.
  template <typename T>
  static bool TryGetObjectOfType(glm::vec2 mousePoint, uint32_t layerMask, T*& objectRef) {
    GetObjectOfType(mousePoint, layerMask, objectRef);
    return objectRef != nullptr;
  }
  // The same from `origin` along `direction` (normalised here).
  template <typename T>
  static bool TryGetObjectOfType(glm::vec3 origin, glm::vec3 direction, uint32_t layerMask,
                                 T*& objectRef) {
    engine::Node* node = nullptr;
    objectRef = Raycast(origin, direction, layerMask, node) ? node->GetComponent<T>() : nullptr;
    return objectRef != nullptr;
  }

 private:
  static bool RaycastFromCamera(glm::vec2 mousePoint, uint32_t layerMask, engine::Node*& node,
                                glm::vec3* point = nullptr);
  static bool Raycast(glm::vec3 origin, glm::vec3 direction, uint32_t layerMask,
                      engine::Node*& node);
};

}  // namespace Utils
