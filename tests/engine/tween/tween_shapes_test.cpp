// The shapes tweens give to nodes: turns, look-at, jumps, punches and paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/transform_math.h"
#include "engine/tween/tween.h"

namespace engine {
namespace {

// Runs tweens on an engine with its default clock, 60 frames per second. Member order matters: the
// engine must exist before the manager and the node that are taken from it.
class TweenShapeTest : public ::testing::Test {
 protected:
  Engine engine;
  TweenManager& tweens = engine.AddSystem(std::make_unique<TweenManager>());
  Node& node = engine.GetScene().CreateNode("mover");

  // Positions after each frame until the node's tweens are done (at most `limit` frames).
  std::vector<glm::vec3> Track(int limit = 600) {
    std::vector<glm::vec3> out;
    // ActiveCount covers the whole manager, so a tween on another node would keep this loop going
    // too; `limit` ends it if a tween does not finish.
    for (int i = 0; i < limit && tweens.ActiveCount() > 0; ++i) {
      engine.Frame();
      out.push_back(node.Position());
    }
    return out;
  }
};

float Yaw(const Node& n) {
  glm::vec3 f = n.Forward();
  // Facing +z gives 0 and facing +x gives 90; the result jumps from 180 to -180 when facing -z.
  return glm::degrees(std::atan2(f.x, f.z));
}

TEST_F(TweenShapeTest, RotationTurnsTheShortWayAcrossZero) {
  node.SetEulerAngles({0, 350, 0});
  // The short way from 350 to 10 is 20 degrees up, so after 15 of 30 frames the yaw is 360, which
  // reads as 0. The long way would be at 180 by then.
  Tween::Rotate(node, {0, 10, 0}, 0.5f).SetEase(Ease::Linear);
  engine.Frames(15);
  EXPECT_NEAR(Yaw(node), 0.f, 0.05f);  // through 0, not through 180
  engine.Frames(15);
  EXPECT_NEAR(Yaw(node), 10.f, 1e-3f);
}

TEST_F(TweenShapeTest, LocalRotationEndsOnItsEulerAngles) {
  Node& parent = engine.GetScene().CreateNode("parent");
  // The turned parent makes local and world rotation differ, so a tween that wrote the world
  // rotation would fail the check.
  parent.SetEulerAngles({0, 90, 0});
  Node& door = engine.GetScene().CreateNode("door", &parent);
  Tween::RotateLocal(door, {0, -100, 0}, 0.5f);
  engine.Frames(30);
  glm::quat want = QuatFromEuler({0, -100, 0});
  // A quaternion and its negation are the same rotation, hence the absolute value of the dot
  // product.
  EXPECT_NEAR(std::abs(glm::dot(door.LocalRotation(), want)), 1.f, 1e-5f);
}

TEST_F(TweenShapeTest, LookAtEndsFacingThePoint) {
  node.SetPosition({1, 0, 1});
  // From (1, 0, 1) the point lies straight along -z, and 0.2 s is the 12 frames run below.
  Tween::LookAt(node, {1, 0, -5}, 0.2f);
  engine.Frames(12);
  EXPECT_NEAR(glm::dot(node.Forward(), glm::vec3(0, 0, -1)), 1.f, 1e-5f);
}

TEST_F(TweenShapeTest, JumpReachesItsHeightAndLandsOnTheTarget) {
  struct Case {
    int count;
    glm::vec3 target;
  } cases[] = {{1, {0, 0, 0}}, {2, {4, 0, 0}}, {3, {0, 1, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    node.SetPosition({0, 0, 0});
    // 0.4 s at 60 fps is 24 frames; linear, so each hop's top falls exactly on a frame for 1 and 2
    // hops.
    Tween::Jump(node, c.target, 2.f, c.count, 0.4f).SetEase(Ease::Linear);
    std::vector<glm::vec3> track = Track();
    ASSERT_EQ(track.size(), 24u);
    EXPECT_EQ(track.back(), c.target);
    int peaks = 0;
    float highest = 0.f;
    // The first and last samples are skipped because a peak needs a neighbour on each side.
    for (size_t i = 1; i + 1 < track.size(); ++i) {
      // track[i] was taken after frame i + 1, so this is the height of the straight line to the
      // target at that moment. For the target at y = 1, sample 11 has a base of 12 / 24 = 0.5.
      float base = c.target.y * static_cast<float>(i + 1) / 24.f;
      float above = track[i].y - base;
      highest = std::max(highest, above);
      // Strict on the way up and loose on the way down, so a top shared by two equal samples
      // counts once.
      if (track[i].y > track[i - 1].y && track[i].y >= track[i + 1].y) ++peaks;
    }
    EXPECT_EQ(peaks, c.count);
    EXPECT_NEAR(highest, 2.f, c.count == 3 ? 0.05f : 1e-4f);
  }
}

TEST_F(TweenShapeTest, JumpWithSnappingStaysOnWholeNumbers) {
  Tween::Jump(node, {3, 0, 0}, 2.f, 1, 0.5f, true);
  for (const glm::vec3& p : Track()) EXPECT_EQ(p, glm::round(p));
  EXPECT_EQ(node.Position(), glm::vec3(3, 0, 0));
}

TEST_F(TweenShapeTest, PunchSwingsAndEndsAtItsStartValue) {
  node.SetLocalScale(glm::vec3(1.f));
  // Ten swings in one second: a swing's top falls on every sixth frame.
  Tween::PunchScale(node, glm::vec3(0.25f), 1.f, 10, 1.f).SetEase(Ease::Linear);
  float highest = 1.f, lowest = 1.f;
  for (int i = 0; i < 60; ++i) {
    engine.Frame();
    highest = std::max(highest, node.LocalScale().x);
    lowest = std::min(lowest, node.LocalScale().x);
  }
  EXPECT_EQ(tweens.ActiveCount(), 0u);
  EXPECT_EQ(node.LocalScale(), glm::vec3(1.f));
  EXPECT_GT(highest, 1.1f);
  // The scale may not pass its start value plus the full punch, 1 + 0.25.
  EXPECT_LE(highest, 1.25f);
  EXPECT_LT(lowest, 0.95f);  // elasticity 1 swings to the other side too
}

TEST_F(TweenShapeTest, PunchWithoutElasticityNeverSwingsBack) {
  node.SetLocalPosition({0, 0, 0});
  Tween::PunchPosition(node, {0, 1, 0}, 0.5f, 6, 0.f).SetEase(Ease::Linear);
  // With elasticity 0 the punch may only move towards +y, so y stays at or above the start.
  for (const glm::vec3& p : Track()) EXPECT_GE(p.y, 0.f);
  EXPECT_EQ(node.LocalPosition(), glm::vec3(0, 0, 0));
}

TEST_F(TweenShapeTest, CatmullRomPathPassesThroughItsWayPointsAndEndsOnTheLast) {
  const std::vector<glm::vec3> points = {{2, 0, 2}, {4, 0, 0}, {6, 1, 2}, {8, 0, 0}};
  PathOptions options;
  options.resolution = 10;
  Tween::Path(node, points, 2.f, options).SetEase(Ease::Linear);
  std::vector<glm::vec3> track = Track();
  // Two seconds at 60 fps give 120 positions, one per frame.
  ASSERT_EQ(track.size(), 120u);
  EXPECT_EQ(track.back(), points.back());
  for (const glm::vec3& wp : points) {
    float nearest = 1e9f;
    for (const glm::vec3& p : track) nearest = std::min(nearest, glm::distance(p, wp));
    // With samples 0.1 apart, a way-point on the curve is at most about 0.05 from the nearest one;
    // the rest is margin for bends.
    EXPECT_LT(nearest, 0.07f) << wp.x;  // frames are about 0.1 units apart here
  }
  // Nearly constant speed: no frame covers more than twice the average step.
  float total = 0.f, longest = 0.f;
  for (size_t i = 1; i < track.size(); ++i) {
    float step = glm::distance(track[i], track[i - 1]);
    total += step;
    longest = std::max(longest, step);
  }
  // The move from the node's start to the first sample is not in `total`, so there is one step
  // fewer than there are samples.
  EXPECT_LT(longest, 2.f * total / static_cast<float>(track.size() - 1));
}

TEST_F(TweenShapeTest, PathOrientsAlongTheDirectionOfTravel) {
  const std::vector<glm::vec3> points = {{0, 0, 0}, {0, 0, 5}, {5, 0, 5}, {5, 0, 0}};
  for (float lookAhead : {0.f, 0.02f}) {
    SCOPED_TRACE(lookAhead);
    node.SetPosition(points.front());  // the walker is put on its first way-point first
    PathOptions options;
    options.orientToPath = true;
    options.lookAhead = lookAhead;
    Tween::Path(node, points, 3.f, options).SetEase(Ease::Linear);
    glm::vec3 previous = node.Position();
    // Three seconds are 180 frames; the last one is left for the exact end checks below.
    for (int i = 0; i < 179; ++i) {
      engine.Frame();
      glm::vec3 travel = node.Position() - previous;
      previous = node.Position();
      // Normalizing a step of almost no length would give a meaningless direction or NaN.
      if (glm::length(travel) < 1e-4f) continue;
      // Looking ahead turns the node towards a point further on, so in bends it leaves the current
      // travel direction more and gets a looser limit.
      EXPECT_GT(glm::dot(node.Forward(), glm::normalize(travel)), lookAhead > 0.f ? 0.9f : 0.98f)
          << i;
    }
    engine.Frame();
    EXPECT_EQ(node.Position(), points.back());
    // The last leg runs from (5, 0, 5) to (5, 0, 0), which is along -z.
    EXPECT_NEAR(glm::dot(node.Forward(), glm::vec3(0, 0, -1)), 1.f, 1e-3f);
  }
}

TEST_F(TweenShapeTest, PathStartsFromWhereTheNodeIsWhenItStarts) {
  node.SetPosition({0, 0, 0});
  const std::vector<glm::vec3> points = {{4, 0, 0}};
  PathOptions options;
  options.type = PathType::Linear;
  Tween::Path(node, points, 0.5f, options).SetEase(Ease::Linear).SetDelay(0.5f);
  engine.Frames(10);
  node.SetPosition({2, 0, 0});
  engine.Frames(35);  // 0.25 s into the path
  // The delay takes 30 frames, so frame 45 is halfway through the path: between 2 and 4 that is 3.
  // A start taken when the tween was made would give 2.
  EXPECT_NEAR(node.Position().x, 3.f, 1e-4f);
}

TEST_F(TweenShapeTest, PathOfOnePointOrRepeatedPointsDoesNotBreak) {
  node.SetPosition({1, 1, 1});
  const std::vector<glm::vec3> same = {{1, 1, 1}, {1, 1, 1}};
  PathOptions options;
  options.orientToPath = true;
  Tween::Path(node, same, 0.2f, options);
  std::vector<glm::vec3> track = Track();
  for (const glm::vec3& p : track) EXPECT_EQ(p, glm::vec3(1, 1, 1));
  // Repeated points give no direction to face, and dividing by that zero length would leave NaN in
  // the rotation.
  EXPECT_FALSE(std::isnan(node.Rotation().w));
  // A path without points must leave the node where it is.
  Tween::Path(node, std::span<const glm::vec3>(), 0.2f);
  Track();
  EXPECT_EQ(node.Position(), glm::vec3(1, 1, 1));
}

}  // namespace
}  // namespace engine
