#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/core/screen.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game/core/helper.h"

namespace {

using Utils::Helper;

struct Marker : engine::Component {};

// A camera at the origin looking along +z at two boxes, one behind the other.
class RayHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetSize(1080, 1920);
    engine.AddSystem(std::make_unique<engine::PhysicsWorld>());
    auto& cam = scene.CreateNode("camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<engine::Camera>();
    front = &Box("front", 5.f, 1);
    back = &Box("back", 10.f, 2);
    back->AddComponent<Marker>();
  }
  engine::Node& Box(const char* name, float z, int layer) {
    auto& n = scene.CreateNode(name);
    n.SetPosition({0, 0, z});
    n.SetLayer(layer);
    n.AddComponent<engine::BoxCollider>();
    return n;
  }
  glm::vec2 Centre() const { return {540.f, 960.f}; }

  engine::Engine engine;
  engine::Scene& scene = engine.GetScene();
  engine::Node* front = nullptr;
  engine::Node* back = nullptr;
};

TEST_F(RayHelperTest, WorldPosIsTheNearestHitOrZero) {
  glm::vec3 p;
  EXPECT_TRUE(Helper::TryGetWorldPos(Centre(), p, 0xFFFFFFFFu));
  EXPECT_NEAR(p.z, 4.5f, 1e-3f);
  EXPECT_FALSE(Helper::TryGetWorldPos({5.f, 5.f}, p, 0xFFFFFFFFu));  // a corner: nothing there
  EXPECT_EQ(p, glm::vec3(0.f));
  EXPECT_FALSE(Helper::TryGetWorldPos(Centre(), p, 1u << 5));  // masked out
}

TEST_F(RayHelperTest, OnlyTheNearestHitCountsForComponents) {
  Marker* m = nullptr;
  // The front box has no Marker: the get form reports the hit, the try form does not, and the
  // marked box behind it is not looked at.
  EXPECT_TRUE(Helper::GetObjectOfType(Centre(), 0xFFFFFFFFu, m));
  EXPECT_EQ(m, nullptr);
  EXPECT_FALSE(Helper::TryGetObjectOfType(Centre(), 0xFFFFFFFFu, m));
  EXPECT_TRUE(Helper::TryGetObjectOfType(Centre(), 1u << 2, m));
  EXPECT_EQ(&m->GetNode(), back);
  EXPECT_TRUE(Helper::TryGetObjectOfType(glm::vec3(0, 0, 0), glm::vec3(0, 0, 3), 1u << 2, m));
  EXPECT_FALSE(Helper::TryGetObjectOfType(glm::vec3(0, 0, 0), glm::vec3(0, 0, -1), 0xFFFFFFFFu, m));
  EXPECT_EQ(m, nullptr);
}

TEST_F(RayHelperTest, NoMainCameraMeansNoHit) {
  scene.DestroyImmediate(*scene.FindNode("camera"));
  glm::vec3 p{1.f};
  EXPECT_FALSE(Helper::TryGetWorldPos(Centre(), p, 0xFFFFFFFFu));
  EXPECT_EQ(p, glm::vec3(0.f));
}

}  // namespace
