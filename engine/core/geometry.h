#pragma once
// Small geometry records shared by the camera, physics and user interface.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {

struct Ray {
  glm::vec3 origin{0.f};
  glm::vec3 direction{0.f, 0.f, 1.f};  // normalised
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Rect {  // x, y is the lower-left corner
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(const glm::vec2& p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
  glm::vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

}  // namespace engine
