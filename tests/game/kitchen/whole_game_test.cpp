// The whole game loop from a first launch, through the control interface: three levels in a row,
// each tapped to play, started by the kitchen person's arrival, played section by section with the
// level bot onto the level tool's solution, ended in the kitchen and followed at once by the next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/control/control_session.h"
#include "app/control/level_bot.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "engine/content/content.h"
#include "engine/log/log.h"
#include "engine/runtime/runtime.h"
#include "game/levels/level_check.h"

namespace kitchen_test {
namespace {

using nlohmann::json;

// The level tool's three-star placements of one level file, in the bot's format.
json SolutionFor(const std::string& contentDir, const std::string& levelFile) {
  engine::Engine engine;  // the level tool's own, as `coldcells levels check` makes it
  engine::InstallEngineSystems(engine, {});
  engine::ContentLibrary library(contentDir);
  Levels::RegisterLevelContentTypes(library.Types());
  const Levels::LevelReport report = Levels::CheckLevel(library, levelFile, true);
  engine.Frame();  // the built level goes away
  EXPECT_TRUE(report.Ok()) << levelFile << ": " << report.error;
  if (!report.Ok()) return nullptr;
  json sections = json::array();
  for (const auto& s : report.sections) {
    json placements = json::array();
    for (const auto& p : s.solution.placements)
      placements.push_back({{"kind", s.kinds[static_cast<size_t>(p.group)]},
                            {"container", p.container},
                            {"cell", json::array({p.row, p.column})}});
    sections.push_back({{"stars", s.solution.stars}, {"placements", placements}});
  }
  return {{"level", report.file}, {"sections", sections}};
}

int CountEvents(const json& state, const std::string& name) {
  int n = 0;
  for (const auto& e : state["events"]) n += e["name"] == name;
  return n;
}

class WholeGameTest : public ::testing::Test {
 protected:
  std::string contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
  std::filesystem::path dataDir;
  std::unique_ptr<app::GameSetup> game;
  std::unique_ptr<app::control::ControlSession> session;
  int line = 0;
  std::vector<std::string> pool;  // the level files of the main scene's pool, in play order
  std::vector<json> solutions;  // of the first three levels and the last, made before the game runs
                                // (the level tool runs an engine of its own)

  void SetUp() override {
    std::ifstream scene(contentDir + "/scenes/main.json");
    const json main = json::parse(scene, nullptr, false);
    ASSERT_FALSE(main.is_discarded());
    for (const auto& node : main["nodes"])
      for (const auto& component : node.value("components", json::array()))
        if (component.value("type", "") == "LevelManager")
          for (const auto& file : component["levelPool"]["levels"])
            pool.push_back(file.get<std::string>());
    ASSERT_GE(pool.size(), 4u);
    for (const std::string& file : {pool[0], pool[1], pool[2], pool.back()})
      solutions.push_back(SolutionFor(contentDir, file));
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    dataDir = std::filesystem::temp_directory_path() /
              ("coldcells-whole-game-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    std::filesystem::create_directories(dataDir, ec);
    app::AppOptions options;
    options.headless = true;
    options.contentDir = contentDir;
    options.dataDir = dataDir.string();
    game = std::make_unique<app::GameSetup>(options);
    session = std::make_unique<app::control::ControlSession>(game->GetEngine());
    ASSERT_TRUE(game->LoadMainScene());
  }
  void TearDown() override {
    session.reset();
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  bool Do(const std::string& text) {
    const bool ok = session->RunLine(text, ++line, "whole_game");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  json State() const { return session->State(); }
  // Plays the prepared level (pool index `index`; `played` levels were played before in this
  // run) from the tap to its completion and checks the stored progress after it.
  void PlayLevel(int index, const json& solution, int played, int& score, int& number) {
    const auto poolSize = static_cast<int>(pool.size());
    json s = State();
    ASSERT_EQ(s["level"]["index"], index);
    ASSERT_FALSE(solution.is_null());
    ASSERT_EQ(solution["level"], s["level"]["file"]);
    std::vector<app::control::SectionPlan> plans;
    std::string error;
    ASSERT_TRUE(app::control::ParseSolution(solution, plans, error)) << error;
    ASSERT_EQ(plans.size(), 4u);
    const int level = played;
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Play Button","maxFrames":600})"));
    ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Play Button"})"));
    ASSERT_TRUE(StepUntilCount("OnTapToPlay", level + 1, 60));
    const int cost = 5 * State()["level"]["allItemCount"].get<int>();
    // The kitchen person walks in; nothing else starts the level.
    ASSERT_TRUE(StepUntilCount("OnLevelStartedID", level + 1, 600));
    EXPECT_EQ(CountEvents(State(), "OnLevelStartedID"), level + 1);

    app::control::LevelBot bot(*session);
    int moneyTotal = 0;
    for (size_t section = 0; section < plans.size(); ++section) {
      SCOPED_TRACE("section " + std::to_string(section + 1));
      ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Input Panel"})"));
      ASSERT_TRUE(Do(R"({"cmd":"wait","seconds":2.5})"));
      ASSERT_TRUE(bot.PlaySection(plans[section])) << bot.Error();
      const int finished = level * 4 + static_cast<int>(section) + 1;
      ASSERT_TRUE(StepUntilCount("OnSectionObjectiveFinish", finished, 120));
      s = State();
      for (auto it = s["events"].rbegin(); it != s["events"].rend(); ++it)
        if ((*it)["name"] == "OnSectionObjectiveFinish") {
          moneyTotal += (*it)["data"]["money"].get<int>();
          break;
        }
      ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Next Button","maxFrames":600})"));
      ASSERT_TRUE(Do(R"({"cmd":"wait","seconds":2})"));
      ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Next Button"})"));
      ASSERT_TRUE(StepUntilCount("PassNextSection", finished, 120));
    }
    ASSERT_TRUE(StepUntilCount("OnEndingStarted", level + 1, 120));
    // The kitchen story: walk, guests in, meal, guests out, door.
    ASSERT_TRUE(StepUntilCount("OnLevelCompleted", level + 1, 1800));
    s = State();
    // Completion and preparation back to back, in the same frame.
    const json& events = s["events"];
    int completedAt = -1;
    for (int i = static_cast<int>(events.size()) - 1; i >= 0; --i)
      if (events[static_cast<size_t>(i)]["name"] == "OnLevelCompleted") {
        completedAt = i;
        break;
      }
    ASSERT_GE(completedAt, 0);
    ASSERT_LT(static_cast<size_t>(completedAt + 1), events.size());
    EXPECT_EQ(events[static_cast<size_t>(completedAt + 1)]["name"], "PrepareLevelID");
    EXPECT_EQ(events[static_cast<size_t>(completedAt + 1)]["frame"],
              events[static_cast<size_t>(completedAt)]["frame"]);

    score += moneyTotal - cost;
    number += 4;
    EXPECT_EQ(s["settings"]["LevelIndex"], (index + 1) % poolSize);
    EXPECT_EQ(s["settings"]["LevelNumber"], number);
    EXPECT_EQ(s["settings"]["Score"], score);
  }
  // Steps until the bus has raised `name` `count` times in the run.
  bool StepUntilCount(const std::string& name, int count, int maxFrames) {
    for (int f = 0; f <= maxFrames; f += 10) {
      if (CountEvents(State(), name) >= count) return true;
      if (!Do(R"({"cmd":"step","frames":10})")) return false;
    }
    ADD_FAILURE() << name << " was not raised " << count << " times within " << maxFrames
                  << " frames";
    return false;
  }
};

TEST_F(WholeGameTest, ThreeLevelsFromTheFirstLaunch) {
  ASSERT_TRUE(Do(R"({"cmd":"step","frames":2})"));
  json s = State();
  int score = s["settings"].value("Score", 1000);
  int number = s["level"]["number"].get<int>();
  ASSERT_EQ(s["level"]["index"], 0);
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level + 1));
    ASSERT_NO_FATAL_FAILURE(
        PlayLevel(level, solutions[static_cast<size_t>(level)], level, score, number));
  }
}

TEST_F(WholeGameTest, TheIndexWrapsAfterTheLastLevel) {
  const auto last = static_cast<int>(pool.size()) - 1;
  ASSERT_TRUE(Do(json{{"cmd", "set"}, {"key", "LevelIndex"}, {"value", last}}.dump()));
  ASSERT_TRUE(Do(R"({"cmd":"step","frames":2})"));
  json s = State();
  ASSERT_EQ(s["level"]["index"], last);
  int score = s["settings"].value("Score", 1000);
  int number = s["level"]["number"].get<int>();
  ASSERT_NO_FATAL_FAILURE(PlayLevel(last, solutions[3], 0, score, number));
  EXPECT_EQ(State()["level"]["index"], 0);  // the first level is prepared again
}
}  // namespace
}  // namespace kitchen_test
