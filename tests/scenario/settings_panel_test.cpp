// The settings panel in the real game: its switches follow and change the stored music and
// sound-effect settings, Escape closes it, and "reset progress" asks first and then starts the
// game over from the first level's start screen.
#include "engine/input/input.h"
#include "game/core/audio_source_controller.h"
#include "game/core/player_prefs.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

// Drives the running game through JSON commands and then checks both the stored preferences and
// the State() snapshot. One test covers the switches and Escape, the other the reset and its
// question. Commands go through Do, while Escape goes straight into the engine's input feed, so
// PressEscape must step the game itself for the key to be seen.
class SettingsPanelTest : public ScenarioFixture {
 protected:
  // The failure is recorded here with the session's error text, and the returned bool lets
  // ASSERT_TRUE in the caller end the test at that command.
  bool Do(const json& command) {
    bool ok = session->RunLine(command.dump(), ++line_, "settings");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  // Press and release each get their own step, so the key is down for one step and up in the next
  // instead of changing twice before the game looks.
  void PressEscape() {
    auto& feed = game->GetEngine().Get<engine::Input>()->Feed();
    feed.Key(engine::Key::Escape, true);
    ASSERT_TRUE(Do({{"cmd", "step"}}));
    feed.Key(engine::Key::Escape, false);
    ASSERT_TRUE(Do({{"cmd", "step"}}));
  }
  int line_ = 0;
};

TEST_F(SettingsPanelTest, SwitchesStoreTheirSettingsAndEscapeCloses) {
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Settings Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Settings Button"}}));
  ASSERT_TRUE(
      Do({{"cmd", "waitFor"}, {"shown", "HXManager/HXCanvas/Settings/Panel/Sound Effects"}}));
  bool version = false;
  const json opened = State();
  // rfind with position 0 can match only at the start of the text, which makes it a prefix test.
  for (const auto& l : opened["labels"])
    if (l["shown"] && l["text"].get<std::string>().rfind("coldcells ", 0) == 0) version = true;
  EXPECT_TRUE(version) << "the panel shows the game's version";

  ASSERT_TRUE(
      Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Sound Effects/Switch"}}));
  EXPECT_TRUE(Core::AudioSourceController::EffectsMuted());
  // The fallback of 1 differs from the expected 0, so a value that was never stored fails here.
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Sound", 1), 0);
  const int music = Core::PlayerPrefs::GetInt("Music", 0);
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Music/Switch"}}));
  // Comparing both sides as on or off works from either starting value: a stored 1 must become 0,
  // and a 0 must become nonzero.
  EXPECT_NE(Core::PlayerPrefs::GetInt("Music", 0) != 0, music != 0);

  PressEscape();
  ASSERT_TRUE(
      Do({{"cmd", "waitFor"}, {"hidden", "HXManager/HXCanvas/Settings"}, {"maxFrames", 2}}));
  // Opened again, the switches show what is stored.
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Settings Button"}}));
  const json again = State();
  for (const auto& t : again["toggles"])
    if (t["path"].get<std::string>().find("Sound Effects/Switch") != std::string::npos) {
      EXPECT_EQ(t["on"], false);
    }
  ASSERT_TRUE(
      Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Sound Effects/Switch"}}));
  EXPECT_FALSE(Core::AudioSourceController::EffectsMuted());
}

TEST_F(SettingsPanelTest, ResetProgressAsksFirstThenStartsFromTheFirstLevel) {
  // These three values differ from the 0, 1 and 1000 expected after the reset, so leftover
  // progress shows up.
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "LevelIndex"}, {"value", 3}}));
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "LevelNumber"}, {"value", 14}}));
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "Score"}, {"value", 4321}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "raise"}, {"event", "OnLevelStartedID"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 1}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Settings Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Reset Progress"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Confirm Reset"}, {"maxFrames", 1}}));
  // "Keep" and Escape both step back without touching anything.
  ASSERT_TRUE(
      Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Confirm Reset/Keep"}}));
  EXPECT_EQ(Core::PlayerPrefs::GetInt("LevelNumber", 1), 14);
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Reset Progress"}}));
  // With the question open, Escape must close only the question; the next two waits check that the
  // panel stays.
  PressEscape();
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"hidden", "Confirm Reset"}, {"maxFrames", 1}}));
  ASSERT_TRUE(
      Do({{"cmd", "waitFor"}, {"shown", "HXManager/HXCanvas/Settings/Panel"}, {"maxFrames", 1}}));
  // Wiped progress would read as the fallback 1000, not 4321.
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Score", 1000), 4321);

  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Reset Progress"}}));
  ASSERT_TRUE(
      Do({{"cmd", "tap"}, {"node", "HXManager/HXCanvas/Settings/Panel/Confirm Reset/Reset"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 1}}));
  json s = State();
  EXPECT_EQ(s["level"]["index"], 0);
  EXPECT_EQ(s["level"]["number"], 1);
  EXPECT_EQ(s["ui"]["totalScore"], 1000);
  // Passes when the key is absent or holds 0; the old 3 fails.
  EXPECT_FALSE(s["settings"].contains("LevelIndex") && s["settings"]["LevelIndex"] != 0);
  for (const auto& l : s["labels"])
    if (l["name"] == "Level Number") {
      // The match is exact, including the six leading spaces.
      EXPECT_EQ(l["text"], "      1");
    }
}

}  // namespace
}  // namespace scenario_test
