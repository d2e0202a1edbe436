#pragma once
// A small scene for the developer tools: the whole engine (input, physics, drawing headless), a
// camera rig with the main camera below it carrying the screenshot tool, and helpers that feed
// keys, mouse buttons, motion and the wheel through the real input path. Time steps exactly
// 1/60 s per frame.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/runtime/runtime.h"
#include "engine/time/time.h"
#include "game/tools/tools.h"

namespace tools_test {

class ToolsFixture : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::Node* rig = nullptr;
  engine::Node* cameraNode = nullptr;
  Controllers::ScreenShotController* tool = nullptr;

  static constexpr glm::vec3 RIG_POSITION{0.f, 6.f, -12.f};
  static constexpr glm::vec3 CAMERA_LOCAL_POSITION{0.5f, 1.f, -2.f};

  void SetUp() override {
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    engine::Time::SetTimeScale(1.f);
    engine::Screen::SetSize(1080, 1920);
    engine::InstallEngineSystems(engine);
    Controllers::ScreenShotController::SetAvailable(true);
    engine::Scene& scene = engine.GetScene();
    rig = &scene.CreateNode("Camera Rig");
    rig->SetPosition(RIG_POSITION);
    rig->SetEulerAngles({20.f, 30.f, 0.f});
    cameraNode = &scene.CreateNode("Main Camera", rig);
    cameraNode->SetTag(engine::MAIN_CAMERA_TAG);
    cameraNode->SetLocalPosition(CAMERA_LOCAL_POSITION);
    cameraNode->SetLocalEulerAngles({5.f, -10.f, 0.f});
    cameraNode->AddComponent<engine::Camera>();
    tool = &cameraNode->AddComponent<Controllers::ScreenShotController>();
    engine.Frame();
  }
  void TearDown() override {
    engine::Time::SetTimeScale(1.f);
    Controllers::ScreenShotController::SetAvailable(true);
  }

  engine::InputFeed& Feed() { return engine.Get<engine::Input>()->Feed(); }
  // A key pressed in one frame and released in the next.
  void Press(engine::Key key) {
    Feed().Key(key, true);
    engine.Frame();
    Feed().Key(key, false);
    engine.Frame();
  }
  void Scroll(float dy) {
    Feed().Scroll(dy);
    engine.Frame();
  }
  void MouseDown(int button, glm::vec2 at) {
    Feed().MouseButton(button, true, at);
    engine.Frame();
  }
  void MouseUp(int button, glm::vec2 at) {
    Feed().MouseButton(button, false, at);
    engine.Frame();
  }
  void MouseTo(glm::vec2 at) {
    Feed().MouseMove(at);
    engine.Frame();
  }
};

}  // namespace tools_test
