// The special levels played from a fresh start through the control interface: an unload level
// of the pool (unload into the basket, scrub, load, every section) with the level bot, and the
// garage that the tap-to-play rule launches for players of the "new_level" sample.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/control/control_session.h"
#include "app/control/level_bot.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "engine/log/log.h"
#include "tests/scenario/scenario_fixture.h"

namespace scenario_test {
namespace {

// The fixture runs a headless game inside the test process. Start builds the game, makes a control
// session from its engine and loads the main scene; Do then feeds that session one JSON command at
// a time and State returns what the assertions read. There is no SetUp, because the samples differ
// per test, so a body must call Start before anything else. LevelBot is given the same session, so
// its moves and the test's own commands act on one game in the order written.
class SpecialLevelsTest : public ::testing::Test {
 protected:
  std::unique_ptr<app::GameSetup> game;
  // Declared after the game, so that it is also destroyed before it.
  std::unique_ptr<app::control::ControlSession> session;
  int line = 0;

  // An ASSERT in here returns from Start alone, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Start(std::vector<std::string> samples) {
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    app::AppOptions options;
    options.headless = true;
    options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together keep the data folders of tests running side by side apart.
    options.dataDir = FreshDataDir(std::string(info->test_suite_name()) + "." + info->name());
    options.samples = std::move(samples);
    game = std::make_unique<app::GameSetup>(options);
    session = std::make_unique<app::control::ControlSession>(game->GetEngine());
    ASSERT_TRUE(game->LoadMainScene());
  }
  // The session was made from the game's engine, so it goes first. Both resets do nothing if Start
  // stopped before making them.
  void TearDown() override {
    session.reset();
    game.reset();
  }
  // The failure is recorded here with the session's own message; the result lets the caller stop
  // with ASSERT_TRUE.
  bool Do(const std::string& text) {
    const bool ok = session->RunLine(text, ++line, "special_levels");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  json State() const { return session->State(); }
  // The condition is tested before each stride of 10 frames, so one that already holds costs no
  // frames. A maxFrames of 120 gives 13 tests, after 0, 10 and so on up to 120 frames.
  bool StepUntil(const std::function<bool(const json&)>& done, int maxFrames) {
    for (int f = 0; f <= maxFrames; f += 10) {
      if (done(State())) return true;
      if (!Do(R"({"cmd":"step","frames":10})")) return false;
    }
    return false;
  }
};

TEST_F(SpecialLevelsTest, AnUnloadLevelOfThePoolIsPlayedToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  // LevelIndex counts from 0, so 3 is the fourth level; winning it must leave 4 in the settings at
  // the end.
  ASSERT_TRUE(Do(R"({"cmd":"set","key":"LevelIndex","value":3})"));
  ASSERT_TRUE(Do(R"({"cmd":"step","frames":2})"));
  json s = State();
  ASSERT_EQ(s["level"]["file"], "levels/unload_01.json");
  ASSERT_FALSE(s["unload"].is_null()) << "the level file's \"unload\" makes it an unload level";
  json solution = app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content",
                                              "levels/unload_01.json");
  std::vector<app::control::SectionPlan> plans;
  std::string error;
  ASSERT_TRUE(app::control::ParseSolution(solution, plans, error)) << error;
  // One plan per section; the loop below takes its length from here, so a short solution would
  // otherwise leave sections unplayed.
  ASSERT_EQ(plans.size(), 4u);

  ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Play Button"})"));
  ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Play Button"})"));
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"OnLevelStartedID","maxFrames":1200})"));
  app::control::LevelBot bot(*session);
  for (size_t section = 0; section < plans.size(); ++section) {
    SCOPED_TRACE("section " + std::to_string(section + 1));
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Input Panel"})"));
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Box","maxFrames":200})"));
    s = State();
    EXPECT_EQ(s["unload"]["phase"], "unload");
    // The phase is read both from the state and straight from the session, so the two must agree
    // at every change.
    EXPECT_STREQ(session->UnloadPhase(), "unload");
    EXPECT_TRUE(s["level"]["unplacedItems"].empty()) << "nothing drops into the basket";
    ASSERT_TRUE(Do(R"({"cmd":"wait","seconds":2.5})"));  // the drop and the spots' pop-in
    ASSERT_TRUE(bot.UnloadSection()) << bot.Error();
    s = State();
    EXPECT_EQ(s["unload"]["phase"], "clean");
    EXPECT_STREQ(session->UnloadPhase(), "clean");
    EXPECT_TRUE(s["unload"]["scrubbing"]);
    ASSERT_TRUE(bot.ScrubSpots()) << bot.Error();
    s = State();
    EXPECT_EQ(s["unload"]["phase"], "load");
    EXPECT_STREQ(session->UnloadPhase(), "load");
    for (const auto& spot : s["unload"]["spots"]) EXPECT_FALSE(spot["shown"]);
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","hidden":"Box"})"));
    ASSERT_TRUE(bot.PlaySection(plans[section])) << bot.Error();
    // Events of earlier sections stay in the state, so the total is compared: after the second
    // section it must be 2, not merely above 0.
    ASSERT_TRUE(StepUntil(
        [&](const json& st) {
          return CountEvents(st, "OnSectionObjectiveFinish") == static_cast<int>(section) + 1;
        },
        120));
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Next Button","maxFrames":600})"));
    ASSERT_TRUE(Do(R"({"cmd":"wait","seconds":2})"));
    // The last section takes this path too, so its tap must also raise PassNextSection before the
    // ending is looked for.
    ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Next Button"})"));
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"PassNextSection"})"));
  }
  // The ending may have begun during the wait above, so events from the start on count.
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"OnEndingStarted","since":"start"})"));
  ASSERT_TRUE(
      StepUntil([](const json& st) { return CountEvents(st, "OnLevelCompleted") == 1; }, 1800));
  s = State();
  for (const auto& e : s["events"])
    if (e["name"] == "OnSectionObjectiveFinish") {
      EXPECT_EQ(e["data"]["star"], 3);
    }
  EXPECT_EQ(s["settings"]["LevelIndex"], 4);
  // The next level may already be prepared by now, so either sign that this one is gone will do.
  EXPECT_TRUE(s["unload"].is_null() || s["level"]["file"] != "levels/unload_01.json");
}

TEST_F(SpecialLevelsTest, TheTapToPlayRuleLaunchesTheGarageAndItIsWon) {
  ASSERT_NO_FATAL_FAILURE(Start({"new_level"}));
  // The second level, and the tap that finds the counter at 1: the garage's turn.
  ASSERT_TRUE(Do(R"({"cmd":"set","key":"LevelIndex","value":1})"));
  ASSERT_TRUE(Do(R"({"cmd":"set","key":"NEW_LEVEL_INDEX","value":1})"));
  ASSERT_TRUE(Do(R"({"cmd":"step","frames":2})"));
  json s = State();
  ASSERT_FALSE(s["garage"].is_null());
  // The fallback of 1000 serves when the settings hold no Score yet.
  const int score = s["settings"].value("Score", 1000);
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Play Button"})"));
  ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Play Button"})"));
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","hidden":"Play Button"})"));
  ASSERT_TRUE(StepUntil([](const json& st) { return st["garage"]["playing"] == true; }, 120));
  s = State();
  EXPECT_EQ(CountEvents(s, "OnTapToPlay"), 0) << "the prepared level waits";
  // The tap that launched the garage moved the counter from 1 to 2; the later tap on the prepared
  // level moves it to 3.
  EXPECT_EQ(s["settings"]["NEW_LEVEL_INDEX"], 2);

  app::control::LevelBot bot(*session);
  ASSERT_TRUE(bot.PlayGarage()) << bot.Error();
  s = State();
  for (const auto& item : s["garage"]["items"]) EXPECT_TRUE(item["stored"]) << item["name"];
  // Without a minimum, an empty list would pass the loop above unnoticed.
  EXPECT_GE(s["garage"]["items"].size(), 6u);
  ASSERT_TRUE(StepUntil([](const json& st) { return st["garage"]["playing"] == false; }, 400));
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Play Button"})"));
  s = State();
  // The saved score and the total on screen must both rise: from 1000, each reads 1100.
  EXPECT_EQ(s["settings"]["Score"], score + 100) << "three stars and 100 money, kept";
  EXPECT_EQ(s["ui"]["totalScore"], score + 100);

  // The next tap (counter 2) plays the prepared level.
  ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Play Button"})"));
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"OnTapToPlay"})"));
  EXPECT_EQ(State()["settings"]["NEW_LEVEL_INDEX"], 3);
}

}  // namespace
}  // namespace scenario_test
