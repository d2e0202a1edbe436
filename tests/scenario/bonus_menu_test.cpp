// The bonus menu played through the control interface with --bonus-menu --ads simulated: the
// menu opens before the first level, the big-container bonus is unlocked through a placeholder
// advertisement, the first section is played in the big container for three stars, and the next
// section re-uses the choice without showing the menu.
#include "app/control/level_bot.h"
#include "engine/content/content.h"
#include "game/levels/level_file.h"
#include "game/levels/level_template.h"
#include "game/services/hx_manager.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

class BonusMenuScenarioTest : public ScenarioFixture {
 protected:
  void Configure(app::AppOptions& options) override {
    options.bonusMenu = true;
    options.ads = "simulated";
  }
  bool Do(const json& command) {
    bool ok = session->RunLine(command.dump(), ++line_, "bonus_menu");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  static bool Shown(const json& state, const std::string& panel) {
    for (const auto& p : state["panels"])
      if (p["name"] == panel) return p["shown"].get<bool>();
    return false;
  }
  // A placement of the section's loose groceries in the big container (container 0 once it has
  // replaced the section's own), from the same solver the level tool uses.
  static app::control::SectionPlan BigContainerPlan(const std::string& levelFile, size_t section) {
    engine::ContentLibrary library(std::string(COLDCELLS_SOURCE_DIR) + "/content");
    auto catalogue = Levels::LoadCatalogue(library);
    EXPECT_TRUE(catalogue) << catalogue.Error();
    auto text = Levels::ReadContentFile(library, levelFile);
    EXPECT_TRUE(text) << text.Error();
    auto level = Levels::ParseLevelFile(*text, levelFile, *catalogue);
    EXPECT_TRUE(level) << level.Error();
    auto groups = Levels::LooseSolverGroups(level->sections[section]);
    auto solution =
        Levels::SolveSection({{Levels::BIG_CONTAINER.rows, Levels::BIG_CONTAINER.columns}}, groups);
    EXPECT_TRUE(solution.placeable) << solution.reason;
    app::control::SectionPlan plan;
    for (const auto& p : solution.placements)
      plan.push_back({groups[static_cast<size_t>(p.group)].kind, 0, p.row, p.column});
    return plan;
  }
  int line_ = 0;
};

TEST_F(BonusMenuScenarioTest, TheBigContainerIsUnlockedPlayedForThreeStarsAndReusedOnce) {
  Halvex::HXManager::instance->adsManager->SetAdSeconds(0.05f);  // real seconds per placeholder
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Bonus Menu Panel"}}));
  json s = State();
  EXPECT_FALSE(Shown(s, "Play Button")) << "the level is launched from the menu";

  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Big Box Bonus"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Bonus Play Button"}, {"maxFrames", 3000}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Bonus Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"hidden", "Bonus Menu Panel"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnTapToPlay"}, {"maxFrames", 3000}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnLevelStartedID"}, {"maxFrames", 1200}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
  s = State();
  ASSERT_EQ(s["level"]["containers"].size(), 1u);
  EXPECT_EQ(s["level"]["containers"][0]["name"], "Big Container 7x9");
  const std::string file = s["level"]["file"];

  app::control::LevelBot bot(*session);
  ASSERT_TRUE(bot.PlaySection(BigContainerPlan(file, 0))) << bot.Error();
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnSectionObjectiveFinish"}, {"since", "start"}}));
  s = State();
  int stars = -1;
  for (const auto& e : s["events"])
    if (e["name"] == "OnSectionObjectiveFinish") stars = e["data"]["star"];
  EXPECT_EQ(stars, 3);

  // The next activation re-uses the choice: no menu, and the big container again.
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Next Button"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "PassNextSection"}, {"maxFrames", 3000}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
  s = State();
  EXPECT_FALSE(Shown(s, "Bonus Menu Panel"));
  ASSERT_EQ(s["level"]["section"], 2);
  ASSERT_EQ(s["level"]["containers"].size(), 1u);
  EXPECT_EQ(s["level"]["containers"][0]["name"], "Big Container 7x9");
}

}  // namespace
}  // namespace scenario_test
