/*
 * Vector and integer maths, plus ray picking against physics layers. Both ray functions end in
 * engine::Physics::Raycast and succeed only when the hit has a node; TryGetWorldPos builds on the
 * camera one.
 */
#include "game/core/helper.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <limits>

namespace Utils {

glm::vec3 Helper::Clamp(glm::vec3 v, float size) {
  size = std::max(size, 0.f);
  float length = glm::length(v);
  if (length <= size || length == 0.f) return v;
  // For example, (3, 4, 0) has length 5, so a size of 2 scales it by 0.4 to (1.2, 1.6, 0).
  return v * (size / length);
}

float Helper::AngleBetween(glm::vec3 v, glm::vec3 other, glm::vec3 axis) {
  float lv = glm::length(v), lo = glm::length(other);
  if (lv == 0.f || lo == 0.f) return 0.f;
  glm::vec3 a = v / lv, b = other / lo;
  // Rounding can push the dot product of unit vectors slightly past 1, where acos gives NaN.
  float degrees = glm::degrees(std::acos(std::clamp(glm::dot(a, b), -1.f, 1.f)));
  // With +Z as axis, +X to +Y gives 90 and +Y to +X gives -90.
  return glm::dot(glm::cross(a, b), axis) < 0.f ? -degrees : degrees;
}

int32_t Helper::Remap(int32_t value, int32_t start1, int32_t stop1, int32_t start2, int32_t stop2) {
  if (stop1 == start1) return start2;
  constexpr int64_t LO = std::numeric_limits<int32_t>::min(),
                    HI = std::numeric_limits<int32_t>::max();
  // Dividing first makes steps: mapping 5 from 0..10 to 0..100 gives 0, and 25 gives 200, as the
  // target range does not limit the result.
  int64_t quotient = (int64_t{value} - start1) / (int64_t{stop1} - start1);  // |q| <= 2^32
  int64_t span = int64_t{stop2} - start2;                                    // |span| <= 2^32
  int64_t scaled = 0;
  // The product can reach 2^64, too large for int64_t; the signs of its factors then choose the
  // end to saturate to.
  if (__builtin_mul_overflow(quotient, span, &scaled))
    return (quotient < 0) != (span < 0) ? static_cast<int32_t>(LO) : static_cast<int32_t>(HI);
  // The inner clamp keeps the addition from overflowing, yet its bounds lie so far out that no
  // start2 can bring a clamped value back into range.
  return static_cast<int32_t>(
      std::clamp<int64_t>(start2 + std::clamp(scaled, 4 * LO, 4 * HI), LO, HI));
}

}  // namespace Utils

#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace Utils {

bool Helper::Raycast(glm::vec3 origin, glm::vec3 direction, uint32_t layerMask,
                     engine::Node*& node) {
  node = nullptr;
  // A zero direction cannot be normalised, so it counts as a miss.
  if (glm::dot(direction, direction) <= 0.f) return false;
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(origin, glm::normalize(direction), hit,
                                std::numeric_limits<float>::infinity(), layerMask))
    return false;
  node = hit.node;
  return node != nullptr;
}

bool Helper::RaycastFromCamera(glm::vec2 mousePoint, uint32_t layerMask, engine::Node*& node,
                               glm::vec3* point) {
  node = nullptr;
  engine::Camera* camera = engine::Camera::Main();
  if (!camera) return false;
  engine::Ray ray = camera->ScreenPointToRay(mousePoint);
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(ray, hit, std::numeric_limits<float>::infinity(), layerMask))
    return false;
  node = hit.node;
  if (point) *point = hit.point;
  return node != nullptr;
}

bool Helper::TryGetWorldPos(glm::vec2 mousePoint, glm::vec3& position, uint32_t layerMask) {
  engine::Node* node = nullptr;
  glm::vec3 point{0.f};
  bool hit = RaycastFromCamera(mousePoint, layerMask, node, &point);
  position = hit ? point : glm::vec3(0.f);
  return hit;
}

int32_t Helper::Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace Utils
