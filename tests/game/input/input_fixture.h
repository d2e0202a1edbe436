#pragma once
// The grid test scene plus the real input path: a top-down main camera (screen x is world x,
// screen y is world z), a movable surface at the carrying height, the player and input
// controllers, and a full-screen input panel that the UI event system feeds from fed touches.
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/input/input.h"
#include "tests/game/grid/grid_fixture.h"

namespace input_test {

using namespace grid_test;
using Controllers::EventController;
using Controllers::PlayerController;
using Controllers::PlayerInputController;

class InputFixture : public GridFixture {
 protected:
  engine::Camera* camera = nullptr;
  engine::Node* surface = nullptr;
  PlayerController* player = nullptr;
  PlayerInputController* controller = nullptr;
  EventController* panel = nullptr;
  engine::Node* toggled = nullptr;
  std::vector<std::pair<Item*, bool>> reports;  // every release report: item, placed
  int holds = 0, drops = 0;

  static constexpr float LOCK_SECONDS = 0.5f;

  void SetUp() override {
    GridFixture::SetUp();
    engine::Screen::SetSize(1080, 1920);
    engine::UIEventSystem::Install(engine);
    EventController::mobilePlatform = false;
    engine::Scene& scene = engine.GetScene();

    engine::Node& cam = scene.CreateNode("Main Camera");
    cam.SetTag(engine::MAIN_CAMERA_TAG);
    cam.SetPosition({0, 20, 0});
    cam.SetEulerAngles({90, 0, 0});
    camera = &cam.AddComponent<engine::Camera>();

    surface = &scene.CreateNode("MoveArea");
    surface->SetLayer(MOVABLE_LAYER);
    surface->SetPosition({0, HOLD_HEIGHT - 0.05f, 0});
    surface->AddComponent<engine::BoxCollider>().SetSize({12, 0.1f, 12});

    engine::Node& players = scene.CreateNode("Player");
    player = &players.AddComponent<PlayerController>();
    player->_playerData = engine::Ref<Core::PlayerData>(playerData);
    controller = &players.AddComponent<PlayerInputController>();
    controller->_playerController = engine::Ref<PlayerController>(player);

    engine::Node& canvas = scene.CreateNode("Canvas");
    canvas.AddComponent<engine::Canvas>();
    toggled = &scene.CreateNode("HiddenDuringLock", &canvas);
    engine::Node& p = scene.CreateNode("InputPanel", &canvas);
    p.SetActive(false);
    auto& rect = p.AddComponent<engine::UIRect>();
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 1});
    rect.SetSizeDelta({0, 0});
    p.AddComponent<engine::Image>();
    panel = &p.AddComponent<EventController>();
    panel->defaultInputDelay = LOCK_SECONDS;
    panel->gameObjectsToToggle = {engine::Ref<engine::Node>(toggled)};

    player->onReleaseReported.Add(
        [this](Item& i, bool placed) { reports.emplace_back(&i, placed); });
    bus->AddAction(Core::ActionIDHolder::ItemHold(), {this, 1, [this](const auto*) { ++holds; }});
    bus->AddAction(Core::ActionIDHolder::ItemDrop(), {this, 2, [this](const auto*) { ++drops; }});
  }

  void TearDown() override {
    EventController::mobilePlatform = false;
    GridFixture::TearDown();
  }

  // Shows the panel, hands it to the input controller and waits out its lock.
  void OpenPanel() {
    panel->GetNode().SetActive(true);
    controller->SetInputPanel(*panel);
    Seconds(LOCK_SECONDS + 0.1f);
  }

  engine::InputFeed& Feed() { return engine.Get<engine::Input>()->Feed(); }
  glm::vec2 ScreenOf(glm::vec3 world) const {
    glm::vec3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  // One pointer event, then the frame that dispatches it.
  void Down(glm::vec2 p, int id = 0) {
    Feed().PointerDown(id, p);
    engine.Frame();
  }
  void MoveTo(glm::vec2 p, int id = 0) {
    Feed().PointerMove(id, p);
    engine.Frame();
  }
  void Up(glm::vec2 p, int id = 0) {
    Feed().PointerUp(id, p);
    engine.Frame();
  }

  // Where a ray through the screen point meets the movable surface.
  glm::vec3 SurfaceUnder(glm::vec2 p) const {
    glm::vec3 point;
    EXPECT_TRUE(Utils::Helper::TryGetWorldPos(p, point,
                                              static_cast<uint32_t>(playerData->movableLayerMask)));
    return point;
  }
  // An item lying on the ground outside the containers, ready to be picked up.
  Item& LooseItem(glm::vec3 at = {4, 0, 4}, std::string id = "milk") {
    return AddItem(1, 1, std::move(id), at);
  }
  glm::vec2 HandleOf(Item& item) const {
    return ScreenOf(item.GetNode().Position() + glm::vec3(0, 0.3f, 0));
  }
};

}  // namespace input_test
