#pragma once
// VectorHelper: one-component edits; each returns a new vector and leaves the argument alone.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Utils {

struct VectorHelper {
  static glm::vec3 WithX(glm::vec3 v, float newX) {
    v.x = newX;
    return v;
  }
  static glm::vec3 WithY(glm::vec3 v, float newY) {
    v.y = newY;
    return v;
  }
  static glm::vec3 WithZ(glm::vec3 v, float newZ) {
    v.z = newZ;
    return v;
  }
  static glm::vec3 AddX(glm::vec3 v, float newX) {
    v.x += newX;
    return v;
  }
  static glm::vec3 AddY(glm::vec3 v, float newY) {
    v.y += newY;
    return v;
  }
  static glm::vec3 AddZ(glm::vec3 v, float newZ) {
    v.z += newZ;
    return v;
  }
  static glm::vec2 WithY(glm::vec2 v, float newY) {
    v.y = newY;
    return v;
  }
};

}  // namespace Utils
