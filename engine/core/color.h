/*
 * Defines a plain colour value, opaque white by default, with conversions to and from glm::vec4,
 * blending and a few constants. Equality compares the floats exactly.
 */
#pragma once
// Colour in linear 0..1 floats with alpha.
#include <glm/vec4.hpp>

namespace engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  explicit constexpr Color(const glm::vec4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  constexpr glm::vec4 ToVec4() const { return {r, g, b, a}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
  // `t` is not clamped: going from 0 to 1 with t = 1.5 gives 1.5.
  static Color Lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
  }
  // 0xRRGGBBAA, each channel over 255, as content files write "#RRGGBBAA".
  static constexpr Color FromHex(unsigned rgba) {
    return {float((rgba >> 24) & 0xFFu) / 255.f, float((rgba >> 16) & 0xFFu) / 255.f,
            float((rgba >> 8) & 0xFFu) / 255.f, float(rgba & 0xFFu) / 255.f};
  }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
};

}  // namespace engine
