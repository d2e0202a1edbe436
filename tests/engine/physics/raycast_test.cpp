// Ray casts: masks, maximum distance, nearest hit, shapes, scale, and colliders that moved,
// were disabled or sit on inactive nodes.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "physics_test_util.h"

namespace engine::test {
namespace {

using RaycastTest = PhysicsFixture;

// Three unit boxes along +z: A (layer 0) at z = 5, B (layer 3) at 10, C (layer 3) at 15.
struct RayCase {
  const char* what;
  glm::vec3 origin;
  glm::vec3 direction;
  float maxDistance;
  uint32_t mask;
  const char* expected;  // node name, or nullptr for a miss
  float distance;
};

// No frame runs between building the boxes and casting, so the first ray must already find them. A
// unit box centred at z = 5 starts at 4.5, the distance expected for A; seen from z = 30, C begins
// at 15.5, which gives 14.5.
TEST_F(RaycastTest, HonoursMasksMaximumDistanceAndReportsTheNearestHit) {
  StaticBox("A", {0, 0, 5}, glm::vec3(1.f), 0);
  StaticBox("B", {0, 0, 10}, glm::vec3(1.f), 3);
  StaticBox("C", {0, 0, 15}, glm::vec3(1.f), 3);
  const float INF = std::numeric_limits<float>::infinity();
  const RayCase cases[] = {
      {"all layers: nearest", {0, 0, 0}, {0, 0, 1}, INF, ALL_LAYERS, "A", 4.5f},
      {"unnormalised direction", {0, 0, 0}, {0, 0, 7}, INF, ALL_LAYERS, "A", 4.5f},
      {"layer 3 skips A", {0, 0, 0}, {0, 0, 1}, INF, 1u << 3, "B", 9.5f},
      {"no collider on the mask", {0, 0, 0}, {0, 0, 1}, INF, 1u << 5, nullptr, 0},
      {"empty mask", {0, 0, 0}, {0, 0, 1}, INF, 0, nullptr, 0},
      {"too short", {0, 0, 0}, {0, 0, 1}, 4.4f, ALL_LAYERS, nullptr, 0},
      {"just long enough", {0, 0, 0}, {0, 0, 1}, 4.6f, ALL_LAYERS, "A", 4.5f},
      {"layer 3, too short for B", {0, 0, 0}, {0, 0, 1}, 9.f, 1u << 3, nullptr, 0},
      {"from behind: nearest is C", {0, 0, 30}, {0, 0, -1}, INF, ALL_LAYERS, "C", 14.5f},
      {"pointing away", {0, 0, 0}, {0, 0, -1}, INF, ALL_LAYERS, nullptr, 0},
      {"beside the boxes", {2, 0, 0}, {0, 0, 1}, INF, ALL_LAYERS, nullptr, 0},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, INF, ALL_LAYERS, nullptr, 0},
      {"zero length", {0, 0, 0}, {0, 0, 1}, 0.f, ALL_LAYERS, nullptr, 0},
  };
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    bool got = Physics::Raycast(c.origin, c.direction, hit, c.maxDistance, c.mask);
    ASSERT_EQ(got, c.expected != nullptr);
    // A miss ends here, so the zero direction case never reaches the normalize below, which would
    // divide by zero.
    if (!got) {
      EXPECT_EQ(hit.collider, nullptr);
      continue;
    }
    EXPECT_EQ(hit.node->Name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    glm::vec3 dir = glm::normalize(c.direction);
    EXPECT_NEAR(glm::length(hit.point - (c.origin + dir * c.distance)), 0.f, 1e-3f);
    EXPECT_NEAR(glm::dot(hit.normal, -dir), 1.f, 1e-3f);
    EXPECT_EQ(hit.collider, hit.node->GetComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidbody, nullptr);
  }
}

// Rays through a clutter of turned, non-uniformly scaled boxes: every hit lies on the surface of
// the box it names, no box is entered before it, and a miss passes through no box. Bullet's own
// cast (GJK) is at least as far: it drifts on thin turned boxes, ours is exact.
TEST_F(RaycastTest, BoxHitsAreExactOnTurnedAndScaledBoxes) {
  Random random(3);
  std::vector<Node*> boxes;
  for (int i = 0; i < 30; ++i) {
    Node& n =
        StaticBox("b", {random.Range(-4.f, 4.f), random.Range(-4.f, 4.f), random.Range(-4.f, 4.f)},
                  {random.Range(0.2f, 2.f), random.Range(0.05f, 2.f), random.Range(0.2f, 2.f)});
    n.SetEulerAngles(
        {random.Range(0.f, 360.f), random.Range(0.f, 360.f), random.Range(0.f, 360.f)});
    n.SetLocalScale({random.Range(0.5f, 2.f), random.Range(0.5f, 2.f), random.Range(0.5f, 2.f)});
    boxes.push_back(&n);
  }
  // How deep a world point is inside a box, in units of its half size (< 1: inside).
  std::vector<glm::mat4> toLocal;
  // WorldToLocal undoes position, turn and scale; the factor 2 / size then maps each half size to
  // 1. For a size of 0.5 the face at 0.25 goes to 0.25 * 4 = 1. These colliders are not given a
  // centre offset, so none is taken off.
  for (Node* b : boxes)
    toLocal.push_back(glm::scale(glm::mat4(1.f), 2.f / b->GetComponent<BoxCollider>()->Size()) *
                      b->WorldToLocal());
  // The largest of the three coordinates decides: (0.2, 1, 0.5) is on a face, while (0.2, 1.3,
  // 0.5) is outside although two axes are within range.
  auto depthIn = [&](size_t box, const glm::vec3& p) {
    glm::vec3 q = glm::abs(glm::vec3(toLocal[box] * glm::vec4(p, 1.f)));
    return std::max({q.x, q.y, q.z});
  };
  auto depth = [&](const Node& n, const glm::vec3& p) {
    size_t i = static_cast<size_t>(std::find(boxes.begin(), boxes.end(), &n) - boxes.begin());
    return depthIn(i, p);
  };
  int hits = 0;
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE(i);
    // Starts outside the clutter: centres stay within 4 of the origin on z, and a box of at most 4
    // units a side reaches less than 3.5 from its centre, so nothing comes nearer than about z =
    // -7.5.
    glm::vec3 from{random.Range(-8.f, 8.f), random.Range(-8.f, 8.f), -12.f};
    glm::vec3 dir =
        glm::normalize(glm::vec3{random.Range(-4.f, 4.f), random.Range(-4.f, 4.f), 0.f} - from);
    RaycastHit hit;
    bool got = Physics::Raycast(from, dir, hit, 40.f);
    // Stops 0.002 short of the reported hit, because a sample on the surface itself could round to
    // just below 1. For a miss the whole 40 units are walked.
    float end = got ? hit.distance - 0.002f : 40.f;
    // The step is shorter than the thinnest possible box, 0.05 * 0.5 = 0.025, so a ray that passes
    // through two opposite faces gets at least one sample inside.
    for (float d = 0.f; d < end; d += 0.02f)
      for (size_t b = 0; b < boxes.size(); ++b)
        ASSERT_GE(depthIn(b, from + dir * d), 1.f) << "entered a box at " << d;
    // The end point is 40 units along the unit direction, the same reach as the cast above, so
    // Bullet's hit fraction times 40 is a distance that can be compared.
    btVector3 f(from.x, from.y, from.z),
        t(from.x + dir.x * 40, from.y + dir.y * 40, from.z + dir.z * 40);
    btCollisionWorld::ClosestRayResultCallback cb(f, t);
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world.Native().rayTest(f, t, cb);
    if (cb.hasHit()) {
      // The comparison is one-sided: what Bullet hits must be hit here too, at most 0.01 further
      // on. A hit that Bullet misses is left to the sampling and surface checks.
      EXPECT_TRUE(got);
      EXPECT_LE(hit.distance, cb.m_closestHitFraction * 40.f + 0.01f);
    }
    if (!got) continue;
    ++hits;
    EXPECT_NEAR(depth(*hit.node, hit.point), 1.f, 1e-3f);
    EXPECT_LT(glm::dot(hit.normal, dir), 0.f);
    EXPECT_NEAR(glm::length(hit.normal), 1.f, 1e-4f);
  }
  // The surface and normal checks run only on hits, so at least 51 of the 150 rays must give one
  // for the test to mean anything.
  EXPECT_GT(hits, 50);
}

TEST_F(RaycastTest, RayThroughARayRecordCastsLikeTheVectorForm) {
  StaticBox("A", {0, 0, 5}, glm::vec3(1.f));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST_F(RaycastTest, DisabledCollidersAndInactiveNodesAreNeverHit) {
  Node& parent = scene.CreateNode("parent");
  Node& box = StaticBox("box", {0, 0, 0}, glm::vec3(1.f), 0, &parent);
  auto& collider = *box.GetComponent<BoxCollider>();
  engine.Frames(1);
  ASSERT_TRUE(HitsDown({0, 5, 0}));

  // No frame runs between a switch and the ray after it, so enabling and disabling have to count
  // by the next query, not by the next step.
  collider.SetEnabled(false);
  EXPECT_FALSE(HitsDown({0, 5, 0}));
  collider.SetEnabled(true);
  EXPECT_TRUE(HitsDown({0, 5, 0}));

  box.SetActive(false);
  EXPECT_FALSE(HitsDown({0, 5, 0}));
  box.SetActive(true);
  parent.SetActive(false);  // inactive through a parent
  EXPECT_FALSE(HitsDown({0, 5, 0}));
  // Two frames with the parent inactive check that stepping does not bring the collider back.
  engine.Frames(2);
  EXPECT_FALSE(HitsDown({0, 5, 0}));
  parent.SetActive(true);
  EXPECT_TRUE(HitsDown({0, 5, 0}));
}

TEST_F(RaycastTest, ACollidersAddedToAnInactiveNodeJoinsWhenTheNodeActivates) {
  Node& n = scene.CreateNode("late");
  n.SetActive(false);
  n.AddComponent<BoxCollider>();
  EXPECT_FALSE(HitsDown({0, 5, 0}));
  n.SetActive(true);
  EXPECT_TRUE(HitsDown({0, 5, 0}));
}

// A tween-like mover: sets its node's position in Update, as the tween system does later in the
// same frame; the ray in LateUpdate must see the new place.
struct MoveThenCast final : Component {
  glm::vec3 target{0.f};
  // Both start at the value the test rejects, so a LateUpdate that never ran would fail it.
  bool hitNew = false, hitOld = true;
  void Update() override { GetNode().SetPosition(target); }
  void LateUpdate() override {
    RaycastHit hit;
    hitNew = Physics::Raycast(target + glm::vec3(0, 5, 0), {0, -1, 0}, hit);
    hitOld = Physics::Raycast(glm::vec3(0, 5, 0), {0, -1, 0}, hit);
  }
};

TEST_F(RaycastTest, AMovedColliderIsHitWhereItIsNowInTheSameFrame) {
  Node& box = StaticBox("box", {0, 0, 0}, glm::vec3(1.f));
  engine.Frames(1);
  ASSERT_TRUE(HitsDown({0, 5, 0}));
  box.SetPosition({5, 0, 0});
  EXPECT_TRUE(HitsDown({5, 5, 0}));
  EXPECT_FALSE(HitsDown({0, 5, 0}));

  auto& mover = box.AddComponent<MoveThenCast>();
  mover.target = {-7, 0, 3};
  engine.Frames(1);
  EXPECT_TRUE(mover.hitNew);
  EXPECT_FALSE(mover.hitOld);
}

TEST_F(RaycastTest, AMovedParentCarriesItsChildCollider) {
  Node& parent = scene.CreateNode("parent");
  StaticBox("child", {1, 0, 0}, glm::vec3(1.f), 0, &parent);
  engine.Frames(1);
  parent.SetPosition({0, 0, 10});
  EXPECT_TRUE(HitsDown({1, 5, 10}));
  EXPECT_FALSE(HitsDown({1, 5, 0}));
}

// The world follows only nodes that moved; every way a collider's node can move between syncs
// counts, and only its latest place does.
TEST_F(RaycastTest, EveryWayAColliderMovesBeforeASyncIsSeen) {
  struct Case {
    const char* name;
    // Gets the chain of top, middle and box, and must leave the box at x = 6 whichever nodes it
    // moves.
    std::function<void(Node& top, Node& middle, Node& box)> move;
  };
  const Case cases[] = {
      {"the node itself",
       [](Node&, Node&, Node& box) {
         box.SetPosition({6, 0, 0});
       }},
      {"moved, read, moved again",
       [](Node&, Node&, Node& box) {
         box.SetPosition({3, 0, 0});
         (void)box.LocalToWorld();  // someone else reads the pose before the world does
         box.SetPosition({6, 0, 0});
       }},
      {"a grandparent",
       [](Node& top, Node&, Node&) {
         top.SetPosition({6, 0, 0});
       }},
      {"moved, then its parent",
       [](Node&, Node& middle, Node& box) {
         // Box and parent each add 3 in local space, 6 in all. A pose taken after the first move
         // alone would put the box at x = 3, where the last ray looks.
         box.SetLocalPosition({3, 0, 0});
         middle.SetLocalPosition({3, 0, 0});
       }},
      {"reparented",
       [](Node&, Node&, Node& box) {
         box.SetParent(nullptr, false);
         box.SetPosition({6, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.DestroyAll();
    Node& top = scene.CreateNode("top");
    Node& middle = scene.CreateNode("middle", &top);
    Node& box = StaticBox("box", {0, 0, 0}, glm::vec3(1.f), 0, &middle);
    Node& gone = StaticBox("gone", {0, 0, 9}, glm::vec3(1.f));
    engine.Frames(1);
    ASSERT_TRUE(HitsDown({0, 5, 0}));
    gone.SetPosition({0, 0, 12});  // listed as moved, then destroyed before the sync
    scene.DestroyImmediate(gone);
    c.move(top, middle, box);
    EXPECT_TRUE(HitsDown({6, 5, 0}));
    EXPECT_FALSE(HitsDown({0, 5, 0}));
    EXPECT_FALSE(HitsDown({3, 5, 0}));
  }
}

TEST_F(RaycastTest, AKinematicBodyMovedByItsNodeIsHitWhereItIsNow) {
  Node& body = DynamicBox("body", {0, 0, 0}, glm::vec3(1.f), true);
  engine.Frames(1);
  body.SetPosition({3, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(Down({3, 5, 0}, hit));
  EXPECT_EQ(hit.rigidbody, &Body(body));
  EXPECT_FALSE(HitsDown({0, 5, 0}));
}

TEST_F(RaycastTest, NonUniformScaleOfABoxIsHonoured) {
  Node& box = StaticBox("box", {0, 0, 0}, glm::vec3(1.f));
  // Half sizes become 2 on x and 0.25 on z, so the rays fall just either side of an edge: 1.9 and
  // 2.1 on x, 0.2 and 0.3 on z.
  box.SetLocalScale({4, 1, 0.5f});
  RaycastHit hit;
  ASSERT_TRUE(Down({1.9f, 5, 0}, hit));
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  EXPECT_FALSE(HitsDown({2.1f, 5, 0}));
  EXPECT_TRUE(HitsDown({0, 5, 0.2f}));
  EXPECT_FALSE(HitsDown({0, 5, 0.3f}));
  // Scale through a parent, with a centre offset that scales too.
  Node& parent = scene.CreateNode("parent");
  parent.SetPosition({0, 0, 20});
  parent.SetLocalScale({1, 3, 1});
  // SetPosition works in world space, so the child lands on the parent's own place with no local
  // offset.
  Node& child = StaticBox("child", {0, 0, 20}, glm::vec3(1.f), 0, &parent);
  child.GetComponent<BoxCollider>()->SetCenter({0, 1, 0});
  ASSERT_TRUE(Down({0, 10, 20}, hit));
  EXPECT_NEAR(hit.point.y, 4.5f, 1e-3f);  // centre 3 up, half height 1.5
  // Back to unit scale: the wide part is gone.
  box.SetLocalScale({1, 1, 1});
  EXPECT_FALSE(HitsDown({1.9f, 5, 0}));
}

TEST_F(RaycastTest, ARotatedBoxIsHitOnItsTurnedFaces) {
  Node& box = StaticBox("box", {0, 0, 0}, {4, 1, 1});
  box.SetEulerAngles({0, 90, 0});  // the long side now runs along z
  EXPECT_TRUE(HitsDown({0, 5, 1.9f}));
  EXPECT_FALSE(HitsDown({1.9f, 5, 0}));
}

struct ShapeCase {
  const char* what;
  std::function<void(Node&)> build;
  glm::vec3 origin;
  float distance;  // along -y; negative: a miss
};

// Expected distances are 5 minus the height of the surface under the ray. For the sphere of radius
// 2 hit at x = 1.5 that height is sqrt(4 - 2.25) = 1.32, so the ray travels about 3.68.
TEST_F(RaycastTest, SpheresCapsulesAndConvexMeshesHaveTheirAuthoredSize) {
  const ShapeCase cases[] = {
      {"sphere r 0.5", [](Node& n) { n.AddComponent<SphereCollider>(); }, {0, 5, 0}, 4.5f},
      {"sphere r 2 hit off centre",
       [](Node& n) { n.AddComponent<SphereCollider>().SetRadius(2); },
       {1.5f, 5, 0},
       5.f - std::sqrt(4.f - 2.25f)},
      {"sphere scaled by its largest axis",
       [](Node& n) {
         // A sphere stays round under uneven scale: the largest factor gives a radius of 0.5 * 3 =
         // 1.5, so the ray stops after 5 - 1.5 = 3.5.
         n.SetLocalScale({1, 3, 1});
         n.AddComponent<SphereCollider>();
       },
       {0, 5, 0},
       3.5f},
      {"capsule along y, height 2",
       [](Node& n) { n.AddComponent<CapsuleCollider>(); },
       {0, 5, 0},
       4.f},
      {"capsule along x, height 4: end cap",
       [](Node& n) {
         // Height includes the round caps: 4 along x reaches from -2 to 2, with the straight part
         // ending at 1.5. The ray falls right there, where the full radius of 0.5 still holds.
         auto& c = n.AddComponent<CapsuleCollider>();
         c.SetDirection(0);
         c.SetHeight(4);
       },
       {1.5f, 5, 0},
       4.5f},
      {"capsule along x, height 4: beyond",
       [](Node& n) {
         auto& c = n.AddComponent<CapsuleCollider>();
         c.SetDirection(0);
         c.SetHeight(4);
       },
       {2.1f, 5, 0},
       -1},
      {"capsule along z, centre offset",
       [](Node& n) {
         // The centre lifts the axis to y = 1 and the radius adds 0.5, so the top is at 1.5. At z
         // = 0.3 the ray is still over the straight part, which ends at 0.5.
         auto& c = n.AddComponent<CapsuleCollider>();
         c.SetDirection(2);
         c.SetCenter({0, 1, 0});
       },
       {0, 5, 0.3f},
       3.5f},
      {"convex mesh pyramid",
       [](Node& n) {
         n.AddComponent<MeshCollider>().SetPoints(
             {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 2, 0}});
       },
       {0, 5, 0},
       3.f},
      {"convex mesh, scaled",
       [](Node& n) {
         n.SetLocalScale({1, 0.5f, 1});
         n.AddComponent<MeshCollider>().SetPoints(
             {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 2, 0}});
       },
       {0, 5, 0},
       4.f},
      {"mesh without points", [](Node& n) { n.AddComponent<MeshCollider>(); }, {0, 5, 0}, -1},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Node& n = scene.CreateNode(c.what);
    c.build(n);
    RaycastHit hit;
    bool got = Down(c.origin, hit);
    ASSERT_EQ(got, c.distance >= 0);
    // Convex hulls carry a small outward margin.
    if (got) {
      EXPECT_NEAR(hit.distance, c.distance, 0.015f);
    }
    // Each shape stands at the origin, so it has to go before the next is built, or the ray could
    // meet the old one.
    scene.DestroyImmediate(n);
  }
}

TEST_F(RaycastTest, TriggersAreSkippedUnlessAsked) {
  Node& t = StaticBox("trigger", {0, 0, 0}, glm::vec3(1.f));
  t.GetComponent<BoxCollider>()->SetIsTrigger(true);
  StaticBox("solid", {0, -5, 0}, glm::vec3(1.f));
  RaycastHit hit;
  ASSERT_TRUE(Down({0, 5, 0}, hit));
  EXPECT_EQ(hit.node->Name(), "solid");
  // An explicit QueryTriggers argument wins over the world's setting in both directions: Collide
  // here while the setting is off, Ignore below after it is turned on.
  ASSERT_TRUE(
      Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 100.f, ALL_LAYERS, QueryTriggers::Collide));
  EXPECT_EQ(hit.node->Name(), "trigger");
  world.SetQueriesHitTriggers(true);
  ASSERT_TRUE(Down({0, 5, 0}, hit));
  EXPECT_EQ(hit.node->Name(), "trigger");
  ASSERT_TRUE(
      Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 100.f, ALL_LAYERS, QueryTriggers::Ignore));
  EXPECT_EQ(hit.node->Name(), "solid");
}

TEST_F(RaycastTest, ALayerChangeCountsForTheNextRayAtOnce) {
  Node& box = StaticBox("box", {0, 0, 0}, glm::vec3(1.f), 0);
  RaycastHit hit;
  EXPECT_TRUE(Down({0, 5, 0}, hit, 1u << 0));
  // The mask is a set of layer bits, so after the change the box answers to bit 7 and no longer to
  // bit 0, without a frame in between.
  box.SetLayer(7);
  EXPECT_FALSE(Down({0, 5, 0}, hit, 1u << 0));
  EXPECT_TRUE(Down({0, 5, 0}, hit, 1u << 7));
}

TEST_F(RaycastTest, ABodyWithSeveralCollidersReportsTheOneHit) {
  Node& body = scene.CreateNode("body");
  body.AddComponent<Rigidbody>().SetIsKinematic(true);
  // Both boxes are children with no Rigidbody of their own and belong to the body on the parent. A
  // hit therefore names the child's node but the parent's body.
  StaticBox("left", {-2, 0, 0}, glm::vec3(1.f), 0, &body);
  StaticBox("right", {2, 0, 0}, glm::vec3(1.f), 4, &body);
  RaycastHit hit;
  ASSERT_TRUE(Down({2, 5, 0}, hit));
  EXPECT_EQ(hit.node->Name(), "right");
  EXPECT_EQ(hit.rigidbody, &Body(body));
  ASSERT_TRUE(Down({-2, 5, 0}, hit));
  EXPECT_EQ(hit.node->Name(), "left");
  EXPECT_FALSE(Down({-2, 5, 0}, hit, 1u << 4));  // the mask applies per collider
  // The boxes span -2.5 to -1.5 and 1.5 to 2.5 on x, so the gap between them must stay empty even
  // though they share a body.
  EXPECT_FALSE(HitsDown({0, 5, 0}));
}

}  // namespace
}  // namespace engine::test
