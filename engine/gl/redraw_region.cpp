#include "engine/gl/redraw_region.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <limits>

namespace engine {
namespace {

constexpr float BEHIND_EYE = 1e-5f;  // clip w at or below it: the point is not in front

// Corner `bit` of a box: bit 0 picks +x, bit 1 +y, bit 2 +z.
glm::vec3 Corner(const glm::vec3& center, const glm::vec3& extents, int bit) {
  return center +
         extents * glm::vec3(bit & 1 ? 1.f : -1.f, bit & 2 ? 1.f : -1.f, bit & 4 ? 1.f : -1.f);
}

// Gathers the screen bounds of points in clip space; any point not in front of the eye makes
// them the whole screen (its projection could be anywhere).
struct ScreenSpan {
  glm::vec2 min{std::numeric_limits<float>::max()}, max{-std::numeric_limits<float>::max()};
  bool everywhere = false;
  void Add(const glm::vec4& clip) {
    if (clip.w <= BEHIND_EYE) {
      everywhere = true;
      return;
    }
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    min = glm::min(min, ndc);
    max = glm::max(max, ndc);
  }
  PixelRect Pixels(int width, int height) const {
    if (everywhere) return {0, 0, width, height};
    if (min.x > max.x) return {};
    // A pixel is drawn when its centre is inside a triangle: one pixel more on each side covers
    // the rounding of the corners' projection.
    auto toPixels = [](float ndc, int size) { return (double(ndc) * 0.5 + 0.5) * size; };
    auto clampTo = [](double v, int size) { return int(std::clamp(v, 0.0, double(size))); };
    PixelRect r;
    r.x0 = clampTo(std::floor(toPixels(min.x, width)) - 1, width);
    r.y0 = clampTo(std::floor(toPixels(min.y, height)) - 1, height);
    r.x1 = clampTo(std::ceil(toPixels(max.x, width)) + 1, width);
    r.y1 = clampTo(std::ceil(toPixels(max.y, height)) + 1, height);
    return r.Empty() ? PixelRect{} : r;
  }
};

// A convex polygon of at most a face's four corners and one more for each of the six planes it
// is cut by.
struct Polygon {
  glm::vec3 points[12];
  int count = 0;
};

// Keeps the part of `in` on the side of the plane p[axis] = bound where side * (p[axis] - bound)
// is not negative.
void ClipPolygon(const Polygon& in, int axis, float bound, float side, Polygon& out) {
  out.count = 0;
  for (int k = 0; k < in.count; ++k) {
    const glm::vec3& a = in.points[k];
    const glm::vec3& b = in.points[(k + 1) % in.count];
    const float da = side * (a[axis] - bound), db = side * (b[axis] - bound);
    if (da >= 0.f) out.points[out.count++] = a;
    if ((da < 0.f) != (db < 0.f)) out.points[out.count++] = a + (b - a) * (da / (da - db));
  }
}

}  // namespace

void PixelRect::Add(const PixelRect& o) {
  if (o.Empty()) return;
  if (Empty()) {
    *this = o;
    return;
  }
  x0 = std::min(x0, o.x0);
  y0 = std::min(y0, o.y0);
  x1 = std::max(x1, o.x1);
  y1 = std::max(y1, o.y1);
}

PixelRect ScreenBounds(const glm::mat4& viewProjection, const PlacedBox& box, int width,
                       int height) {
  const glm::mat4 toClip = viewProjection * box.world;
  ScreenSpan span;
  for (int bit = 0; bit < 8; ++bit)
    span.Add(toClip * glm::vec4(Corner(box.center, box.extents, bit), 1.f));
  return span.Pixels(width, height);
}

void LightBounds(const glm::mat4& lightViewProjection, const PlacedBox& box, glm::vec3& min,
                 glm::vec3& max) {
  const glm::mat4 toLight = lightViewProjection * box.world;
  min = glm::vec3(std::numeric_limits<float>::max());
  max = -min;
  for (int bit = 0; bit < 8; ++bit) {
    const glm::vec3 p(toLight * glm::vec4(Corner(box.center, box.extents, bit), 1.f));
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
}

// The intersection of two convex solids is bounded by the box's faces cut to the prism and by
// the prism's corners inside the box; their projections bound its projection.
PixelRect ScreenBoundsWithin(const glm::mat4& lightViewProjection, const glm::mat4& lightToClip,
                             const PlacedBox& box, const glm::vec3& min, const glm::vec3& max,
                             int width, int height) {
  const glm::mat4 toLight = lightViewProjection * box.world;
  glm::vec3 corners[8];
  glm::vec3 boxMin(std::numeric_limits<float>::max()), boxMax(-boxMin);
  for (int bit = 0; bit < 8; ++bit) {
    corners[bit] = glm::vec3(toLight * glm::vec4(Corner(box.center, box.extents, bit), 1.f));
    boxMin = glm::min(boxMin, corners[bit]);
    boxMax = glm::max(boxMax, corners[bit]);
  }
  // The prism cut to the box's own bounds, so that an open end stays finite.
  const glm::vec3 lo = glm::max(min, boxMin), hi = glm::min(max, boxMax);
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return {};

  ScreenSpan span;
  constexpr int FACES[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                               {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (const auto& face : FACES) {
    Polygon a, b;
    a.count = 4;
    for (int k = 0; k < 4; ++k) a.points[k] = corners[face[k]];
    for (int axis = 0; axis < 3 && a.count; ++axis) {
      ClipPolygon(a, axis, lo[axis], 1.f, b);
      ClipPolygon(b, axis, hi[axis], -1.f, a);
    }
    for (int k = 0; k < a.count; ++k) span.Add(lightToClip * glm::vec4(a.points[k], 1.f));
  }
  const glm::mat4 fromLight = glm::inverse(toLight);
  const glm::vec3 slack = box.extents * 1e-4f + 1e-6f;
  for (int bit = 0; bit < 8; ++bit) {
    const glm::vec3 p = Corner((lo + hi) * 0.5f, (hi - lo) * 0.5f, bit);
    const glm::vec3 local(fromLight * glm::vec4(p, 1.f));
    if (glm::all(glm::lessThanEqual(glm::abs(local - box.center), box.extents + slack)))
      span.Add(lightToClip * glm::vec4(p, 1.f));
  }
  return span.Pixels(width, height);
}

}  // namespace engine
