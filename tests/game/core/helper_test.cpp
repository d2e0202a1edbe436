/*
 * Checks the small arithmetic and vector helpers and the way-point path against worked values. The
 * remap cases run from a table, while the other helpers are called directly with inputs at their
 * limits: zero vectors, a negative length, values beyond 32 bits. The path tests build real scene
 * nodes, because a path stores references to nodes and works out positions when it is asked.
 */
#include <gtest/gtest.h>

#include <climits>

#include "game/core/core.h"

namespace {

using Utils::Helper;
using Utils::VectorHelper;

// One row of the table: a value, its source range, its target range and the result.
struct RemapCase {
  int value, start1, stop1, start2, stop2, expected;
};
class RemapTest : public ::testing::TestWithParam<RemapCase> {};

// The quotient is cut to a whole number before it is scaled, so a value inside the source range
// lands on the target's start: (4 - 10) / (0 - 10) is 0, which gives 50. The rows with INT_MIN
// need wider arithmetic, as INT_MAX - INT_MIN does not fit in an int.
TEST_P(RemapTest, DividesFirstInIntegers) {
  const RemapCase& c = GetParam();
  EXPECT_EQ(Helper::Remap(c.value, c.start1, c.stop1, c.start2, c.stop2), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, RemapTest,
    ::testing::Values(RemapCase{5, 0, 10, 0, 100, 0},  // 5 / 10 is 0 first
                      RemapCase{10, 0, 10, 0, 100, 100},
                      RemapCase{3, 2, 2, 7, 9, 7},          // empty source range
                      RemapCase{20, 0, 10, 0, 100, 200},    // beyond the range
                      RemapCase{-15, 0, 10, 0, 100, -100},  // truncates toward 0
                      RemapCase{4, 10, 0, 50, 0, 50},       // reversed ranges
                      RemapCase{0, 10, 0, 50, 0, 0},
                      RemapCase{INT_MAX, INT_MIN, INT_MIN + 1, 0, INT_MAX, INT_MAX},
                      RemapCase{INT_MAX, INT_MIN, INT_MIN + 1, 0, INT_MIN, INT_MIN}));

TEST(HelperTest, SaturateClampsToTheInt32Range) {
  EXPECT_EQ(Helper::Saturate(int64_t{INT_MAX} + 1), INT_MAX);
  EXPECT_EQ(Helper::Saturate(int64_t{INT_MIN} - 60), INT_MIN);
  // The first factor is widened, so the product is formed in 64 bits and arrives intact, ready to
  // be clamped.
  EXPECT_EQ(Helper::Saturate(int64_t{INT_MAX} * INT_MAX), INT_MAX);
  EXPECT_EQ(Helper::Saturate(-5), -5);
}

TEST(HelperTest, ClampLimitsLengthAndKeepsDirection) {
  EXPECT_EQ(Helper::Clamp({3.f, 0.f, 4.f}, 10.f), glm::vec3(3.f, 0.f, 4.f));
  // The vector is 5 long and the limit 2.5, so each component is halved.
  glm::vec3 c = Helper::Clamp({3.f, 0.f, 4.f}, 2.5f);
  EXPECT_NEAR(c.x, 1.5f, 1e-6f);
  EXPECT_NEAR(c.z, 2.f, 1e-6f);
  // A zero vector has no direction to scale, and dividing by its length would give NaN.
  EXPECT_EQ(Helper::Clamp({0.f, 0.f, 0.f}, 1.f), glm::vec3(0.f));
  EXPECT_EQ(Helper::Clamp({1.f, 0.f, 0.f}, -1.f), glm::vec3(0.f));  // no reversal
}

TEST(HelperTest, AngleBetweenIsSignedByTheAxis) {
  const glm::vec3 x{1, 0, 0}, z{0, 0, 1}, up{0, 1, 0};
  EXPECT_NEAR(Helper::AngleBetween(z, x, up), 90.f, 1e-4f);  // cross(z, x) is +y
  EXPECT_NEAR(Helper::AngleBetween(x, z, up), -90.f, 1e-4f);
  EXPECT_NEAR(Helper::AngleBetween(x * 5.f, x * 0.1f, up), 0.f, 1e-3f);  // normalised first
  EXPECT_NEAR(Helper::AngleBetween(x, -x, up), 180.f, 1e-3f);
  // A zero vector has no angle; the result is exactly 0 instead of NaN.
  EXPECT_EQ(Helper::AngleBetween(glm::vec3(0.f), x, up), 0.f);
}

TEST(VectorHelperTest, EachEditChangesOneComponentOfACopy) {
  const glm::vec3 v{1, 2, 3};
  EXPECT_EQ(VectorHelper::WithX(v, 9), glm::vec3(9, 2, 3));
  EXPECT_EQ(VectorHelper::WithY(v, 9), glm::vec3(1, 9, 3));
  EXPECT_EQ(VectorHelper::WithZ(v, 9), glm::vec3(1, 2, 9));
  EXPECT_EQ(VectorHelper::AddX(v, 1), glm::vec3(2, 2, 3));
  EXPECT_EQ(VectorHelper::AddY(v, 1), glm::vec3(1, 3, 3));
  EXPECT_EQ(VectorHelper::AddZ(v, 1), glm::vec3(1, 2, 4));
  EXPECT_EQ(VectorHelper::WithY(glm::vec2(1, 2), 5), glm::vec2(1, 5));
  EXPECT_EQ(v, glm::vec3(1, 2, 3));
}

TEST(TweenDataTest, UnauthoredValuesAreZeroSecondsAndTheDefaultCurve) {
  Utils::TweenData d;
  EXPECT_EQ(d.duration, 0.f);
  EXPECT_EQ(d.ease, engine::Ease::OutQuad);
}

class PathTest : public ::testing::Test {
 protected:
  // Adds a node under the route and appends it to the path, so the order of calls is the order of
  // the way.
  engine::Node& Point(glm::vec3 p) {
    engine::Node& n = engine.GetScene().CreateNode("p", &parent);
    n.SetLocalPosition(p);
    path.points.emplace_back(&n);
    return n;
  }
  engine::Engine engine;
  engine::Node& parent = engine.GetScene().CreateNode("route");
  Utils::Path path;
};

TEST_F(PathTest, GivesWorldPositionsInOrderAndReversed) {
  // The points are set in local space; moving the parent to x = 10 shows that the path gives world
  // positions.
  parent.SetPosition({10, 0, 0});
  Point({0, 0, 1});
  Point({0, 0, 2});
  Point({0, 0, 3});
  EXPECT_EQ(path.GetPath(), (std::vector<glm::vec3>{{10, 0, 1}, {10, 0, 2}, {10, 0, 3}}));
  EXPECT_EQ(path.GetReversePath(), (std::vector<glm::vec3>{{10, 0, 3}, {10, 0, 2}, {10, 0, 1}}));
}

TEST_F(PathTest, FollowsWayPointsThatMove) {
  engine::Node& p = Point({0, 0, 0});
  // Moved after it was added: positions are read at each call, not stored.
  p.SetPosition({5, 5, 5});
  EXPECT_EQ(path.GetPath(), (std::vector<glm::vec3>{{5, 5, 5}}));
}

TEST_F(PathTest, OneWayPointReversesToItselfAndNoneToNothing) {
  EXPECT_TRUE(path.GetPath().empty());
  EXPECT_TRUE(path.GetReversePath().empty());
  Point({1, 2, 3});
  EXPECT_EQ(path.GetReversePath(), path.GetPath());
}

TEST_F(PathTest, ADestroyedWayPointIsLeftOut) {
  Point({0, 0, 1});
  engine::Node& gone = Point({0, 0, 2});
  Point({0, 0, 3});
  engine.GetScene().Destroy(gone);
  engine.Frame();
  // The destroyed point is skipped without leaving a gap or a zero position, so a path can be
  // shorter than its points list.
  EXPECT_EQ(path.GetPath(), (std::vector<glm::vec3>{{0, 0, 1}, {0, 0, 3}}));
}

}  // namespace
