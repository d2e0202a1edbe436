// The game root: the first preparation, the garage interleave counter and the A/B switches.
#include "level_fixture.h"

namespace level_test {

namespace {

using Core::ActionIDHolder;
using Core::PlayerPrefs;
using Managers::GameManager;

using GameManagerTest = LevelFixture;

TEST_F(GameManagerTest, CreationStoresZeroUnderTheCounterOnlyWhenAbsent) {
  EXPECT_FALSE(PlayerPrefs::HasKey(GameManager::NEW_LEVEL_INDEX));
  GameManager& gm = engine.GetScene().CreateNode("GameManager").AddComponent<GameManager>();
  EXPECT_TRUE(PlayerPrefs::HasKey("NEW_LEVEL_INDEX"));
  EXPECT_EQ(gm.NewLevelIndex(), 0);
  // Written past the manager on purpose: the 5 read back below shows that NewLevelIndex goes to
  // the stored value each time, and that creating another manager does not reset it to 0.
  PlayerPrefs::SetInt("NEW_LEVEL_INDEX", 5);
  engine.GetScene().CreateNode("Another").AddComponent<GameManager>();
  EXPECT_EQ(gm.NewLevelIndex(), 5);
}

TEST_F(GameManagerTest, TheFirstFramePreparesALevelOnlyWithAPlayerController) {
  RecordBus({ActionIDHolder::PrepareLevelID()});
  engine.GetScene().CreateNode("GameManager").AddComponent<GameManager>();
  // More frames than needed, so a manager that raised the event on every frame would be counted
  // three times.
  engine.Frames(3);
  EXPECT_EQ(RaisedCount(ActionIDHolder::PrepareLevelID()), 1) << "once, on the first frame";

  engine.GetScene().Destroy(player->GetNode());
  engine.Frame();
  // Drops the event raised by the first manager, so the count below covers only the one created
  // without a player controller.
  raised.clear();
  engine.GetScene().CreateNode("GameManager 2").AddComponent<GameManager>();
  engine.Frame();
  EXPECT_EQ(RaisedCount(ActionIDHolder::PrepareLevelID()), 0);
}

TEST_F(GameManagerTest, SwitchesHaveTheirFixedAnswersAndNewLevelFollowsTheSample) {
  GameManager& gm = engine.GetScene().CreateNode("GameManager").AddComponent<GameManager>();
  EXPECT_FALSE(gm.AB_Sensitivity());
  EXPECT_FALSE(gm.AB_LevelOrder());
  EXPECT_FALSE(gm.AB_Camera());
  EXPECT_TRUE(gm.AB_Bonus());
  EXPECT_FALSE(gm.AB_BonusV2());
  EXPECT_FALSE(gm.AB_NewLevel());
  // Changes the sample after the manager exists and has already answered false once; an answer
  // kept from that first call would fail here.
  services->abTestingManager->SetSamples({"new_level"});
  EXPECT_TRUE(gm.AB_NewLevel());
  const int asked = services->abTestingManager->QuestionCount();
  gm.AB_NewLevel();
  EXPECT_EQ(services->abTestingManager->QuestionCount(), asked + 1) << "asked anew at each call";
}

TEST_F(GameManagerTest, TheGarageTakesTheTapsThatFindOneFourSevenFromTheSecondLevelOn) {
  GameManager& gm = engine.GetScene().CreateNode("GameManager").AddComponent<GameManager>();
  int launches = 0;
  // Returning true tells the manager that a garage level was launched. The counter shows that the
  // callback runs only for the taps the garage takes.
  auto garage = [&] {
    ++launches;
    return true;
  };
  // Not in the sample: the counter stays, the garage never comes.
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(gm.GarageTakesTap(3, garage));
  EXPECT_EQ(gm.NewLevelIndex(), 0);

  services->abTestingManager->SetSamples({"new_level"});
  // Level index 0: the counter advances, the garage never comes.
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(gm.GarageTakesTap(0, garage));
  // Three taps on level index 0 move the counter from 0 to 3 although one of them found it at 1,
  // so the level index blocks the garage but not the counting.
  EXPECT_EQ(gm.NewLevelIndex(), 3);
  gm.SetNewLevelIndex(0);
  std::vector<bool> took;
  for (int k = 0; k < 8; ++k) took.push_back(gm.GarageTakesTap(1, garage));
  // Each tap looks at the counter first and adds one afterwards. The eight taps find 0 to 7, so
  // the second, fifth and eighth are taken (1, 4 and 7), and the counter ends at 8.
  EXPECT_EQ(took, (std::vector<bool>{false, true, false, false, true, false, false, true}));
  EXPECT_EQ(launches, 3);
  EXPECT_EQ(PlayerPrefs::GetInt("NEW_LEVEL_INDEX"), 8);
}

TEST_F(GameManagerTest, TheCounterStopsAtItsLargestValue) {
  GameManager& gm = engine.GetScene().CreateNode("GameManager").AddComponent<GameManager>();
  services->abTestingManager->SetSamples({"new_level"});
  // One more would overflow the int, so a tap at this value has to leave the counter as it is.
  gm.SetNewLevelIndex(INT32_MAX);
  gm.GarageTakesTap(1, [] { return true; });
  EXPECT_EQ(gm.NewLevelIndex(), INT32_MAX);
}

TEST_F(GameManagerTest, WithoutAGarageLevelTheTapGoesToThePreparedLevelAndStillCounts) {
  GameManager& gm = engine.GetScene().CreateNode("GameManager").AddComponent<GameManager>();
  services->abTestingManager->SetSamples({"new_level"});
  // At 1 the first tap is the garage's turn, but the callback returns false and the tap is not
  // taken. The second tap finds 2 and is given an empty function. Both add one, which makes 3.
  gm.SetNewLevelIndex(1);
  EXPECT_FALSE(gm.GarageTakesTap(2, [] { return false; }));
  EXPECT_FALSE(gm.GarageTakesTap(2, {}));
  EXPECT_EQ(gm.NewLevelIndex(), 3);
}

}  // namespace
}  // namespace level_test
