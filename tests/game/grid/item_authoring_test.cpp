// The authoring-time build of an item's collider and handle.
#include "grid_fixture.h"

namespace grid_test {
namespace {

using ItemAuthoringTest = GridFixture;

// The collider and the handle belong on the model, the first child of modelParent, while the item
// component sits on its own node. The handle's reference leads from the model back to the item.
TEST_F(ItemAuthoringTest, TheBuiltItemHasABoxColliderAndAHandleOnItsModel) {
  Item& item = AddItem(2, 3);
  engine::Node& model = *item.modelParent->Child(0);
  auto* box = dynamic_cast<engine::BoxCollider*>(item.cellularCollider.Get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(&box->GetNode(), &model);
  // Three columns along x, one unit of height, two rows along z.
  EXPECT_EQ(box->Size(), glm::vec3(3, 1, 2));
  auto* handle = model.GetComponent<ItemHandle>();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->item.Get(), &item);
  EXPECT_EQ(model.Layer(), ItemHandle::ITEM_LAYER);
  static_assert(ItemHandle::ITEM_LAYER == 7, "the tuning record's itemLayerMask is 1 << 7");
  EXPECT_EQ(item.cells.size(), 6u);
}

// The check receives the item's current collider. A failed ASSERT inside it leaves just the
// lambda, so the loop still goes on to the checks for leftover colliders and handles.
struct ColliderCase {
  const char* name;
  ColliderType type;
  int rows, columns;
  float cellSize;
  std::function<void(engine::Collider*)> check;
};

TEST_F(ItemAuthoringTest, CreateGridBuildsTheColliderOfItsType) {
  const ColliderCase cases[] = {
      {"capsule along z for 3 x 1", ColliderType::CapsuleCollider, 3, 1, 1.f,
       [](engine::Collider* c) {
         auto* cap = dynamic_cast<engine::CapsuleCollider*>(c);
         ASSERT_NE(cap, nullptr);
         // Direction 2 is the z axis. Three rows against one column make z the longer side, which
         // also gives the height of 3.
         EXPECT_EQ(cap->Direction(), 2);
         EXPECT_FLOAT_EQ(cap->Height(), 3.f);
       }},
      {"capsule along x for 2 x 2", ColliderType::CapsuleCollider, 2, 2, 1.f,
       [](engine::Collider* c) {
         auto* cap = dynamic_cast<engine::CapsuleCollider*>(c);
         ASSERT_NE(cap, nullptr);
         // Equal sides fall to x, direction 0.
         EXPECT_EQ(cap->Direction(), 0);
         EXPECT_FLOAT_EQ(cap->Height(), 2.f);
       }},
      {"sphere for 2 x 3", ColliderType::SphereCollider, 2, 3, 1.f,
       [](engine::Collider* c) {
         auto* s = dynamic_cast<engine::SphereCollider*>(c);
         ASSERT_NE(s, nullptr);
         // Equals half of the two-row side, 2 / 2, though the other side is three cells long.
         EXPECT_FLOAT_EQ(s->Radius(), 1.f);
         EXPECT_EQ(s->Center(), glm::vec3(0, 0.5f, 0));
       }},
      {"box keeps the previous box's height", ColliderType::BoxCollider, 2, 3, 0.5f,
       [](engine::Collider* c) {
         auto* b = dynamic_cast<engine::BoxCollider*>(c);
         ASSERT_NE(b, nullptr);
         // Width is 3 columns x 0.5 and depth 2 rows x 0.5, while the height of 0.8 comes from the
         // replaced box. The centre sits at half that height, so the bottom stays at y 0.
         EXPECT_EQ(b->Size(), glm::vec3(1.5f, 0.8f, 1.f));
         EXPECT_EQ(b->Center(), glm::vec3(0, 0.4f, 0));
       }},
      {"convex mesh from the model's mesh", ColliderType::MeshCollider, 1, 1, 1.f,
       [](engine::Collider* c) {
         auto* m = dynamic_cast<engine::MeshCollider*>(c);
         ASSERT_NE(m, nullptr);
         EXPECT_FALSE(m->Points().empty());
       }},
  };
  for (const ColliderCase& k : cases) {
    SCOPED_TRACE(k.name);
    Item& item = AddItem(1, 1);
    engine::Node& model = *item.modelParent->Child(0);
    // A previous box of height 0.8 that the build replaces.
    auto* old = dynamic_cast<engine::BoxCollider*>(item.cellularCollider.Get());
    ASSERT_NE(old, nullptr);
    old->SetSize({1, 0.8f, 1});
    // CreateGrid reads these fields when called, so they have to be set first. The item was built
    // as 1 x 1 with a box, which makes each case a rebuild.
    item.rows = k.rows;
    item.columns = k.columns;
    item.cellSize = k.cellSize;
    item.typeOfCollider = k.type;
    item.CreateGrid();
    k.check(item.cellularCollider.Get());
    engine.Frame();  // the previous collider goes at the end of the frame
    std::vector<engine::Collider*> colliders;
    model.GetComponents(colliders);
    // Looks at the node itself, since cellularCollider alone would not reveal an old collider left
    // beside the new one.
    ASSERT_EQ(colliders.size(), 1u);
    EXPECT_EQ(colliders[0], item.cellularCollider.Get());
    std::vector<ItemHandle*> handles;
    model.GetComponents(handles);
    EXPECT_EQ(handles.size(), 1u);  // rebuilt, never doubled
  }
}

// The pointer is compared straight after CreateGrid, which is enough because a successful build
// swaps the reference at once, as the cases above rely on.
TEST_F(ItemAuthoringTest, AnUnknownColliderTypeChangesNothing) {
  Item& item = AddItem(1, 1);
  engine::Collider* before = item.cellularCollider.Get();
  item.typeOfCollider = static_cast<ColliderType>(9);
  item.CreateGrid();
  EXPECT_EQ(item.cellularCollider.Get(), before);
}

TEST_F(ItemAuthoringTest, ItemsAreLoadableFromTheirTemplateFields) {
  Item& item = AddItem(1, 2, "cheese");
  EXPECT_EQ(item.id, "cheese");
  EXPECT_FLOAT_EQ(item.placementDelay, 0.5f);
  EXPECT_EQ(item.soundEffectSettings, Core::AudioClipSettings(1, 1, false));
  EXPECT_EQ(item.directions.size(), 8u);
  // Index 2 is +z, in line with forward being the third direction a nudge tries.
  EXPECT_EQ(item.directions[2], glm::vec3(0, 0, 1));
  EXPECT_FALSE(item.IsPlaced());
  // The starting point is the position AddItem passes by default.
  EXPECT_TRUE(Near(item.startingPoint, {0, 5, 20}));
  ASSERT_TRUE(item._rigidbody);
  EXPECT_EQ(&item._rigidbody->GetNode(), &item.GetNode());
}

}  // namespace
}  // namespace grid_test
