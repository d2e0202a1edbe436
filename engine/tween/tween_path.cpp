/*
 * Turns a list of points into a curve that can be walked at even speed. Build samples the segments
 * and records the length travelled up to each sample. Locate searches that table to turn a
 * fraction of the whole length into a segment and a parameter within it, from which Evaluate or
 * Derivative works out the result. PointAt and TangentAt read only what the last Build stored.
 */
#include "engine/tween/tween_path.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace engine {

void TweenPath::Clear() {
  _points.clear();
  _distance.clear();
  _length = 0.f;
}

void TweenPath::Build(std::span<const glm::vec3> points, PathType type, int resolution) {
  Clear();
  _type = type;
  // A straight segment is exact with one sample; curves need several for even speed.
  _resolution = type == PathType::Linear ? 1 : std::clamp(resolution, 1, 100);
  // Near-repeats of the last kept point are dropped, as a segment without length has no direction.
  for (const glm::vec3& p : points)
    if (_points.empty() || glm::distance(_points.back(), p) > 1e-6f) _points.push_back(p);
  // The table stays empty here, so Locate must not be called; PointAt and TangentAt check the
  // point count first.
  if (_points.size() < 2) return;

  const int segments = static_cast<int>(_points.size()) - 1;
  _distance.push_back(0.f);
  glm::vec3 previous = _points.front();
  for (int s = 0; s < segments; ++s)
    for (int k = 1; k <= _resolution; ++k) {
      glm::vec3 p = Evaluate(s, static_cast<float>(k) / static_cast<float>(_resolution));
      _length += glm::distance(previous, p);
      _distance.push_back(_length);
      previous = p;
    }
}

void TweenPath::Controls(int s, glm::vec3& p0, glm::vec3& p1, glm::vec3& p2, glm::vec3& p3) const {
  const int n = static_cast<int>(_points.size());
  p1 = _points[s];
  p2 = _points[s + 1];
  // The ends are extended by reflection so the curve leaves the first point and reaches the
  // last one heading along their segments.
  p0 = s > 0 ? _points[s - 1] : 2.f * p1 - p2;
  p3 = s + 2 < n ? _points[s + 2] : 2.f * p2 - p1;
}

glm::vec3 TweenPath::Evaluate(int s, float u) const {
  glm::vec3 p0, p1, p2, p3;
  Controls(s, p0, p1, p2, p3);
  if (_type == PathType::Linear) return p1 + (p2 - p1) * u;
  float u2 = u * u, u3 = u2 * u;
  return 0.5f * (2.f * p1 + (p2 - p0) * u + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * u2 +
                 (3.f * p1 - p0 - 3.f * p2 + p3) * u3);
}

glm::vec3 TweenPath::Derivative(int s, float u) const {
  glm::vec3 p0, p1, p2, p3;
  Controls(s, p0, p1, p2, p3);
  if (_type == PathType::Linear) return p2 - p1;
  return 0.5f * ((p2 - p0) + 2.f * (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * u +
                 3.f * (3.f * p1 - p0 - 3.f * p2 + p3) * u * u);
}

void TweenPath::Locate(float fraction, int& segment, float& u) const {
  const int samples = static_cast<int>(_distance.size()) - 1;
  float d = std::clamp(fraction, 0.f, 1.f) * _length;
  // The entry before the first one beyond d starts the span holding d; at full length the clamp
  // picks the last span.
  auto it = std::upper_bound(_distance.begin(), _distance.end(), d);
  int k = std::clamp(static_cast<int>(it - _distance.begin()) - 1, 0, samples - 1);
  float span = _distance[k + 1] - _distance[k];
  float within = span > 0.f ? std::clamp((d - _distance[k]) / span, 0.f, 1.f) : 0.f;
  // With resolution 10, k = 13 and within = 0.5 give 1.35: segment 1, u = 0.35.
  float param = (static_cast<float>(k) + within) / static_cast<float>(_resolution);
  // At the path's end param equals the segment count; the cap gives the last segment with u = 1.
  segment = std::min(static_cast<int>(param), static_cast<int>(_points.size()) - 2);
  u = param - static_cast<float>(segment);
}

glm::vec3 TweenPath::PointAt(float fraction) const {
  if (_points.empty()) return glm::vec3(0.f);
  if (_points.size() < 2) return _points.front();
  // Overshooting fractions rest on the end points.
  if (fraction >= 1.f) return _points.back();
  if (fraction <= 0.f) return _points.front();
  int s;
  float u;
  Locate(fraction, s, u);
  return Evaluate(s, u);
}

// Not normalized; zero when there is no segment.
glm::vec3 TweenPath::TangentAt(float fraction) const {
  if (_points.size() < 2) return glm::vec3(0.f);
  int s;
  float u;
  Locate(fraction, s, u);
  return Derivative(s, u);
}

}  // namespace engine
