#pragma once
// The real game in-process (engine, content, services, main scene) with a control session, and
// helpers to run scripts of tests/scenario and to read the state they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/control/control_session.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "engine/log/log.h"

namespace scenario_test {

using nlohmann::json;

inline std::string ScenarioPath(const std::string& name) {
  return std::string(COLDCELLS_SOURCE_DIR) + "/tests/scenario/" + name;
}

// A fresh stored-settings folder per test, so every scenario starts from a new install.
// How many events of this name the state's event record holds.
inline int CountEvents(const json& state, const std::string& name) {
  int n = 0;
  for (const auto& e : state["events"]) n += e["name"] == name;
  return n;
}

inline std::string FreshDataDir(const std::string& tag) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(SCENARIO_WORK_DIR) / tag;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

namespace detail {

// Whether a level file has a top-level "unload" key, without building the rest of the file:
// every process of the scenario tests asks this of every shipped level when it registers them.
inline bool HasUnloadKey(std::ifstream& file) {
  bool found = false;
  const json top = json::parse(
      file,
      [&found](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && parsed == "unload") found = true;
        return depth == 0;  // keeps nothing below the top object
      },
      false);
  return !top.is_discarded() && found;
}

inline std::vector<int> FindRegularLevelIndexes() {
  const std::string content = std::string(COLDCELLS_SOURCE_DIR) + "/content/";
  std::ifstream scene(content + "scenes/main.json");
  const json main = json::parse(scene, nullptr, false);
  std::vector<int> out;
  if (main.is_discarded()) return {0};
  for (const auto& node : main["nodes"])
    for (const auto& component : node.value("components", json::array()))
      if (component.value("type", "") == "LevelManager") {
        const json& levels = component["levelPool"]["levels"];
        for (size_t i = 0; i < levels.size(); ++i) {
          std::ifstream file(content + levels[i].get<std::string>());
          if (!HasUnloadKey(file)) out.push_back(static_cast<int>(i));
        }
      }
  if (out.empty()) out.push_back(0);  // the test then fails on the first level and says why
  return out;
}

}  // namespace detail

// Every regular level of the shipped pool, in pool order (the special levels have their own
// scenario tests). Found once per process: every suite over the levels asks.
inline const std::vector<int>& RegularLevelIndexes() {
  static const std::vector<int> indexes = detail::FindRegularLevelIndexes();
  return indexes;
}

class ScenarioFixture : public ::testing::Test {
 protected:
  std::unique_ptr<app::GameSetup> game;
  std::unique_ptr<app::control::ControlSession> session;

  void SetUp() override {
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    app::AppOptions options;
    options.headless = true;
    options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    options.dataDir = FreshDataDir(std::string(info->test_suite_name()) + "." + info->name());
    Configure(options);
    game = std::make_unique<app::GameSetup>(options);
    session = std::make_unique<app::control::ControlSession>(game->GetEngine());
    ASSERT_TRUE(game->LoadMainScene());
  }
  void TearDown() override {
    session.reset();
    game.reset();
  }
  virtual void Configure(app::AppOptions&) {}  // options of the run, before the game is set up

  // Runs a script of tests/scenario; the failure message names the line.
  bool RunScript(const std::string& name) {
    std::ifstream in(ScenarioPath(name));
    EXPECT_TRUE(in) << "no scenario " << name;
    return session->Run(in, name);
  }
  bool RunLines(const std::string& text) {
    std::istringstream in(text);
    return session->Run(in, "test");
  }
  json State() const { return session->State(); }
};

}  // namespace scenario_test
