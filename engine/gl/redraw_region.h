#pragma once
// Where on screen a frame must be drawn again when only some things in it changed: boxes seen
// through the camera, and the part of a surface that a change in the shadow map can darken or
// light. Plain maths, no GL, so it is tested without a context.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

// Pixels [x0, x1) x [y0, y1) of a screen, rows counted from the bottom as GL counts them.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  long long Area() const { return Empty() ? 0 : (long long)(x1 - x0) * (y1 - y0); }
  bool Overlaps(const PixelRect& o) const {
    return !Empty() && !o.Empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  void Add(const PixelRect& o);  // grows to cover `o` too
};

// A box of an object's own space (centre and half sizes) placed in the world by `world`.
struct PlacedBox {
  glm::mat4 world{1.f};
  glm::vec3 center{0.f}, extents{0.f};
};

// The pixels of a width x height screen the box can cover through `viewProjection`, with a pixel
// to spare all round; the whole screen when the box reaches behind the eye.
PixelRect ScreenBounds(const glm::mat4& viewProjection, const PlacedBox& box, int width,
                       int height);

// The box's bounds in the clip space of `lightViewProjection` (orthographic).
void LightBounds(const glm::mat4& lightViewProjection, const PlacedBox& box, glm::vec3& min,
                 glm::vec3& max);

// The pixels that can show the part of `box` that lies inside [min, max] of the light's clip
// space (a prism along the light), as ScreenBounds counts them; empty when none of it does.
// `lightToClip` is the camera's viewProjection times the inverse of `lightViewProjection`.
PixelRect ScreenBoundsWithin(const glm::mat4& lightViewProjection, const glm::mat4& lightToClip,
                             const PlacedBox& box, const glm::vec3& min, const glm::vec3& max,
                             int width, int height);

}  // namespace engine
