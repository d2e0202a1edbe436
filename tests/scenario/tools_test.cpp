// The developer tools through the control interface: the screenshot tool's keys, wheel and
// mouse in the real game, the tool switched off for a run, and the crowd showcase keeping a
// steady crowd for ten minutes of game time.
#include "game/tools/tools.h"

#include <algorithm>
#include <functional>

#include "engine/core/core.h"
#include "engine/time/time.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

using ToolsScenario = ScenarioFixture;

engine::Node* MainCamera(engine::Engine& engine) {
  std::vector<Controllers::ScreenShotController*> tools;
  engine.GetScene().FindObjectsOfType(tools);
  return tools.size() == 1 ? &tools[0]->GetNode() : nullptr;
}

TEST_F(ToolsScenario, TheKeysWheelAndMouseReachTheScreenshotTool) {
  engine::Node* camera = MainCamera(game->GetEngine());
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(RunLines(R"({"cmd":"step","frames":30})"));
  engine::Node* rig = camera->Parent();
  const glm::vec3 local = camera->LocalPosition();
  const glm::quat turn = camera->LocalRotation();

  ASSERT_TRUE(RunLines(R"({"cmd":"key","key":"F3"})"
                       "\n"
                       R"({"cmd":"scroll","delta":-1})"
                       "\n"
                       R"({"cmd":"scroll","delta":-1})"))
      << session->Error();
  EXPECT_NEAR(State()["timeScale"].get<double>(), 0.3, 1e-5);
  // A right press in slow motion freezes into the free camera; then fly and turn.
  ASSERT_TRUE(RunLines(R"({"cmd":"mouseDown","button":1,"screen":[270,480]})"
                       "\n"
                       R"({"cmd":"mouseUp","button":1})"
                       "\n"
                       R"({"cmd":"key","key":"W","frames":20})"
                       "\n"
                       R"({"cmd":"mouseDown","button":0,"screen":[270,480]})"
                       "\n"
                       R"({"cmd":"mouseMove","screen":[400,520],"frames":5})"
                       "\n"
                       R"({"cmd":"mouseUp","button":0})"))
      << session->Error();
  EXPECT_EQ(State()["timeScale"].get<double>(), 0.0);
  EXPECT_EQ(camera->Parent(), nullptr);
  EXPECT_NE(camera->Rotation(), rig->Rotation() * turn);
  ASSERT_TRUE(RunLines(R"({"cmd":"key","key":"F4"})")) << session->Error();
  EXPECT_EQ(State()["timeScale"].get<double>(), 1.0);
  EXPECT_EQ(camera->Parent(), rig);
  EXPECT_EQ(camera->LocalPosition(), local);
  EXPECT_EQ(camera->LocalRotation(), turn);

  // F11: one frame, then frozen (a wait for game time then runs into its limit).
  ASSERT_TRUE(RunLines(R"({"cmd":"key","key":"F11"})")) << session->Error();
  EXPECT_EQ(State()["timeScale"].get<double>(), 0.0);
  EXPECT_FALSE(RunLines(R"({"cmd":"wait","seconds":0.5,"maxFrames":60})"));
  ASSERT_TRUE(RunLines(R"({"cmd":"key","key":"F4"})"
                       "\n"
                       R"({"cmd":"key","key":"F4"})"));
  EXPECT_EQ(State()["timeScale"].get<double>(), 1.0);
}

TEST_F(ToolsScenario, BadKeyAndMouseCommandsFailNamingTheirLine) {
  const struct {
    const char* line;
    const char* error;
  } rows[] = {
      {R"({"cmd":"key"})", "\"key\" (a key name"},
      {R"({"cmd":"key","key":"F13"})", "unknown key \"F13\""},
      {R"({"cmd":"key","key":"F4","frames":0})", "\"frames\" must be from 1"},
      {R"({"cmd":"mouseDown","screen":[1,1]})", "\"button\" (0, 1 or 2)"},
      {R"({"cmd":"mouseDown","button":3})", "\"button\" must be from 0 to 2"},
      {R"({"cmd":"mouseUp","button":2})", "button 2 is not down"},
      {R"({"cmd":"mouseMove"})", "give exactly one of"},
      {R"({"cmd":"scroll"})", "\"delta\""},
      {R"({"cmd":"scroll","delta":1e9})", "from -1000 to 1000"},
  };
  for (const auto& r : rows) {
    EXPECT_FALSE(RunLines(r.line)) << r.line;
    EXPECT_NE(session->Error().find(r.error), std::string::npos) << session->Error();
  }
  ASSERT_TRUE(RunLines(R"({"cmd":"mouseDown","button":2})"));
  EXPECT_FALSE(RunLines(R"({"cmd":"mouseDown","button":2})"));
  EXPECT_NE(session->Error().find("already down"), std::string::npos) << session->Error();
}

class ToolsOffScenario : public ScenarioFixture {
 protected:
  void Configure(app::AppOptions& options) override { options.devTools = false; }
  void TearDown() override {
    ScenarioFixture::TearDown();
    Controllers::ScreenShotController::SetAvailable(true);
  }
};

TEST_F(ToolsOffScenario, WithoutDevToolsTheKeysDoNothing) {
  ASSERT_TRUE(RunLines(R"({"cmd":"key","key":"F4"})"
                       "\n"
                       R"({"cmd":"key","key":"F11"})"
                       "\n"
                       R"({"cmd":"key","key":"F3"})"
                       "\n"
                       R"({"cmd":"scroll","delta":-1})"));
  EXPECT_EQ(State()["timeScale"].get<double>(), 1.0);
}

class ShowcaseScenario : public ScenarioFixture {
 protected:
  void Configure(app::AppOptions& options) override {
    engine::Random::Global().Seed(1);
    options.scene = "showcase";
  }
  // The crowd: scene roots released by the spawner, the walkers.
  size_t Walking() {
    size_t n = 0;
    for (const auto& r : game->GetEngine().GetScene().Roots())
      n += r->ActiveSelf() && r->GetComponent<MonoObjects::CrowdWalker>() != nullptr;
    return n;
  }
};

TEST_F(ShowcaseScenario, TenMinutesKeepASteadyCrowd) {
  engine::Engine& engine = game->GetEngine();
  engine.Frames(60 * 60);  // the first walkers reach the exit well within a minute
  const size_t nodesAfterAMinute = engine.GetScene().NodeCount();
  size_t most = 0, fewest = SIZE_MAX;
  size_t mostNodes = 0;
  for (int second = 60; second < 600; ++second) {
    engine.Frames(60);
    most = std::max(most, Walking());
    fewest = std::min(fewest, Walking());
    mostNodes = std::max(mostNodes, engine.GetScene().NodeCount());
  }
  // One walker every two seconds on average, each about eleven seconds on its way.
  EXPECT_GE(fewest, 1u);
  EXPECT_LE(most, 14u);
  // A person's nodes, counted on one walking now (the model has limbs and a face).
  std::function<size_t(const engine::Node&)> count = [&](const engine::Node& n) {
    size_t total = 1;
    for (const auto& child : n.Children()) total += count(*child);
    return total;
  };
  size_t perWalker = 0;
  for (const auto& r : engine.GetScene().Roots())
    if (r->ActiveSelf() && r->GetComponent<MonoObjects::CrowdWalker>())
      perWalker = std::max(perWalker, count(*r));
  ASSERT_GT(perWalker, 1u);
  EXPECT_LE(mostNodes, nodesAfterAMinute + 10 * perWalker);
  EXPECT_LE(engine.GetScene().NodeCount(), nodesAfterAMinute + 10 * perWalker);
}

}  // namespace
}  // namespace scenario_test
