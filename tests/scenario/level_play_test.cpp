// A real level played through the control interface: the level tool's three-star solution,
// every grocery of every section dragged onto it by the real input path, each section confirmed,
// and the stars, money, stored level number and panels checked along the way.
#include <cstdio>
#include <fstream>
#include <vector>

#include "app/control/level_bot.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

class LevelPlayTest : public ScenarioFixture, public ::testing::WithParamInterface<int> {
 protected:
  bool Do(const std::string& line) {
    bool ok = session->RunLine(line, ++line_, "level_play");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  int line_ = 0;
};

TEST_P(LevelPlayTest, IsPlayedToTheEndWithThreeStarsInEverySection) {
  // The stored index picks the level the first frame prepares.
  ASSERT_TRUE(Do(json{{"cmd", "set"}, {"key", "LevelIndex"}, {"value", GetParam()}}.dump()));
  ASSERT_TRUE(Do(R"({"cmd":"step","frames":2})"));
  json s = State();
  ASSERT_FALSE(s["level"]["level"].is_null()) << "no level was prepared";
  ASSERT_EQ(s["level"]["index"], GetParam());
  const std::string file = s["level"]["file"].get<std::string>();
  json solution = app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content", file);
  ASSERT_FALSE(solution.is_null()) << "no solution for " << file;
  std::vector<app::control::SectionPlan> plans;
  std::string error;
  ASSERT_TRUE(app::control::ParseSolution(solution, plans, error)) << error;
  ASSERT_EQ(plans.size(), 4u);
  const int startNumber = s["level"]["number"].get<int>();
  const int startScore = s["settings"].value("Score", 1000);

  ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Play Button"})"));
  ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Play Button"})"));
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"OnTapToPlay"})"));
  // The kitchen person walks in with the shopping; the director starts the level at the fridge.
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"OnLevelStartedID","maxFrames":1200})"));

  app::control::LevelBot bot(*session);
  int moneyTotal = 0;
  const int cost = 5 * State()["level"]["allItemCount"].get<int>();
  for (size_t section = 0; section < plans.size(); ++section) {
    SCOPED_TRACE("section " + std::to_string(section + 1));
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Input Panel"})"));
    ASSERT_TRUE(Do(R"({"cmd":"wait","seconds":2.5})"));  // containers on, groceries into the basket
    s = State();
    EXPECT_EQ(s["level"]["section"], section + 1);
    if (!bot.PlaySection(plans[section])) {
      std::string evidence =
          std::string(SCENARIO_WORK_DIR) + "/level" + std::to_string(GetParam()) + ".failed.json";
      session->WriteState(evidence);
      FAIL() << bot.Error() << " (state in " << evidence << ")";
    }
    ASSERT_TRUE(Do(
        R"({"cmd":"waitFor","event":"OnSectionObjectiveFinish","since":"start","maxFrames":120})"));
    s = State();
    json finished = json::array();
    for (const auto& e : s["events"])
      if (e["name"] == "OnSectionObjectiveFinish") finished.push_back(e);
    ASSERT_EQ(finished.size(), section + 1);
    EXPECT_EQ(finished.back()["data"]["star"], 3);
    const int money = finished.back()["data"]["money"].get<int>();
    EXPECT_EQ(money, 10 * static_cast<int>(s["level"]["placedItems"].size()));
    moneyTotal += money;
    EXPECT_EQ(s["level"]["number"], startNumber + static_cast<int>(section) + 1);
    EXPECT_EQ(s["settings"]["LevelNumber"], startNumber + static_cast<int>(section) + 1);
    for (const auto& item : s["items"])
      if (std::find_if(s["level"]["placedItems"].begin(), s["level"]["placedItems"].end(),
                       [&](const json& p) { return p["id"] == item["id"]; }) !=
          s["level"]["placedItems"].end()) {
        EXPECT_TRUE(item["placed"]) << item.dump();
      }

    ASSERT_TRUE(Do(R"({"cmd":"waitFor","shown":"Next Button","maxFrames":600})"));
    s = State();
    for (const auto& p : s["panels"]) {
      if (p["name"] == "SectionCompletePanel") {
        EXPECT_TRUE(p["shown"]);
      }
      if (p["name"] == "GamePanel") {
        EXPECT_FALSE(p["shown"]);
      }
    }
    ASSERT_TRUE(Do(R"({"cmd":"wait","seconds":2})"));  // the reward animation
    // The level's money: the total less the level's cost at the tap, plus every section's reward.
    EXPECT_EQ(State()["ui"]["levelScore"], startScore - cost + moneyTotal);
    ASSERT_TRUE(Do(R"({"cmd":"tap","node":"Next Button"})"));
    ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"PassNextSection"})"));
  }
  ASSERT_TRUE(Do(R"({"cmd":"waitFor","event":"OnEndingStarted","since":"start"})"));
  ASSERT_TRUE(Do(R"({"cmd":"wait","seconds":1})"));
  s = State();
  EXPECT_EQ(CountEvents(s, "OnSectionObjectiveFinish"), 4);
  EXPECT_EQ(s["settings"]["LevelNumber"], startNumber + 4);
  EXPECT_GT(moneyTotal, 0);
  // The money stays with the user interface until the level completes in the kitchen.
  EXPECT_EQ(s["settings"].value("Score", 1000), startScore);
  EXPECT_GT(bot.Presses(), 0);
  ::testing::Test::RecordProperty("presses", bot.Presses());
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPlayTest, ::testing::ValuesIn(RegularLevelIndexes()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Index" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace scenario_test
