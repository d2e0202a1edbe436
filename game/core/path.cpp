/*
 * Way-points are held as weak references and resolved on each call, so the result is a snapshot
 * that may be shorter than points and whose indices may shift.
 */
#include "game/core/path.h"

#include <algorithm>

namespace Utils {

std::vector<glm::vec3> Path::GetPath() const {
  std::vector<glm::vec3> out;
  out.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    if (const engine::Node* n = points[i].Get())
      out.push_back(n->Position());
    else
      engine::LogWarning("path: way-point {} no longer exists; left out", i);
  }
  return out;
}

std::vector<glm::vec3> Path::GetReversePath() const {
  std::vector<glm::vec3> out = GetPath();
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace Utils
