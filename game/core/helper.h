#pragma once
// Helper: small stateless maths (and, with physics, the ray helpers).
#include <cstdint>

#include <glm/vec3.hpp>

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

  // ---- Ray helpers: land with the physics module. ----------------------------------------
  // static bool TryGetWorldPos(glm::vec2 mousePoint, glm::vec3& position, LayerMask layerMask);
  // template <typename T> static bool GetObjectOfType(glm::vec2 mousePoint, LayerMask layerMask, T*& objectRef);
  // template <typename T> static bool TryGetObjectOfType(glm::vec2 mousePoint, LayerMask layerMask, T*& objectRef);
  // template <typename T> static bool TryGetObjectOfType(glm::vec3 origin, glm::vec3 direction, LayerMask layerMask, T*& objectRef);
  // Nearest hit only; the component is looked up on the hit collider's own node.
};

}  // namespace Utils
