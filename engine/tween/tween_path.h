#pragma once
// A curve through way-points, measured by arc length so that a tween travels it at constant
// speed. Private to the tween module; its buffers are reused from one path to the next.
#include <glm/vec3.hpp>
#include <span>
#include <vector>

#include "engine/tween/tween.h"

namespace engine {

class TweenPath {
 public:
  // Rebuilds through `points` (repeated neighbours are dropped). Allocates only when a path
  // needs more room than any earlier one in this object.
  void Build(std::span<const glm::vec3> points, PathType type, int resolution);
  void Clear();

  float Length() const { return _length; }
  glm::vec3 PointAt(float fraction) const;    // 0 = first point, 1 = last, by distance travelled
  glm::vec3 TangentAt(float fraction) const;  // direction of travel there (not normalised)

 private:
  void Locate(float fraction, int& segment, float& u) const;
  glm::vec3 Evaluate(int segment, float u) const;
  glm::vec3 Derivative(int segment, float u) const;
  void Controls(int segment, glm::vec3& p0, glm::vec3& p1, glm::vec3& p2, glm::vec3& p3) const;

  std::vector<glm::vec3> _points;
  std::vector<float> _distance;  // distance travelled at each sample; resolution per segment
  PathType _type = PathType::CatmullRom;
  int _resolution = 1;
  float _length = 0.f;
};

}  // namespace engine
