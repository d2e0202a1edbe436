/*
 * Plays levels through the bus and the buttons and checks what the user interface shows, stores
 * and raises in answer. The money tests follow three numbers that change at different moments: the
 * level's score, which moves when a cost has counted down or a reward is granted; the player's
 * score, which follows when the reward reaches the total; and the stored score, which is written
 * at completion. The waits are set around the animation times, so a changed duration shifts what
 * they see. The last test builds no user interface and checks only the summary line of the start
 * screen.
 */
#include <glm/gtc/epsilon.hpp>

#include "tests/game/presentation/presentation_fixture.h"

namespace presentation_test {
namespace {

using Core::ActionIDHolder;

class UIManagerTest : public PresentationFixture {};

// ---- panels ----

TEST_F(UIManagerTest, PanelsFollowTheLevelEventsOnePanelAtATime) {
  BuildUI();
  struct Case {
    const char* name;
    int id;
    const char* panels;  // tap-to-play, game, section complete, level complete, failed
  };
  // The cases form one sequence, each starting from the panels the last one left. The second
  // preparation therefore also shows that the failure panel is hidden again.
  const Case cases[] = {
      {"prepare", ActionIDHolder::PrepareLevelID(), "10000"},
      {"tap", ActionIDHolder::OnTapToPlay(), "00000"},
      {"started", ActionIDHolder::OnLevelStartedID(), "01000"},
      {"section finished", ActionIDHolder::OnSectionObjectiveFinish(), "00100"},
      {"next section", ActionIDHolder::PassNextSection(), "01000"},
      {"completed", ActionIDHolder::OnLevelCompleted(), "00010"},
      {"failed", ActionIDHolder::OnLevelFailedID(), "00001"},
      {"prepared again", ActionIDHolder::PrepareLevelID(), "10000"},
  };
  for (const Case& c : cases) {
    // The tap carries a level record; the other events here are raised without one. After the tap
    // no panel is shown until the level starts.
    if (c.id == ActionIDHolder::OnTapToPlay()) {
      TapWithItems(0);
    } else {
      Raise(c.id);
    }
    EXPECT_EQ(PanelStates(), c.panels) << c.name;
  }
}

TEST_F(UIManagerTest, CompletionAndFailurePanelsScaleInAndAnInterruptedOneEndsFullSize) {
  BuildUI();
  Raise(ActionIDHolder::OnLevelCompleted());
  EXPECT_TRUE(Near(panels[3]->LocalScale(), glm::vec3(0.f)));
  // A third of the 0.3 s transition, so the scale has to lie strictly between 0 and 1.
  Seconds(0.1f);
  float partway = panels[3]->LocalScale().x;
  EXPECT_GT(partway, 0.f);
  EXPECT_LT(partway, 1.f);
  Raise(ActionIDHolder::OnLevelFailedID());  // kills the first transition without completing it
  // The killed transition left the panel partly grown, so the manager has to put its scale back.
  // Otherwise the panel would carry the wrong size to its next showing.
  EXPECT_TRUE(Near(panels[3]->LocalScale(), glm::vec3(1.f)));
  EXPECT_FALSE(panels[3]->ActiveSelf());
  EXPECT_TRUE(Near(panels[4]->LocalScale(), glm::vec3(0.f)));
  // Both panels animate under one id. A count of 1 shows that the old transition is gone and was
  // not left running beside the new one.
  EXPECT_EQ(engine::TweenManager::Current().CountWithId(Managers::UIManager::PANEL_TWEEN), 1);
  Seconds(0.4f);
  EXPECT_TRUE(Near(panels[4]->LocalScale(), glm::vec3(1.f)));
  EXPECT_FALSE(engine::TweenManager::Current().IsTweening(Managers::UIManager::PANEL_TWEEN));
}

// ---- first run, stored total, music ----

TEST_F(UIManagerTest, FirstRunShowsOneThousandWithTheMusicToggleOnAndMuted) {
  BuildUI();
  // The fallback is -1, so reading 0 means the start has written the muted setting. The score is
  // different: it has no key until the first preparation reads it.
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Music", -1), 0);
  EXPECT_TRUE(musicToggle->IsOn());
  EXPECT_FALSE(Core::PlayerPrefs::HasKey("Score"));
  Prepare();
  EXPECT_EQ(totalScore->text, "1000");
  EXPECT_EQ(StoredScore(), 1000);  // the first read stores the default
  EXPECT_EQ(earnedScore->text, "Earned: $0");
  EXPECT_EQ(ui->currentPlayerScore, 1000);
  EXPECT_EQ(ui->currentLevelScore, 0);
}

TEST_F(UIManagerTest, StoredMusicOnStartsWithTheToggleOff) {
  Core::PlayerPrefs::SetInt("Music", 1);
  // Stored before the build, because the toggle takes its state from the preference when the
  // manager starts.
  BuildUI();
  EXPECT_FALSE(musicToggle->IsOn());
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Music", -1), 1);
}

TEST_F(UIManagerTest, MusicToggleWritesMusicFromItsState) {
  BuildUI();
  musicToggle->SetIsOn(false);
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Music", -1), 1);
  musicToggle->SetIsOn(true);
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Music", -1), 0);
  // The handler reads the toggle, not its argument.
  ui->ToggleMusic(false);
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Music", -1), 0);
}

// ---- cost at the tap ----

TEST_F(UIManagerTest, TwelveItemsChargeSixtyCountedDownOverTwoSeconds) {
  Core::PlayerPrefs::SetInt("Score", 500);
  BuildUI();
  Prepare();
  TapWithItems(12);
  // The cost label starts at no size on top of the total, then grows and moves to the pivot while
  // the number runs down.
  EXPECT_TRUE(Near(expanseScore->GetNode().LocalScale(), glm::vec3(0.f)));
  EXPECT_TRUE(Near(expanseScore->GetNode().Position(), totalScore->GetNode().Position()));
  engine.Frame();  // the colour tween starts: the cost label appears
  EXPECT_TRUE(expanseScore->GetNode().ActiveSelf());
  EXPECT_EQ(expanseScore->text, "-60");
  Seconds(1.f);
  int midway = std::stoi(totalScore->text);
  EXPECT_LT(midway, 500);
  EXPECT_GT(midway, 440);
  EXPECT_EQ(ui->currentLevelScore, 0);  // set only when the count ends
  Seconds(1.1f);
  EXPECT_EQ(totalScore->text, "440");
  EXPECT_EQ(ui->currentLevelScore, 440);
  EXPECT_EQ(ui->currentPlayerScore, 500);  // the count does not touch it
  EXPECT_TRUE(Near(expanseScore->GetNode().Position(), scoreCenterPivot->Position()));
  Seconds(1.f);  // punch (0.3 s), then shrink away (1 s) while the total turns white again
  EXPECT_FALSE(expanseScore->GetNode().ActiveSelf());
  EXPECT_EQ(totalScore->color, engine::Color::White());
  EXPECT_EQ(StoredScore(), 500);  // nothing is stored before completion
}

TEST_F(UIManagerTest, CostAboveTheTotalShowsANegativeTotal) {
  Core::PlayerPrefs::SetInt("Score", 20);
  BuildUI();
  Prepare();
  // 10 items cost 50, and 20 - 50 is -30. The total is not held at 0 and the tap is not refused.
  TapWithItems(10);
  Seconds(3.f);
  EXPECT_EQ(totalScore->text, "-30");
  EXPECT_EQ(ui->currentLevelScore, -30);
}

TEST_F(UIManagerTest, StoredExtremeScoresSaturateInsteadOfWrapping) {
  Core::PlayerPrefs::SetInt("Score", INT32_MIN);
  BuildUI();
  Prepare();
  // Taking 50 from the smallest int has to stay at the smallest int; wrapping would turn the debt
  // into a huge fortune.
  TapWithItems(10);
  Seconds(3.f);
  EXPECT_EQ(ui->currentLevelScore, INT32_MIN);
  EXPECT_EQ(totalScore->text, std::to_string(INT32_MIN));

  // Changing the stored score and preparing again is enough to start over, because each
  // preparation reads it anew.
  Core::PlayerPrefs::SetInt("Score", INT32_MAX);
  Prepare();
  // A tap without items still sets the level's score, here to the largest int, so the reward of 50
  // has something to overflow.
  TapWithItems(0);
  Seconds(3.f);
  FinishSection(2, 50);
  Seconds(3.f);
  EXPECT_EQ(ui->currentLevelScore, INT32_MAX);
}

// ---- rewards ----

TEST_F(UIManagerTest, RewardAnimationFollowsItsTimeline) {
  BuildUI();
  Prepare();
  TapWithItems(4);  // 1000 - 20
  Seconds(3.f);
  ASSERT_EQ(ui->currentLevelScore, 980);

  FinishSection(2, 50);
  EXPECT_EQ(PanelStates(), "00100");
  EXPECT_EQ(earnedScore->text, "50");
  EXPECT_TRUE(earnedScore->GetNode().ActiveSelf());
  // The level's score takes the reward at once, 980 + 50, while the total label and the player's
  // score wait for the animation.
  EXPECT_EQ(ui->currentLevelScore, 1030);
  EXPECT_TRUE(stars[0]->ActiveSelf());
  EXPECT_TRUE(stars[1]->ActiveSelf());
  EXPECT_FALSE(stars[2]->ActiveSelf());

  // Times count from the finish of the section: 1 s of delay, the label's growth, its flight to
  // the total, which ends by 2.75 s, and the change of the total by 3.05 s. Each check falls
  // between two of these steps.
  Seconds(0.95f);  // waiting out the 1 s delay
  EXPECT_TRUE(Near(earnedScore->GetNode().LocalScale(), glm::vec3(0.f)));
  Seconds(1.1f);  // popped up (2.05 s): now flying to the total
  EXPECT_FALSE(Near(earnedScore->GetNode().Position(), scoreCenterPivot->Position()));
  EXPECT_EQ(totalScore->text, "980");
  Seconds(0.7f);  // 2.75 s: landed
  EXPECT_FALSE(earnedScore->GetNode().ActiveSelf());
  EXPECT_EQ(totalScore->text, "980");
  EXPECT_EQ(ui->currentPlayerScore, 1000);  // the cost count only wrote the label
  Seconds(0.3f);                            // 3.05 s: the total changes and its coin punches
  EXPECT_EQ(totalScore->text, "1030");
  EXPECT_EQ(ui->currentPlayerScore, 1030);
  Seconds(1.f);
  EXPECT_EQ(totalScore->color, engine::Color::White());
  EXPECT_TRUE(Near(totalScoreIcon->GetNode().LocalScale(), glm::vec3(1.f)));
  // The whole chain runs under one id, so nothing of the reward may be left once the colours and
  // the coin are back to normal.
  EXPECT_FALSE(engine::TweenManager::Current().IsTweening(ui->RewardTweenId()));
}

// The sums are 1000 + 40 = 1040, shown as soon as the second reward arrives, and 1040 + 25 = 1065
// at the end. If the first chain were only stopped, its 40 would be missing from the label.
TEST_F(UIManagerTest, SecondRewardCutsTheFirstShortAndEndsWithBoth) {
  BuildUI();
  Prepare();
  TapWithItems(0);
  Seconds(3.f);
  FinishSection(3, 40);
  Seconds(1.5f);  // the first label is popping up
  FinishSection(1, 25);
  // The first animation is over at once: its total is shown and its label gone back.
  EXPECT_EQ(totalScore->text, "1040");
  EXPECT_TRUE(earnedScore->GetNode().ActiveSelf());  // the second label, from the start
  EXPECT_EQ(earnedScore->text, "25");
  EXPECT_TRUE(Near(earnedScore->GetNode().Position(), scoreCenterPivot->Position()));
  EXPECT_TRUE(Near(earnedScore->GetNode().LocalScale(), glm::vec3(0.f)));
  // 2 s into the second chain, its label is still on show. A hiding step left over from the first
  // chain would have removed it by now.
  Seconds(2.f);
  EXPECT_TRUE(earnedScore->GetNode().ActiveSelf());  // the cut-short chain did not hide it
  Seconds(1.2f);
  EXPECT_EQ(totalScore->text, "1065");
  EXPECT_EQ(ui->currentPlayerScore, 1065);
  EXPECT_TRUE(stars[0]->ActiveSelf());
  EXPECT_FALSE(stars[1]->ActiveSelf());
}

TEST_F(UIManagerTest, RecordlessSectionFinishShowsThePanelAndGrantsNothing) {
  BuildUI();
  Prepare();
  // Called directly, with no stars or money to hand over, so only the panel changes.
  ui->PassLevel();
  EXPECT_EQ(PanelStates(), "00100");
  EXPECT_EQ(ui->currentLevelScore, 0);
  EXPECT_FALSE(earnedScore->GetNode().ActiveSelf());
  EXPECT_FALSE(engine::TweenManager::Current().IsTweening(ui->RewardTweenId()));
}

// A level with 2 items and a reward of 100 comes to 1000 - 10 + 100 = 1090. The first round is
// dropped, so the second starts from 1000 again and not from 1090.
TEST_F(UIManagerTest, ScoreIsStoredOnlyOnCompletion) {
  BuildUI();
  Prepare();
  TapWithItems(2);
  Seconds(3.f);
  FinishSection(3, 100);
  Seconds(4.f);
  EXPECT_EQ(StoredScore(), 1000);
  // Abandoned: the next preparation shows the stored total again.
  Prepare();
  EXPECT_EQ(totalScore->text, "1000");
  EXPECT_EQ(ui->currentLevelScore, 0);
  // Played through and completed: the shown total is stored.
  TapWithItems(2);
  Seconds(3.f);
  FinishSection(3, 100);
  Seconds(4.f);
  Raise(ActionIDHolder::OnLevelCompleted());
  EXPECT_EQ(StoredScore(), 1090);
  Prepare();
  EXPECT_EQ(totalScore->text, "1090");
}

TEST_F(UIManagerTest, FailedLevelStoresNothing) {
  BuildUI();
  Prepare();
  TapWithItems(2);
  Seconds(3.f);
  // The level's score is 990 by now, yet the stored total keeps its 1000.
  Raise(ActionIDHolder::OnLevelFailedID());
  EXPECT_EQ(StoredScore(), 1000);
}

// ---- multiplier ----

TEST_F(UIManagerTest, MultiplierCaptionStartsAtX2AndAWatchedAdvertisementDoublesRewards) {
  // The services are configured before the user interface is built, so the button meets the
  // simulated advertisement from the start.
  Halvex::ServiceOptions options;
  options.ads = Halvex::AdsMode::Simulated;
  options.simulatedAdSeconds = 0.1f;
  services->Configure(options);
  BuildUI();
  EXPECT_TRUE(multiplierButton->GetNode().ActiveSelf());
  EXPECT_EQ(moneyText->text, "X2");
  multiplierButton->onClick.Invoke();
  Seconds(0.5f);
  // The caption offers the next step and so reads one above the multiplier in force: X2 at 1, X3
  // at 2.
  EXPECT_EQ(ui->moneyMultiplier, 2);
  EXPECT_EQ(moneyText->text, "X3");
  Prepare();
  FinishSection(3, 30);
  // The reward of 30 counts double. There was no tap, so the level's score started from 0.
  EXPECT_EQ(ui->currentLevelScore, 60);
}

TEST_F(UIManagerTest, UnavailableRewardedAdvertisementLeavesTheMultiplier) {
  BuildUI();  // the default service layer answers false at once
  multiplierButton->onClick.Invoke();
  engine.Frame();
  // The refusal comes back through the same click, and it must leave both the multiplier and the
  // offer as they were.
  EXPECT_EQ(ui->moneyMultiplier, 1);
  EXPECT_EQ(moneyText->text, "X2");
}

TEST_F(UIManagerTest, MultiplierButtonPulses) {
  BuildUI();
  Seconds(0.5f);
  float s = multiplierButton->GetNode().LocalScale().x;
  // Only the range is checked, above 1 and below 1.1, so the pulse may change its curve but not
  // its limits.
  EXPECT_GT(s, 1.f);
  EXPECT_LT(s, 1.1f);
}

// ---- labels, progress, buttons ----

TEST_F(UIManagerTest, TheStartScreenShowsTheStoredLevelNumber) {
  Core::PlayerPrefs::SetInt("LevelNumber", 5);
  AddLevelManager();
  BuildUI();
  // The labels are overwritten after the build, so a 5 can only come from the preparation event.
  for (auto* t : levelTexts) t->text = "      1";  // as authored
  Raise(ActionIDHolder::PrepareLevelID());
  for (auto* t : levelTexts) EXPECT_EQ(t->text, "      5");
}

TEST_F(UIManagerTest, LevelLabelsReadSixSpacesAndTheNumberOnStartAndOnEveryPass) {
  Core::PlayerPrefs::SetInt("LevelNumber", 7);
  AddLevelManager();
  BuildUI();
  Raise(ActionIDHolder::OnLevelStartedID());
  for (auto* t : levelTexts) EXPECT_EQ(t->text, "      7");
  // The stored number changes between the two events, so an 8 shows that the pass reads it again
  // and does not reuse the one from the start.
  Core::PlayerPrefs::SetInt("LevelNumber", 8);
  Raise(ActionIDHolder::PassNextSection());
  for (auto* t : levelTexts) EXPECT_EQ(t->text, "      8");
}

TEST_F(UIManagerTest, ProgressAdvancesAtLevelStartAndEveryPass) {
  BuildUI();
  Raise(ActionIDHolder::OnLevelStartedID());
  EXPECT_TRUE(stageMarks[0]->ActiveSelf());
  Raise(ActionIDHolder::PassNextSection());
  EXPECT_FALSE(stageMarks[0]->ActiveSelf());
  EXPECT_TRUE(stageMarks[1]->ActiveSelf());
  // The index names the stage to apply next, so it reads 2 after two stages.
  EXPECT_EQ(progress->CurrentStageIndex(), 2);
}

TEST_F(UIManagerTest, ButtonsRaiseTheGameEventsAndOpenSettings) {
  BuildUI();
  std::vector<int> raised;
  for (int id : {ActionIDHolder::OnTapToPlay(), ActionIDHolder::PassNextSection()})
    bus->AddAction(
        id, Core::ActionDelegateWithData(this, static_cast<uintptr_t>(id),
                                         [&raised, id](const Core::ActionData::BaseActionData* d) {
                                           raised.push_back(id);
                                           // The play button has to send a level record with the
                                           // tap, since the cost is worked out from it.
                                           if (id == ActionIDHolder::OnTapToPlay()) {
                                             EXPECT_NE(d, nullptr);
                                           }
                                         }));
  playButton->onClick.Invoke();  // no interstitial due: the tap goes on at once
  nextButton->onClick.Invoke();
  settingsButton->onClick.Invoke();
  // The order counts too: the play button's event comes first, and the settings button raises
  // neither of the two.
  EXPECT_EQ(raised,
            (std::vector<int>{ActionIDHolder::OnTapToPlay(), ActionIDHolder::PassNextSection()}));
  EXPECT_EQ(services->settingManager->ShowCount(), 1);
  // The play and next buttons each ask for one interstitial, even when none is shown; the settings
  // button asks for none.
  EXPECT_EQ(services->adsManager->GetStats().interstitialRequests, 2);
}

TEST_F(UIManagerTest, PlayWaitsForTheInterstitialToClose) {
  Halvex::ServiceOptions options;
  options.ads = Halvex::AdsMode::Simulated;
  options.simulatedAdSeconds = 0.2f;
  services->Configure(options);
  BuildUI();
  Prepare();
  playButton->onClick.Invoke();
  // The tap is held back while the advertisement is open, so the start panel stays until its 0.2 s
  // are over.
  EXPECT_EQ(PanelStates(), "10000");
  Seconds(0.5f);
  EXPECT_EQ(PanelStates(), "00000");
}

TEST_F(UIManagerTest, NewLevelSampleCountsEveryTapAndStillPlaysWithoutAGarage) {
  Halvex::ServiceOptions options;
  options.samples = {"new_level"};
  services->Configure(options);
  Core::PlayerPrefs::SetInt("LevelIndex", 1);
  AddGameManager();
  AddLevelManager();
  BuildUI();
  int taps = 0;
  bus->AddAction(ActionIDHolder::OnTapToPlay(),
                 Core::ActionDelegateWithData(
                     this, 1, [&taps](const Core::ActionData::BaseActionData*) { ++taps; }));
  // No level is ever started between the taps, so the counter follows the taps alone: five taps, a
  // count of five and five events.
  for (int i = 0; i < 5; ++i) ui->TapToPlay();
  EXPECT_EQ(Core::PlayerPrefs::GetInt("NEW_LEVEL_INDEX", -1), 5);
  EXPECT_EQ(taps, 5);
}

TEST_F(UIManagerTest, OutsideTheSampleTapsLeaveTheCounter) {
  AddGameManager();
  BuildUI();
  ui->TapToPlay();
  ui->TapToPlay();
  // The answer is 0 and not the fallback of -1, so the counter has been stored, but the two taps
  // have not raised it.
  EXPECT_EQ(Core::PlayerPrefs::GetInt("NEW_LEVEL_INDEX", -1), 0);
}

TEST_F(UIManagerTest, LevelLabelsWithoutALevelManagerReadOne) {
  BuildUI();
  // With no level manager to ask, the labels fall back to level 1 and keep their six spaces.
  Raise(ActionIDHolder::OnLevelStartedID());
  EXPECT_EQ(levelTexts[0]->text, "      1");
}

TEST_F(UIManagerTest, DestroyedManagerLeavesNoListenersBehind) {
  BuildUI();
  size_t before = bus->ListenerCount(ActionIDHolder::PrepareLevelID());
  engine.GetScene().Destroy(ui->GetNode());
  // The node goes away during the frame, so the listeners are counted only after it. Exactly one
  // listener of this event belonged to the manager.
  engine.Frame();
  EXPECT_EQ(bus->ListenerCount(ActionIDHolder::PrepareLevelID()), before - 1);
  Prepare();  // nothing to call
  // The button lives on the canvas and outlasts the manager, so its click must no longer lead to
  // the destroyed object.
  playButton->onClick.Invoke();
}

TEST_F(UIManagerTest, MissingLabelsStillMoveTheMoney) {
  // The references are taken away before the manager wakes, so it never sees these labels.
  BuildUI([](Managers::UIManager& m) {
    m.totalScore.Reset();
    m.earnedScore.Reset();
    m.expanseScore.Reset();
  });
  Prepare();
  TapWithItems(2);
  // No time passes in this test. With no label to animate, the amounts have to arrive at once:
  // 1000 - 10 = 990, then 990 + 10 = 1000.
  EXPECT_EQ(ui->currentLevelScore, 990);
  FinishSection(3, 10);
  EXPECT_EQ(ui->currentPlayerScore, 1000);
  Raise(ActionIDHolder::OnLevelCompleted());
  EXPECT_EQ(StoredScore(), 1000);
}

}  // namespace
}  // namespace presentation_test

namespace presentation_test {
namespace {

using LevelSummaryTest = PresentationFixture;

// The start screen's line sums the sections of the level that ended, and only of that one.
TEST_F(LevelSummaryTest, TheStartScreenSumsTheLastLevelsSections) {
  // The summary line needs only the bus, so BuildUI is not called and the label is wired by hand.
  engine::Node& node = engine.GetScene().CreateNode("Last Level");
  node.AddComponent<engine::UIRect>();
  auto& text = node.AddComponent<engine::Text>();
  auto& summary = node.AddComponent<MonoObjects::LevelSummary>();
  summary.label = engine::Ref<engine::Text>(&text);
  Prepare();
  EXPECT_EQ(text.text, "");  // no level has ended yet
  FinishSection(3, 60);
  FinishSection(2, 40);
  FinishSection(3, 80);
  FinishSection(3, 60);
  Raise(Core::ActionIDHolder::OnLevelCompleted());
  Prepare();
  // Stars are 3 + 2 + 3 + 3 = 11 out of 3 for each of the four sections, and the money is 60 + 40
  // + 80 + 60 = 240.
  EXPECT_EQ(text.text, "Last level: 11/12 stars, +240");
  FinishSection(1, 10);  // a level left unfinished shows nothing of itself
  Prepare();
  // The section of the unfinished level replaces the old sums without being shown itself, so the
  // line is empty and does not repeat the 11/12 from before.
  EXPECT_EQ(text.text, "");
}

}  // namespace
}  // namespace presentation_test
