#include "engine/gl/redraw_region.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {

constexpr int WIDTH = 540, HEIGHT = 960;  // the scene's pixels

// A camera at (0, 6, -8) looking at the origin.
glm::mat4 EyeViewProjection() {
  return glm::perspective(glm::radians(45.f), float(WIDTH) / HEIGHT, 0.3f, 50.f) *
         glm::lookAt(glm::vec3(0, 6, -8), glm::vec3(0), glm::vec3(0, 1, 0));
}

// A light from `toLight`, its box 20 wide and deep around the origin.
glm::mat4 LightFrom(const glm::vec3& toLight) {
  const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  return glm::ortho(-10.f, 10.f, -10.f, 10.f, 0.f, 40.f) *
         glm::lookAt(toLight * 20.f, glm::vec3(0), up);
}

PlacedBox BoxAt(const glm::vec3& center, const glm::vec3& size) {
  return {glm::translate(glm::mat4(1.f), center), glm::vec3(0.f), size * 0.5f};
}

// The pixel a world point lands on, as the rasterizer counts them.
glm::vec2 Pixel(const glm::mat4& viewProjection, const glm::vec3& p) {
  const glm::vec4 c = viewProjection * glm::vec4(p, 1.f);
  const glm::vec2 ndc = glm::vec2(c) / c.w;
  return {(ndc.x * 0.5f + 0.5f) * WIDTH, (ndc.y * 0.5f + 0.5f) * HEIGHT};
}

bool Covers(const PixelRect& r, const glm::vec2& pixel) {
  return pixel.x >= float(r.x0) && pixel.x <= float(r.x1) && pixel.y >= float(r.y0) &&
         pixel.y <= float(r.y1);
}

TEST(RedrawRegionTest, ScreenBoundsCoverTheBoxAndStayOnTheScreen) {
  struct Case {
    const char* what;
    PlacedBox box;
    enum { INSIDE, CLAMPED, WHOLE, NONE } expect;
  };
  const Case cases[] = {
      {"a box in view", BoxAt({0.5f, 0, 0}, {1, 1.5f, 1}), Case::INSIDE},
      {"a box over the right edge", BoxAt({-2.5f, 0, 0}, {2, 1, 1}), Case::CLAMPED},
      {"a box reaching behind the eye", BoxAt({0, 6, -8}, {1, 1, 1}), Case::WHOLE},
      {"a box beside the view", BoxAt({-30.f, 0, 0}, {1, 1, 1}), Case::NONE},
  };
  const glm::mat4 camera = EyeViewProjection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PixelRect r = ScreenBounds(camera, c.box, WIDTH, HEIGHT);
    EXPECT_GE(r.x0, 0);
    EXPECT_GE(r.y0, 0);
    EXPECT_LE(r.x1, WIDTH);
    EXPECT_LE(r.y1, HEIGHT);
    switch (c.expect) {
      case Case::INSIDE:
        for (int bit = 0; bit < 8; ++bit) {
          const glm::vec3 corner =
              c.box.extents * glm::vec3(bit & 1 ? 1 : -1, bit & 2 ? 1 : -1, bit & 4 ? 1 : -1);
          EXPECT_TRUE(Covers(r, Pixel(camera, glm::vec3(c.box.world * glm::vec4(corner, 1)))));
        }
        EXPECT_LT(r.Area(), WIDTH * HEIGHT / 4);
        break;
      case Case::CLAMPED:  // -x is the screen's right seen from this side
        EXPECT_EQ(r.x1, WIDTH);
        EXPECT_GT(r.x0, WIDTH / 2);
        break;
      case Case::WHOLE:
        EXPECT_EQ(r.Area(), WIDTH * HEIGHT);
        break;
      case Case::NONE:
        EXPECT_TRUE(r.Empty());
        break;
    }
  }
}

// A small caster above a wide floor: only the patch of floor its shadow can reach is drawn
// again, wherever the light comes from, and nothing when the prism misses the surface.
TEST(RedrawRegionTest, ASurfaceIsDrawnAgainOnlyWhereTheChangedShadowCanFall) {
  const PlacedBox floor = BoxAt({0, -1.1f, 0}, {12, 0.2f, 12});
  const PlacedBox caster = BoxAt({0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
  const glm::mat4 camera = EyeViewProjection();
  struct Case {
    const char* what;
    glm::vec3 toLight;
  };
  const Case cases[] = {
      {"light from straight above", {0, 1, 0}},
      {"light from aside", glm::normalize(glm::vec3(-0.4f, 1.f, 0.3f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::mat4 light = LightFrom(c.toLight);
    const glm::mat4 lightToClip = camera * glm::inverse(light);
    glm::vec3 lo, hi;
    LightBounds(light, caster, lo, hi);
    const PixelRect patch = ScreenBoundsWithin(light, lightToClip, floor, lo,
                                               glm::vec3(hi.x, hi.y, 1e30f), WIDTH, HEIGHT);
    ASSERT_FALSE(patch.Empty());
    // The caster's centre, followed along the light onto the floor's top, is in the patch.
    const float down = (caster.world[3].y - (-1.f)) / c.toLight.y;
    const glm::vec3 shadow = glm::vec3(caster.world[3]) - c.toLight * down;
    EXPECT_TRUE(Covers(patch, Pixel(camera, shadow)));
    EXPECT_LT(patch.Area(), ScreenBounds(camera, floor, WIDTH, HEIGHT).Area() / 20);

    // The prism ending before the floor (nearer the light) reaches none of it.
    EXPECT_TRUE(ScreenBoundsWithin(light, lightToClip, floor, lo, hi, WIDTH, HEIGHT).Empty());
  }
}

// A prism wholly inside a large receiver has no face of the receiver crossing it: its own
// corners bound what is drawn again.
TEST(RedrawRegionTest, APrismInsideTheReceiverIsBoundedByItsOwnCorners) {
  const PlacedBox block = BoxAt({0, 0, 0}, {6, 6, 6});
  const glm::mat4 camera = EyeViewProjection(), light = LightFrom({0, 1, 0});
  const glm::mat4 lightToClip = camera * glm::inverse(light);
  glm::vec3 lo, hi;
  LightBounds(light, BoxAt({0, 0, 0}, {0.4f, 0.4f, 0.4f}), lo, hi);
  const PixelRect r = ScreenBoundsWithin(light, lightToClip, block, lo, hi, WIDTH, HEIGHT);
  const PixelRect inner = ScreenBounds(camera, BoxAt({0, 0, 0}, {0.4f, 0.4f, 0.4f}), WIDTH, HEIGHT);
  EXPECT_FALSE(r.Empty());
  EXPECT_LE(std::abs(r.x0 - inner.x0), 1);
  EXPECT_LE(std::abs(r.x1 - inner.x1), 1);
  EXPECT_LE(std::abs(r.y0 - inner.y0), 1);
  EXPECT_LE(std::abs(r.y1 - inner.y1), 1);
}

}  // namespace
}  // namespace engine
