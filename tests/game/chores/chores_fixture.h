/*
 * Prepares a playable scene in two layers and gives the tests helpers that act as the player.
 * ChoreFixture adds input, player controllers, a camera and effect templates to the level fixture;
 * UnloadFixture builds the unload level on top and starts it. Nodes whose components need
 * references are kept inactive until these are filled in. The helpers feed pointer events or
 * release groceries and step frames, so the game code reacts as it would in play.
 */
#pragma once
// Scenes for the special-level tests. The unload fixture puts a SpecialLevel with its box, hand
// hint and CleanupLevel (three spots) under a level built in code, with the real player
// controllers (their input switches) and a camera rig looking straight down at the first
// section. Effects are one-node templates, so the tests can count them.
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "game/chores/chores.h"
#include "game/input/player_controller.h"
#include "game/input/player_input_controller.h"
#include "game/presentation/player_camera_controller.h"
#include "tests/game/level/level_fixture.h"

namespace chores_test {

using namespace MonoObjects;
using Halvex::CleanupLevel;
using Halvex::SpecialLevel;

inline constexpr int BOX_LAYER = 11;

class ChoreFixture : public level_test::LevelFixture {
 protected:
  // These pointers do not own anything: the scene holds the components, and SetUp fills the
  // pointers in for each test.
  Controllers::PlayerController* playerController = nullptr;
  Controllers::PlayerInputController* inputController = nullptr;
  Controllers::PlayerCameraController* cameras = nullptr;
  engine::Camera* camera = nullptr;

  void SetUp() override {
    // Must come first: the engine, the content library and the player data used below belong to
    // the base fixture.
    LevelFixture::SetUp();
    // FingerFor counts on this height of 1920, so the two must change together.
    engine::Screen::SetSize(1080, 1920);
    engine::Input::Install(engine);
    RegisterChoreTypes(library->Types());
    Halvex::NodeFactory::UseContentLibrary(library.get());
    engine::Scene& scene = engine.GetScene();
    engine::Node& players = scene.CreateNode("Player");
    playerController = &players.AddComponent<Controllers::PlayerController>();
    playerController->_playerData = engine::Ref<Core::PlayerData>(playerData);
    inputController = &players.AddComponent<Controllers::PlayerInputController>();
    inputController->_playerController =
        engine::Ref<Controllers::PlayerController>(playerController);

    engine::Node& rigRoot = scene.CreateNode("Camera Controller");
    // Inactive while it is being built, so the camera controller has its cameraParent by the time
    // it becomes active.
    rigRoot.SetActive(false);
    engine::Node& rig = scene.CreateNode("Camera Rig", &rigRoot);
    engine::Node& cam = scene.CreateNode("Main Camera", &rig);
    cam.SetTag(engine::MAIN_CAMERA_TAG);
    rig.SetPosition({0, 20, 0});
    // A pitch of 90 degrees turns the view straight down from 20 units up. The camera has no
    // offset of its own in the rig.
    rig.SetEulerAngles({90, 0, 0});
    camera = &cam.AddComponent<engine::Camera>();
    cameras = &rigRoot.AddComponent<Controllers::PlayerCameraController>();
    cameras->cameraParent = engine::Ref<engine::Node>(rig);
    rigRoot.SetActive(true);
  }

  void TearDown() override {
    LevelFixture::TearDown();
    // The factory's pointer is static and would outlive this fixture's library. It is cleared
    // last, so the base teardown can still use it.
    Halvex::NodeFactory::UseContentLibrary(nullptr);
  }

  // A one-node template named `name` that removes itself after `seconds`.
  engine::AssetRef<engine::Template> Effect(const std::string& name, float seconds = 1.f) {
    // The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
    const std::string json = R"({"nodes": [{"name": ")" + name +
                             R"(", "components": [{"type": "EffectLifetime", "seconds": )" +
                             std::to_string(seconds) + "}]}]}";
    auto tpl = library->ParseTemplate(json, name + ".json");
    EXPECT_TRUE(tpl) << tpl.Error();
    return engine::AssetRef<engine::Template>(name + ".json",
                                              std::const_pointer_cast<engine::Template>(*tpl));
  }

  static int CountNamed(const engine::Node& node, const std::string& name) {
    // The node itself counts as 1 or 0, then its whole subtree is added. Inactive nodes count too,
    // and the name must match exactly.
    int n = node.Name() == name;
    for (const auto& c : node.Children()) n += CountNamed(*c, name);
    return n;
  }

  engine::InputFeed& Feed() { return engine.Get<engine::Input>()->Feed(); }
  glm::vec2 ScreenOf(glm::vec3 world) const {
    const glm::vec3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  // The finger point whose sponge point (screen height / 15 above it) is over `world`.
  glm::vec2 FingerFor(glm::vec3 world) const {
    // 1920 / 15 is 128 pixels and screen y grows upwards, so a spot seen at (540, 960) needs the
    // finger at (540, 832).
    return ScreenOf(world) - glm::vec2(0.f, static_cast<float>(1920 / 15));
  }
};

// A section 0 of three loose groceries and one container, played as an unload level.
class UnloadFixture : public ChoreFixture {
 protected:
  level_test::BuiltLevel built;
  SpecialLevel* special = nullptr;
  CleanupLevel* cleanup = nullptr;
  engine::Node* box = nullptr;
  engine::Animator* hand = nullptr;
  std::vector<engine::Node*> spots;
  // Counts the OnComplete calls, so a test can tell one call from none or several.
  int completions = 0;

  static constexpr float SPOT_SPACING = 3.f;

  void SetUp() override {
    ChoreFixture::SetUp();
    std::array<level_test::SectionSpec, 4> plan;
    // The four sections get the same groceries, so a test can pass section 0 and unload again in
    // section 1.
    for (auto& s : plan) s.loose = {"milk", "milk", "jam"};
    built = BuildLevel(plan);

    engine::Scene& scene = engine.GetScene();
    engine::Node& node = scene.CreateNode("Unload", &built.level->GetNode());
    // Stays inactive until the hand, the box, the effects and the cleanup are wired up at the end.
    node.SetActive(false);
    box = &scene.CreateNode("Box", &node);
    engine::Node& floor = scene.CreateNode("Box Floor", box);
    // The floor lies above the spots once the level has placed both, but the sponge ray does not
    // see this layer and reaches the spots through it.
    floor.SetLayer(BOX_LAYER);
    floor.SetLocalPosition({0, 1.f, 0});
    // The floor's top is 1.1 above the box's origin (1 + 0.2 / 2); the dropped groceries come to
    // rest on it.
    floor.AddComponent<engine::BoxCollider>().SetSize({10, 0.2f, 6});
    engine::Node& handNode = scene.CreateNode("Hand", &node);
    hand = &handNode.AddComponent<engine::Animator>();
    std::string error;
    // Each trigger leads from any state to the state of the same name, so a test can ask for the
    // trigger or the state by one word.
    auto controller = engine::AnimatorController::FromJson(
        R"({"name": "Hand", "states": [{"name": "Idle"}, {"name": "Unload"}, {"name": "Clean"},
            {"name": "Load"}], "transitions": [{"from": "*", "trigger": "Unload", "to": "Unload"},
            {"from": "*", "trigger": "Clean", "to": "Clean"},
            {"from": "*", "trigger": "Load", "to": "Load"}]})",
        "hand.json", error);
    ASSERT_TRUE(controller) << error;
    hand->SetController(controller);

    engine::Node& cleanupNode = scene.CreateNode("Cleanup", &node);
    engine::Node& spotsNode = scene.CreateNode("Spots", &cleanupNode);
    for (int i = 0; i < 3; ++i) {
      engine::Node& spot = scene.CreateNode("Spot " + std::to_string(i), &spotsNode);
      // Gives x = -3, 0 and 3. With spots 0.8 wide the gaps are large enough for a stroke point to
      // hit one spot at a time.
      spot.SetLocalPosition({SPOT_SPACING * static_cast<float>(i - 1), 0.f, 0.f});
      spot.SetActive(false);
      auto& c = spot.AddComponent<engine::BoxCollider>();
      c.SetSize({0.8f, 0.1f, 0.8f});
      // As a trigger the spot does not push the groceries away, but rays can still find it.
      c.SetIsTrigger(true);
      spots.push_back(&spot);
    }
    cleanup = &cleanupNode.AddComponent<CleanupLevel>();
    cleanup->_fxClean = Effect("FxClean");
    cleanup->_fxSuccess = Effect("FxCleanDone");
    // The sponge is kept between sections, so its template gets a lifetime far longer than any
    // test; the default second would remove it during the cleaning.
    cleanup->spongeTemplate = Effect("Sponge", 1000.f);
    special = &node.AddComponent<SpecialLevel>();
    special->_animHand = engine::Ref<engine::Animator>(hand);
    special->_boxContainer = engine::Ref<engine::Node>(box);
    special->_fxStore = Effect("FxStore");
    special->_fxSuccess = Effect("FxPhase");
    cleanup->OnComplete.Add([this] { ++completions; });
    node.SetActive(true);

    built.level->Initialize(1);
    // Called before StartLevel, so that the level is already held back when it starts and does not
    // spawn its groceries into the basket.
    special->PlayLevel();
    engine.Frame();
    built.level->StartLevel();
  }

  std::vector<Item*>& Loose(int section = 0) {
    return built.looseItems[static_cast<size_t>(section)];
  }

  // The player takes the grocery out and lets it go over the basket.
  void Unload(Item& item) {
    HoldAt(item, built.basket->GetNode().Position());
    // CanDrop is false during the unload, so the release places nothing and the grocery goes to
    // AddItem, which is what the unload counts.
    const bool placed = Release(item, playerController->CanDrop());
    if (placed)
      built.level->RemoveItem(item);
    else
      built.level->AddItem(item);
  }
  void UnloadAll(int section = 0) {
    // For a section in its unload phase this is enough to start the cleaning.
    for (Item* i : Loose(section)) Unload(*i);
  }

  // A finger stroke over the points, one frame each, then lifted.
  void Scrub(const std::vector<glm::vec2>& fingerPoints) {
    // Needs at least one point, since front() and back() are undefined on an empty vector. A
    // single point makes a tap.
    Feed().PointerDown(0, fingerPoints.front());
    engine.Frame();
    for (size_t i = 1; i < fingerPoints.size(); ++i) {
      Feed().PointerMove(0, fingerPoints[i]);
      engine.Frame();
    }
    // Lifts at the last point, so the release does not move the sponge over anything new.
    Feed().PointerUp(0, fingerPoints.back());
    engine.Frame();
  }
  void WipeAll() {
    std::vector<glm::vec2> stroke;
    // Takes the positions where the spots are now, so call it only once they have popped in.
    for (engine::Node* s : spots) stroke.push_back(FingerFor(s->Position()));
    Scrub(stroke);
    // Lets the last spot vanish, after which the level is in its loading phase.
    Seconds(0.7f);
  }
};

}  // namespace chores_test
