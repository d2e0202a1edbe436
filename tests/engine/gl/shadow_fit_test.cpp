/*
 * Checks FitShadowFrustum, which fits a light's view-projection around shadow casters given as
 * spheres, with the centre in xyz and the radius in w. The tests share one camera and light, and
 * vary only the casters. The function also writes to the caster list, so the first test reads the
 * list again after the call.
 */
#include "engine/gl/shadow_fit.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace engine {
namespace {

// A camera at (0, 2, 10) looking at the origin, light from above and a little aside.
ShadowFitInput Input() {
  ShadowFitInput in;
  glm::mat4 view = glm::lookAt(glm::vec3(0, 2, 10), glm::vec3(0), glm::vec3(0, 1, 0));
  in.cameraViewProjection = glm::perspective(glm::radians(40.f), 0.5625f, 0.3f, 100.f) * view;
  in.nearClip = 0.3f;
  in.farClip = 100.f;
  in.toLight = glm::normalize(glm::vec3(0.3f, 1.f, 0.2f));
  in.shadowDistance = 25.f;
  in.mapSize = 512;
  return in;
}

// Takes a world point to the light's clip space and divides by w; -1 to 1 on each axis is inside
// the map.
glm::vec3 LightNdc(const ShadowFit& fit, const glm::vec3& p) {
  glm::vec4 c = fit.lightViewProjection * glm::vec4(p, 1.f);
  return glm::vec3(c) / c.w;
}

TEST(ShadowFitTest, CoversCastersInViewAndDepthOfCastersOutsideIt) {
  std::vector<glm::vec4> casters = {{0, 0, 0, 1}, {1.5f, 0.5f, 0, 0.5f}, {40, 0, 0, 1}};
  ShadowFit fit;
  ASSERT_TRUE(FitShadowFrustum(Input(), casters, fit));
  EXPECT_GT(casters[0].w, 0.f);
  EXPECT_GT(casters[1].w, 0.f);
  EXPECT_LT(casters[2].w, 0.f) << "a caster beside the view is marked as not in view";
  EXPECT_FLOAT_EQ(casters[2].w, -1.f);
  // Only the casters in view must fall inside the map sideways; the third, at x = 40, is held to
  // the depth range alone.
  for (const glm::vec4& c : {casters[0], casters[1]}) {
    glm::vec3 n = LightNdc(fit, glm::vec3(c));
    EXPECT_GT(n.x, -1.f);
    EXPECT_LT(n.x, 1.f);
    EXPECT_GT(n.y, -1.f);
    EXPECT_LT(n.y, 1.f);
  }
  for (const glm::vec4& c : casters) {
    float z = LightNdc(fit, glm::vec3(c)).z;
    EXPECT_GT(z, -1.f) << "every caster lies within the light's depth range";
    EXPECT_LT(z, 1.f);
  }
  // The map spans exactly mapSize texels: one texel is 2 / mapSize in the light's NDC.
  glm::vec3 a = LightNdc(fit, glm::vec3(0));
  glm::mat4 inv = glm::inverse(fit.lightViewProjection);
  glm::vec4 b = inv * glm::vec4(a.x + 2.f / 512.f, a.y, a.z, 1.f);
  glm::vec4 o = inv * glm::vec4(a, 1.f);
  EXPECT_NEAR(glm::length(glm::vec3(b) / b.w - glm::vec3(o) / o.w), fit.texelWorld, 1e-4f);
}

// The floor is a sphere of radius 300 around z = -200, so it also encloses the camera. A map side
// under 60 units means a texel below about 0.117.
TEST(ShadowFitTest, MapDoesNotGrowWithAFloorBeyondTheShadowDistance) {
  std::vector<glm::vec4> small = {{0, 0, 0, 1}};
  std::vector<glm::vec4> withFloor = {{0, 0, 0, 1}, {0, -1, -200, 300}};
  ShadowFit a, b;
  ASSERT_TRUE(FitShadowFrustum(Input(), small, a));
  ASSERT_TRUE(FitShadowFrustum(Input(), withFloor, b));
  EXPECT_GT(a.texelWorld, 0.f);
  // Bounded by the slice of the view within 25 units, not by the 600-unit floor.
  EXPECT_LT(b.texelWorld * 512.f, 60.f);
}

// The camera is at z = 10 and looks towards -z, so a caster at z = 40 is behind it. An empty list
// must give false as well.
TEST(ShadowFitTest, NothingInViewGivesNoShadow) {
  std::vector<glm::vec4> behind = {{0, 0, 40, 1}};
  ShadowFit fit;
  EXPECT_FALSE(FitShadowFrustum(Input(), behind, fit));
  std::vector<glm::vec4> none;
  EXPECT_FALSE(FitShadowFrustum(Input(), none, fit));
}

}  // namespace
}  // namespace engine
