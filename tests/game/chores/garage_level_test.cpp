// The garage level: grabbing an object and its ghost, storing, falling and going back to the
// box, the overlap rule, the win with its reward, and the tap-to-play rule that launches it.
#include <gtest/gtest.h>

#include "engine/render/renderer.h"
#include "game/level/game_manager.h"
#include "game/presentation/ui_manager.h"
#include "tests/game/chores/chores_fixture.h"

namespace chores_test {
namespace {

using Halvex::Garage::GarageLevel;
namespace Garage = Halvex::Garage;

constexpr int SURFACE_LAYER = 12;
constexpr int OBJECT_LAYER = 13;

class GarageFixture : public ChoreFixture {
 protected:
  GarageLevel* garage = nullptr;
  engine::Node* shelf = nullptr;
  engine::Node* floor = nullptr;
  engine::Node* boxNode = nullptr;
  std::vector<Garage::Item*> objects;
  Managers::UIManager* ui = nullptr;
  std::shared_ptr<engine::Material> fade = std::make_shared<engine::Material>("fade");
  std::shared_ptr<engine::Material> red = std::make_shared<engine::Material>("red");

  static constexpr glm::vec3 ORIGIN{100.f, 0.f, 0.f};
  static constexpr glm::vec3 BOX_AT = ORIGIN + glm::vec3(-4.f, 0.f, 0.f);
  static constexpr glm::vec3 SHELF_AT = ORIGIN + glm::vec3(4.f, 2.f, 0.f);

  void SetUp() override {
    ChoreFixture::SetUp();
    engine::Scene& scene = engine.GetScene();
    engine::Node& uiNode = scene.CreateNode("UI");
    ui = &uiNode.AddComponent<Managers::UIManager>();
    engine::Node& root = scene.CreateNode("Garage");
    root.SetActive(false);
    root.SetPosition(ORIGIN);
    floor = &Solid(root, "Floor", ORIGIN, {20, 0.2f, 12}, SURFACE_LAYER);
    shelf = &Solid(root, "Shelf", SHELF_AT, {6, 0.2f, 3}, SURFACE_LAYER);
    boxNode = &scene.CreateNode("Box", &root);
    boxNode->SetPosition(BOX_AT + glm::vec3(0, 1, 0));
    auto& volume = boxNode->AddComponent<engine::BoxCollider>();
    volume.SetSize({3, 2, 3});
    volume.SetIsTrigger(true);
    boxNode->AddComponent<Halvex::AutoTrigger>();
    engine::Node& objectsNode = scene.CreateNode("Objects", &root);
    for (int i = 0; i < 3; ++i) {
      engine::Node& o = scene.CreateNode("Object " + std::to_string(i), &objectsNode);
      o.SetLayer(OBJECT_LAYER);
      o.SetPosition(BOX_AT + glm::vec3(static_cast<float>(i - 1), 0.35f, 0.f));
      o.AddComponent<engine::Rigidbody>();
      o.AddComponent<engine::BoxCollider>().SetSize({0.6f, 0.6f, 0.6f});
      o.AddComponent<engine::MeshRenderer>();
      objects.push_back(&o.AddComponent<Garage::Item>());
    }
    engine::Node& camPos = scene.CreateNode("Garage Camera", &root);
    camPos.SetPosition(ORIGIN + glm::vec3(0, 20, 0));
    camPos.SetEulerAngles({90, 0, 0});
    garage = &root.AddComponent<GarageLevel>();
    garage->_mask = 1 << SURFACE_LAYER;
    garage->_itemMask = 1 << OBJECT_LAYER;
    garage->_container = engine::Ref<engine::Node>(shelf);
    garage->_itemBox = engine::Ref<engine::Node>(boxNode);
    garage->_itemContainer = engine::Ref<engine::Node>(objectsNode);
    garage->_camPos = engine::Ref<engine::Node>(camPos);
    garage->_fadeMat = engine::AssetRef<engine::Material>("fade", fade);
    garage->_fadeMatRed = engine::AssetRef<engine::Material>("red", red);
    root.SetActive(true);
    engine.Frame();
  }

  engine::Node& Solid(engine::Node& parent, const std::string& name, glm::vec3 at, glm::vec3 size,
                      int layer) {
    engine::Node& n = engine.GetScene().CreateNode(name, &parent);
    n.SetLayer(layer);
    n.SetPosition(at);
    n.AddComponent<engine::BoxCollider>().SetSize(size);
    return n;
  }

  void Launch() {
    garage->LaunchLevel();
    Seconds(1.1f);
    Seconds(1.f);  // the objects settle in the box
  }
  void Down(glm::vec3 world) {
    Feed().PointerDown(0, ScreenOf(world));
    engine.Frame();
  }
  void Move(glm::vec3 world) {
    Feed().PointerMove(0, ScreenOf(world));
    engine.Frame();
  }
  void Up() {
    Feed().PointerUp(0, {0, 0});
    engine.Frame();
    engine.Frame();
  }
  // Takes the object, carries it over `to` (a surface point) in a few frames, rests, lets go.
  void Carry(Garage::Item& object, glm::vec3 to) {
    const glm::vec3 from = object.GetNode().Position();
    Down(from);
    for (int k = 1; k <= 6; ++k) Move(from + (to - from) * (static_cast<float>(k) / 6.f));
    // The ghost's overlaps are told by the physics step after it moved: rest there a moment.
    for (int k = 0; k < 3; ++k) Move(to);
    Up();
  }
  glm::vec3 ShelfTop(float x) const { return SHELF_AT + glm::vec3(x, 0.1f, 0.f); }
  engine::Renderer* GhostRenderer() const {
    Garage::Item* ghost = garage->CurrentCloneItem();
    return ghost ? ghost->GetNode().GetComponent<engine::Renderer>() : nullptr;
  }
};

TEST_F(GarageFixture, LaunchingPutsTheCameraInTheGarage) {
  engine::Node& camNode = camera->GetNode();
  const glm::vec3 before = camNode.LocalPosition();
  garage->LaunchLevel();
  Seconds(0.9f);
  EXPECT_FALSE(garage->IsPlaying());
  Seconds(0.2f);
  EXPECT_TRUE(garage->IsPlaying());
  EXPECT_TRUE(level_test::Near(camNode.Position(), garage->_camPos->Position()));
  EXPECT_FALSE(level_test::Near(camNode.LocalPosition(), before));
}

TEST_F(GarageFixture, GrabbingMakesAGhostAndStoresWhereTheGhostWas) {
  Launch();
  Garage::Item& object = *objects[1];
  Down(object.GetNode().Position());
  ASSERT_EQ(garage->CurrentItem(), &object);
  ASSERT_NE(garage->CurrentCloneItem(), nullptr);
  EXPECT_TRUE(garage->CurrentCloneItem()->IsGrabbed);
  EXPECT_TRUE(object.Body()->IsKinematic());
  EXPECT_TRUE(garage->CanStoreNow()) << "the grab itself sets it";
  for (int k = 0; k < 4; ++k) Move(ShelfTop(0.f));
  ASSERT_TRUE(garage->CanStoreNow());
  EXPECT_EQ(GhostRenderer()->SharedMaterial(), fade);
  const glm::vec3 ghostAt = garage->CurrentCloneItem()->GetNode().Position();
  EXPECT_NEAR(ghostAt.y, ShelfTop(0.f).y + GarageLevel::HELD_LIFT, 1e-3f);
  Up();
  EXPECT_EQ(garage->CurrentItem(), nullptr);
  EXPECT_EQ(garage->CurrentCloneItem(), nullptr);
  EXPECT_TRUE(object.IsStored());
  EXPECT_TRUE(object.GetCollider()->IsTrigger());
  EXPECT_TRUE(level_test::Near(object.GetNode().Position(), ghostAt));
  const glm::quat r = object.GetNode().Rotation(), r0 = object.InitialRotation();
  EXPECT_NEAR(std::abs(glm::dot(r, r0)), 1.f, 1e-4f) << "stored with its starting rotation";
}

TEST_F(GarageFixture, ATapRightAfterTheGrabStoresWhereTheObjectLay) {
  Launch();
  Garage::Item& object = *objects[0];
  const glm::vec3 at = object.GetNode().Position();
  Down(at);
  ASSERT_EQ(garage->CurrentItem(), &object);
  Up();
  EXPECT_TRUE(object.IsStored());
  EXPECT_TRUE(level_test::Near(object.GetNode().Position(), at, 1e-3f));
}

TEST_F(GarageFixture, LettingGoOffTheShelfFallsOrGoesBackToTheBox) {
  Launch();
  Garage::Item& object = *objects[2];
  // Still in the box: it falls where it is let go.
  const glm::vec3 inBox = object.GetNode().Position();
  Down(inBox);
  Move(inBox + glm::vec3(0.3f, 0, 0));
  EXPECT_FALSE(garage->CanStoreNow());
  EXPECT_EQ(GhostRenderer()->SharedMaterial(), red);
  Up();
  EXPECT_FALSE(object.IsStored());
  EXPECT_FALSE(object.Body()->IsKinematic()) << "falls";
  Seconds(1.f);

  // Out of the box and let go on the floor: back to its starting place with a new rotation.
  Carry(object, ORIGIN + glm::vec3(3.f, 0.1f, 4.f));
  Seconds(0.05f);
  EXPECT_FALSE(object.IsStored());
  EXPECT_FALSE(object.OutOfBox);
  EXPECT_NEAR(glm::distance(object.GetNode().Position(), object.InitialPosition()), 0.f, 0.3f);
}

TEST_F(GarageFixture, ARayThatLosesTheSurfacesReleasesTheObjectThatFrame) {
  Launch();
  Garage::Item& object = *objects[1];
  Down(object.GetNode().Position());
  for (int k = 0; k < 3; ++k) Move(ShelfTop(0.f));
  ASSERT_TRUE(garage->CanStoreNow());
  // Off every surface of the mask (past the floor's edge).
  Feed().PointerMove(0, ScreenOf(ORIGIN + glm::vec3(0.f, 0.f, 9.f)));
  engine.Frame();
  EXPECT_EQ(garage->CurrentItem(), nullptr);
  EXPECT_TRUE(object.IsStored()) << "released with the storability it had";
  Up();
}

TEST_F(GarageFixture, AGhostOverAStoredObjectCannotStore) {
  Launch();
  Carry(*objects[0], ShelfTop(0.f));
  ASSERT_TRUE(objects[0]->IsStored());
  Garage::Item& second = *objects[1];
  Down(second.GetNode().Position());
  for (int k = 0; k < 6; ++k) Move(ShelfTop(0.f));
  EXPECT_TRUE(garage->CurrentCloneItem()->IsOnAnotherItem);
  EXPECT_FALSE(garage->CanStoreNow());
  EXPECT_EQ(GhostRenderer()->SharedMaterial(), red);
  Up();
  EXPECT_FALSE(second.IsStored());
  // Over the stored object on the way, then over a free place: storable again there.
  Seconds(1.f);
  Down(second.GetNode().Position());
  for (int k = 0; k < 6; ++k) Move(ShelfTop(0.f));
  ASSERT_FALSE(garage->CanStoreNow());
  for (int k = 0; k < 6; ++k) Move(ShelfTop(2.f));
  EXPECT_FALSE(garage->CurrentCloneItem()->IsOnAnotherItem);
  EXPECT_TRUE(garage->CanStoreNow());
  EXPECT_EQ(GhostRenderer()->SharedMaterial(), fade);
  Up();
  EXPECT_TRUE(second.IsStored());
}

TEST_F(GarageFixture, AStoredObjectCanBeTakenAgainAndCountsUntilDroppedOffTheShelf) {
  Launch();
  Carry(*objects[0], ShelfTop(-2.f));
  ASSERT_TRUE(objects[0]->IsStored());
  Down(objects[0]->GetNode().Position());
  ASSERT_EQ(garage->CurrentItem(), objects[0]);
  EXPECT_FALSE(objects[0]->GetCollider()->IsTrigger());
  EXPECT_TRUE(objects[0]->IsStored()) << "still counts while held";
  for (int k = 0; k < 6; ++k) Move(ORIGIN + glm::vec3(0.f, 0.1f, 4.f));
  Up();
  EXPECT_FALSE(objects[0]->IsStored());
}

TEST_F(GarageFixture, TheWinRunsOnceAndShowsTheRewardAfterThePulses) {
  Core::PlayerPrefs::SetInt(Managers::UIManager::SCORE_KEY, 1000);
  Launch();
  Carry(*objects[0], ShelfTop(-2.f));
  Carry(*objects[1], ShelfTop(0.f));
  ASSERT_FALSE(garage->HasWon());
  Feed().PointerDown(0, ScreenOf(objects[2]->GetNode().Position()));
  engine.Frame();
  for (int k = 0; k < 6; ++k) Move(ShelfTop(2.f));
  Feed().PointerUp(0, {0, 0});
  engine.Frame();  // released: the win starts in this frame
  ASSERT_TRUE(garage->HasWon());
  // Three objects: the reward 3 x 0.1 s after the win, once every pulse has begun.
  Seconds(0.25f);
  EXPECT_EQ(Managers::UIManager::PlayerTotalScore(), 1000);
  Seconds(0.1f);
  EXPECT_EQ(Managers::UIManager::PlayerTotalScore(), 1100);
  EXPECT_EQ(ui->currentLevelScore, 1100) << "counted up from the stored total";

  // Touches are ignored until the next launch.
  Feed().PointerDown(0, ScreenOf(objects[0]->GetNode().Position()));
  engine.Frame();
  EXPECT_EQ(garage->CurrentItem(), nullptr);
  Feed().PointerUp(0, {0, 0});
  engine.Frame();
  Seconds(4.5f);
  EXPECT_FALSE(garage->IsPlaying());
  EXPECT_EQ(Managers::UIManager::PlayerTotalScore(), 1100) << "the reward is stored once";
}

TEST_F(GarageFixture, AfterTheWinTheCameraIsBackInItsRig) {
  engine::Node& camNode = camera->GetNode();
  // The rig stands elsewhere than when the game started (as at the kitchen's door view).
  cameras->cameraParent->SetPosition({5, 12, -9});
  const glm::vec3 beforeWorld = camNode.Position();
  Launch();
  for (size_t i = 0; i < objects.size(); ++i)
    Carry(*objects[i], ShelfTop(-2.f + 2.f * static_cast<float>(i)));
  ASSERT_TRUE(garage->HasWon());
  Seconds(5.f);
  ASSERT_FALSE(garage->IsPlaying());
  EXPECT_TRUE(level_test::Near(camNode.Position(), beforeWorld))
      << glm::to_string(camNode.Position()) << " " << glm::to_string(beforeWorld);
  EXPECT_TRUE(level_test::Near(camNode.LocalPosition(), glm::vec3(0.f)));
}

// Before a launch the objects take no part in the world: they do not fall, and nothing touches
// them in the physics steps of the fridge levels. They come at the launch and go once the view is
// back in the kitchen after the win; the next launch brings them back unstored.
TEST_F(GarageFixture, TheObjectsAreInTheWorldOnlyFromALaunchUntilTheViewGoesBack) {
  engine::Node& lifted = objects[1]->GetNode();
  const glm::vec3 above = lifted.Position() + glm::vec3(0.f, 2.f, 0.f);
  lifted.SetPosition(above);
  Seconds(2.f);
  for (Garage::Item* o : objects) EXPECT_FALSE(o->GetNode().ActiveInHierarchy());
  EXPECT_EQ(lifted.Position(), above) << "not simulated before the launch";

  Launch();
  for (Garage::Item* o : objects) EXPECT_TRUE(o->GetNode().ActiveInHierarchy());
  EXPECT_LT(lifted.Position().y, above.y - 1.f) << "spawned where it was authored, and falls";

  for (size_t i = 0; i < objects.size(); ++i)
    Carry(*objects[i], ShelfTop(-2.f + 2.f * static_cast<float>(i)));
  ASSERT_TRUE(garage->HasWon());
  Seconds(4.f);
  EXPECT_TRUE(objects[0]->GetNode().ActiveInHierarchy()) << "shown until the screen has faded";
  Seconds(1.f);
  ASSERT_FALSE(garage->IsPlaying());
  for (Garage::Item* o : objects) EXPECT_FALSE(o->GetNode().ActiveInHierarchy());

  Launch();
  for (Garage::Item* o : objects) {
    EXPECT_TRUE(o->GetNode().ActiveInHierarchy());
    EXPECT_FALSE(o->IsStored());
  }
  Carry(*objects[0], ShelfTop(0.f));
  EXPECT_TRUE(objects[0]->IsStored()) << "stored again after the second launch";
}

// The tap-to-play rule for players of the sample: the taps that find the counter at 1, 4, 7...
// (with a level index of at least 1) launch the garage instead of the prepared level.
TEST_F(GarageFixture, TapsFindingOneFourSevenLaunchTheGarage) {
  services->abTestingManager->SetSamples({"new_level"});
  engine::Scene& scene = engine.GetScene();
  auto& game = scene.CreateNode("GameManager").AddComponent<Managers::GameManager>();
  scene.CreateNode("LevelManager").AddComponent<Managers::LevelManager>();
  Core::PlayerPrefs::SetInt(Managers::LevelManager::LEVEL_INDEX_KEY, 1);
  int taps = 0;
  bus->AddAction(Core::ActionIDHolder::OnTapToPlay(), {this, 77, [&](const auto*) { ++taps; }});
  for (int counter = 0; counter < 8; ++counter) {
    ASSERT_EQ(game.NewLevelIndex(), counter);
    const int before = taps;
    ui->TapToPlay();
    engine.Frame();
    const bool garageTurn = counter % 3 == 1;
    EXPECT_EQ(taps - before, garageTurn ? 0 : 1) << "counter " << counter;
    EXPECT_EQ(garage->GetNode().GetComponent<GarageLevel>() != nullptr, true);
    if (garageTurn) {
      Seconds(1.1f);
      EXPECT_TRUE(garage->IsPlaying()) << "counter " << counter;
      Seconds(1.f);
      for (size_t i = 0; i < objects.size(); ++i)
        Carry(*objects[i], ShelfTop(-2.f + 2.f * static_cast<float>(i)));
      EXPECT_TRUE(garage->HasWon());
      Seconds(5.f);
      EXPECT_FALSE(garage->IsPlaying());
    }
  }
  // The first level (index 0) never goes to the garage.
  Core::PlayerPrefs::SetInt(Managers::LevelManager::LEVEL_INDEX_KEY, 0);
  Core::PlayerPrefs::SetInt(Managers::GameManager::NEW_LEVEL_INDEX, 4);
  const int before = taps;
  ui->TapToPlay();
  EXPECT_EQ(taps, before + 1);
}

}  // namespace
}  // namespace chores_test
