/*
 * Checks node positions, rotations and scales through parent and child, and the moves, turns and
 * lookups built on them. Each test builds a small tree in its own engine, changes local or world
 * values and compares the results within a tolerance. Angles are in degrees.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/core.h"
#include "engine/core/transform_math.h"

namespace {

using engine::Engine;
using engine::Node;

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The child's (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by 10 to (12, 0, 0).
TEST(Transform, WorldFollowsParentTranslationRotationAndScale) {
  Engine engine;
  Node& parent = engine.GetScene().CreateNode("p");
  Node& child = engine.GetScene().CreateNode("c", &parent);
  parent.SetLocalPosition({10, 0, 0});
  parent.SetLocalEulerAngles({0, 90, 0});
  parent.SetLocalScale({2, 2, 2});
  child.SetLocalPosition({0, 0, 1});
  // +z turned 90 degrees about y points along +x.
  ExpectNear(child.Position(), {12, 0, 0});
  ExpectNear(child.Forward(), {1, 0, 0});
  parent.SetLocalPosition({0, 0, 0});  // cached world matrix must follow
  ExpectNear(child.Position(), {2, 0, 0});
  child.SetPosition({0, 5, 0});
  ExpectNear(child.Position(), {0, 5, 0});
  // Setting a world position divides out the parent's scale of 2: a height of 5 is stored as 2.5.
  ExpectNear(child.LocalPosition(), {0, 2.5f, 0});
}

TEST(Transform, ReparentKeepsWorldPoseOrLocalValues) {
  Engine engine;
  Node& a = engine.GetScene().CreateNode("a");
  Node& b = engine.GetScene().CreateNode("b");
  Node& n = engine.GetScene().CreateNode("n", &a);
  a.SetLocalPosition({1, 2, 3});
  b.SetLocalPosition({-5, 0, 0});
  b.SetLocalEulerAngles({0, 45, 0});
  n.SetLocalPosition({1, 0, 0});
  glm::vec3 world = n.Position();
  glm::quat rot = n.Rotation();
  n.SetParent(&b, true);
  ExpectNear(n.Position(), world);
  // A quaternion and its negative are the same rotation, hence the absolute value of the dot
  // product.
  EXPECT_NEAR(std::fabs(glm::dot(n.Rotation(), rot)), 1.f, 1e-5f);
  glm::vec3 local = n.LocalPosition();
  // With false the local values stay and the world pose changes to follow the new parent.
  n.SetParent(&a, false);
  ExpectNear(n.LocalPosition(), local);
  ExpectNear(n.Position(), a.TransformPoint(n.LocalPosition()));
  EXPECT_EQ(n.Parent(), &a);
  n.SetParent(nullptr);
  // A node without a parent joins the end of the root list, behind a and b.
  EXPECT_EQ(engine.GetScene().Roots().back().get(), &n);
}

TEST(Transform, ReparentUnderInactiveParentDeactivates) {
  Engine engine;
  Node& off = engine.GetScene().CreateNode("off");
  off.SetActive(false);
  Node& n = engine.GetScene().CreateNode("n");
  n.SetParent(&off);
  EXPECT_FALSE(n.ActiveInHierarchy());
}

TEST(Transform, EulerRoundTrip) {
  const glm::vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 270, 0}, {10, 20, 30}, {350, 120, 5}};
  for (const glm::vec3& e : cases) {
    glm::quat q = engine::QuatFromEuler(e);
    // Different angle triples can mean the same rotation, so the quaternions are compared. Only
    // the last check asks for the very same angles.
    glm::quat back = engine::QuatFromEuler(engine::EulerFromQuat(q));
    EXPECT_NEAR(std::fabs(glm::dot(q, back)), 1.f, 1e-5f) << e.x << "," << e.y << "," << e.z;
  }
  ExpectNear(engine::EulerFromQuat(engine::QuatFromEuler({10, 20, 30})), {10, 20, 30}, 1e-3f);
}

TEST(Transform, LookAtFacesTarget) {
  Engine engine;
  Node& n = engine.GetScene().CreateNode("n");
  n.SetPosition({1, 1, 1});
  n.LookAt({1, 1, 5});
  ExpectNear(n.Forward(), {0, 0, 1});
  // The argument is a point, not a direction: from (1, 1, 1) this one lies along +x.
  n.LookAt({4, 1, 1});
  ExpectNear(n.Forward(), {1, 0, 0});
  ExpectNear(n.Up(), {0, 1, 0});
}

TEST(Transform, FindByPath) {
  Engine engine;
  Node& a = engine.GetScene().CreateNode("a");
  Node& b = engine.GetScene().CreateNode("b", &a);
  Node& c = engine.GetScene().CreateNode("c", &b);
  // A node's path starts below the node itself, while the scene's path starts with a root's name.
  EXPECT_EQ(a.Find("b/c"), &c);
  EXPECT_EQ(engine.GetScene().FindNode("a/b"), &b);
  EXPECT_EQ(a.Find("x"), nullptr);
  EXPECT_EQ(a.FindInDescendants("c"), &c);
}

}  // namespace
