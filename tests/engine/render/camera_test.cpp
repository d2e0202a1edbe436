/*
 * Checks how a camera maps between world points, screen pixels, viewport fractions and rays, and
 * which camera counts as the main one. The tests place a camera through the fixture and compare
 * two routes to one answer, or one route with a number worked out by hand. Pixel y grows upwards,
 * so 1920 is the top edge, and the third component of a screen point is its depth along the
 * camera's forward axis. The screen size is static state that outlives a test, so the fixture sets
 * it again before each one.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/core.h"
#include "engine/core/screen.h"
#include "engine/core/transform_math.h"
#include "engine/render/render.h"

namespace engine {
namespace {

constexpr float EPS = 1e-3f;

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = EPS) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class CameraTest : public ::testing::Test {
 protected:
  // Runs after the engine member has been constructed, and undoes the sizes left behind by the
  // test that tries several screens.
  void SetUp() override { Screen::SetSize(1080, 1920); }
  Camera& MakeCamera(const glm::vec3& pos, const glm::vec3& euler) {
    Node& n = engine.GetScene().CreateNode("Camera");
    n.SetPosition(pos);
    n.SetEulerAngles(euler);
    return n.AddComponent<Camera>();
  }
  Engine engine;
};

TEST_F(CameraTest, CentreRayLooksAlongNodeForward) {
  Camera& cam = MakeCamera({1, 2, 3}, {30, 45, 0});
  Ray ray = cam.ScreenPointToRay({540, 960});
  ExpectNear(ray.direction, cam.GetNode().Forward());
  // Rays start on the near plane, not at the node, so the origin is moved forward by the clip
  // distance.
  ExpectNear(ray.origin, cam.GetNode().Position() + cam.GetNode().Forward() * cam.nearClipPlane);
}

// A portrait view that fits width keeps its width on taller screens and its height elsewhere.
TEST_F(CameraTest, FitWidthAspectWidensTheViewOnNarrowerScreensOnly) {
  Camera& cam = MakeCamera({0, 0, 0}, {0, 0, 0});
  cam.fieldOfView = 50.f;
  cam.fitWidthAspect = 1080.f / 1920.f;
  struct Case {
    int width, height;
  };
  const Case cases[] = {{1080, 1920}, {540, 1170}, {1080, 2400}, {1280, 720}, {800, 800}};
  // Half the view's width at distance 1 on the reference screen: tan(25°) * 0.5625 = 0.4663 *
  // 0.5625 = about 0.262. Narrower screens must keep this number by opening the vertical angle; at
  // 540x1170 the aspect is 0.4615, so the half-height becomes 0.568 and the field about 59.2
  // degrees.
  const float halfWidth = std::tan(glm::radians(25.f)) * cam.fitWidthAspect;
  for (const Case& c : cases) {
    Screen::SetSize(c.width, c.height);
    const float aspect = float(c.width) / float(c.height);
    const float tanHalf = std::tan(glm::radians(cam.EffectiveFieldOfView()) * 0.5f);
    // The comparison is strict, so 1080x1920 itself falls in the other branch and keeps its 50
    // degrees exactly.
    if (aspect < cam.fitWidthAspect)
      EXPECT_NEAR(tanHalf * aspect, halfWidth, 1e-4f) << c.width << "x" << c.height;
    else
      EXPECT_FLOAT_EQ(cam.EffectiveFieldOfView(), 50.f) << c.width << "x" << c.height;
    // Rays through the screen's edge follow the effective view.
    Ray edge = cam.ScreenPointToRay({float(c.width), float(c.height) * 0.5f});
    // The camera is unrotated and looks along +z, so x / z is the tangent of the horizontal half
    // angle, whatever the ray's length.
    EXPECT_NEAR(edge.direction.x / edge.direction.z, tanHalf * aspect, 1e-3f);
  }
  cam.fitWidthAspect = 0.f;
  EXPECT_FLOAT_EQ(cam.EffectiveFieldOfView(), 50.f);
}

TEST_F(CameraTest, TopEdgeRayIsHalfTheVerticalFieldOfViewAboveForward) {
  Camera& cam = MakeCamera({0, 0, 0}, {0, 0, 0});
  cam.fieldOfView = 60;
  Ray ray = cam.ScreenPointToRay({540, 1920});
  EXPECT_NEAR(glm::degrees(std::atan2(ray.direction.y, ray.direction.z)), 30.f, 0.01f);
  EXPECT_NEAR(ray.direction.x, 0.f, EPS);
  Ray right = cam.ScreenPointToRay({1080, 960});  // right is +x for a camera looking along +z
  EXPECT_GT(right.direction.x, 0.f);
}

TEST_F(CameraTest, WorldToScreenAndBackRoundTrips) {
  Camera& cam = MakeCamera({-2, 5, -7}, {35, 20, 5});
  const glm::vec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-3, 1, 4}, {0.5f, 4.5f, -2}};
  for (const auto& p : points) {
    glm::vec3 s = cam.WorldToScreenPoint(p);
    // Depth must be positive before the way back is tried, since a point behind the camera has a
    // negative one.
    ASSERT_GT(s.z, 0.f);
    ExpectNear(cam.ScreenToWorldPoint(s), p);
    // The ray through that pixel passes through the point.
    Ray ray = cam.ScreenPointToRay({s.x, s.y});
    // Projecting the offset onto the ray gives the distance to its nearest point; that point
    // equals p only if the ray really passes through it.
    float along = glm::dot(p - ray.origin, ray.direction);
    ExpectNear(ray.GetPoint(along), p);
  }
}

TEST_F(CameraTest, DepthIsDistanceAlongForward) {
  Camera& cam = MakeCamera({0, 0, 0}, {0, 90, 0});  // looks along +x
  glm::vec3 s = cam.WorldToScreenPoint({4, 0, 0});
  // Depth counts from the camera's position, not from the near plane, so a point 4 units ahead
  // gives 4.
  EXPECT_NEAR(s.z, 4.f, EPS);
  EXPECT_NEAR(s.x, 540.f, 0.01f);
  EXPECT_NEAR(s.y, 960.f, 0.01f);
  EXPECT_LT(cam.WorldToScreenPoint({-4, 0, 0}).z, 0.f);
}

TEST_F(CameraTest, ViewProjectionAgreesWithScreenMapping) {
  Camera& cam = MakeCamera({3, 1, -4}, {10, -30, 0});
  glm::vec3 p(1, 2, 5);
  glm::vec4 clip = cam.ProjectionMatrix() * cam.ViewMatrix() * glm::vec4(p, 1);
  // The divide by w brings the visible range to -1..1, which the checks below stretch to pixels: x
  // of 0 becomes (0 + 1) * 0.5 * 1080 = 540.
  glm::vec3 ndc = glm::vec3(clip) / clip.w;
  glm::vec3 s = cam.WorldToScreenPoint(p);
  EXPECT_NEAR((ndc.x + 1) * 0.5f * 1080, s.x, 0.05f);
  EXPECT_NEAR((ndc.y + 1) * 0.5f * 1920, s.y, 0.05f);
  EXPECT_GT(ndc.z, -1.f);
  EXPECT_LT(ndc.z, 1.f);
  glm::vec4 view = cam.ViewMatrix() * glm::vec4(p, 1);
  EXPECT_NEAR(-view.z, s.z, EPS);  // GL view space looks down -z
}

TEST_F(CameraTest, ViewportPointsAreFractionsOfTheScreen) {
  Camera& cam = MakeCamera({0, 0, 0}, {0, 0, 0});
  ExpectNear(cam.ScreenToViewportPoint({540, 480, 2}), {0.5f, 0.25f, 2});
  ExpectNear(cam.ViewportToScreenPoint({0.5f, 0.25f, 2}), {540, 480, 2});
}

TEST_F(CameraTest, MainPrefersTaggedCameraThenFirstEnabled) {
  EXPECT_EQ(Camera::Main(), nullptr);
  Camera& a = MakeCamera({}, {});
  Camera& b = MakeCamera({}, {});
  EXPECT_EQ(Camera::Main(), &a);
  b.GetNode().SetTag(MAIN_CAMERA_TAG);
  EXPECT_EQ(Camera::Main(), &b);
  b.GetNode().SetActive(false);
  EXPECT_EQ(Camera::Main(), &a);
  // The tagged camera's node is still inactive here, so with this one disabled no candidate is
  // left.
  a.SetEnabled(false);
  EXPECT_EQ(Camera::Main(), nullptr);
  b.GetNode().SetActive(true);
  EXPECT_EQ(Camera::Main(), &b);
  engine.GetScene().Destroy(b.GetNode());
  // The frame lets the destruction take effect; the other camera is still disabled, so the answer
  // is null again.
  engine.Frame();
  EXPECT_EQ(Camera::Main(), nullptr);
}

}  // namespace
}  // namespace engine
