// The physics components load from content files with their authored fields, and join the world.
#include <filesystem>

#include "engine/content/content.h"
#include "physics_test_util.h"

namespace engine::test {
namespace {

using RegisterTest = PhysicsFixture;

TEST_F(RegisterTest, CollidersAndBodiesLoadFromContentAndSimulate) {
  ContentLibrary lib(std::filesystem::temp_directory_path());
  RegisterPhysicsTypes(lib.Types());
  auto loaded = lib.LoadSceneFromString(R"({"nodes": [
    {"name": "Floor", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Zone", "layer": 3,
     "components": [{"type": "SphereCollider", "radius": 0.25, "isTrigger": true, "center": [0, 5, 0]}]},
    {"name": "Item", "position": [0, 3, 0], "components": [
      {"type": "Rigidbody", "mass": 2, "drag": 0.5, "constraints": 112, "continuousCollision": false},
      {"type": "CapsuleCollider", "radius": 0.5, "height": 3, "direction": 2}]},
    {"name": "Hull", "position": [5, 0, 0],
     "components": [{"type": "MeshCollider", "points": [[0,0,0],[1,0,0],[0,1,0],[0,0,1]]}]}
  ]})",
                                        "physics.json", scene);
  ASSERT_TRUE(loaded) << loaded.Error();
  // Made from its registered type, a component knows it listens to no physics callback.
  EXPECT_EQ(scene.FindNode("Floor")->GetComponent<BoxCollider>()->PhysicsCallbacks(), 0);
  Node* item = scene.FindNode("Item");
  ASSERT_NE(item, nullptr);
  Rigidbody& body = Body(*item);
  EXPECT_FLOAT_EQ(body.Mass(), 2.f);
  EXPECT_EQ(body.Constraints(), FREEZE_ROTATION);
  EXPECT_FALSE(body.ContinuousCollision());
  auto& capsule = *item->GetComponent<CapsuleCollider>();
  EXPECT_EQ(capsule.Direction(), 2);
  EXPECT_EQ(capsule.AttachedRigidbody(), &body);
  EXPECT_TRUE(scene.FindNode("Zone")->GetComponent<SphereCollider>()->IsTrigger());
  EXPECT_EQ(scene.FindNode("Hull")->GetComponent<MeshCollider>()->Points().size(), 4u);
  engine.Frames(120);
  EXPECT_NEAR(item->Position().y, 0.5f, 0.03f);  // a capsule lying along z rests on its side
}

}  // namespace
}  // namespace engine::test
