/*
 * Checks the service manager's advertisements, sample lookup, settings panel and play reports by
 * driving it inside a live engine. Tests on the fixture build an HXManager in the engine's scene,
 * call its sub-managers, step frames and then compare callbacks, panels and counters. Time is
 * measured in frames at 60 a second, so the order of request, step and check gives the frame
 * numbers their meaning. HXManager::instance and the time scale are static state, not members of
 * the fixture.
 */
#include "game/services/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "game/services/service_panels.h"

namespace {

using Halvex::AdsMode;
using Halvex::HXManager;
using Halvex::ServiceOptions;

// The simulated panel is expected to stay up for 179 frames and to close on the 180th, so its
// duration and this constant have to change together.
constexpr int FRAMES_PER_AD = 180;  // 3 real seconds at the deterministic 60 fps

// GoogleTest builds a new fixture object for each test, so the engine and its scene start fresh
// every time.
class ServicesTest : public ::testing::Test {
 protected:
  // The time scale is static and would outlive this engine. Without the reset, a test that froze
  // time would leave the next one frozen too.
  ~ServicesTest() override { engine::Time::SetTimeScale(1.f); }
  // The returned reference is good only as long as the manager's node lives in the scene.
  HXManager& Make(AdsMode mode, std::vector<std::string> samples = {}) {
    ServiceOptions o;
    o.ads = mode;
    o.samples = std::move(samples);
    return HXManager::Create(engine.GetScene(), o);
  }
  engine::Engine engine;
};

TEST_F(ServicesTest, TheManagerIsReachableWhileItExists) {
  HXManager& m = Make(AdsMode::None);
  EXPECT_EQ(HXManager::instance, &m);
  engine.GetScene().Destroy(m.GetNode());
  // A frame is stepped before the check, so the test relies on the pointer being cleared by the
  // end of that frame, not inside Destroy.
  engine.Frame();
  EXPECT_EQ(HXManager::instance, nullptr);
}

TEST_F(ServicesTest, ASecondManagerDoesNotReplaceTheFirst) {
  HXManager& first = Make(AdsMode::None);
  // The other mode makes this a different setup, but the pointer must still hold the first
  // manager's address.
  Make(AdsMode::Simulated);
  EXPECT_EQ(HXManager::instance, &first);
}

TEST_F(ServicesTest, WithoutAdvertisementsInterstitialsContinueAtOnceExactlyOnce) {
  HXManager& m = Make(AdsMode::None);
  int calls = 0;
  m.adsManager->ShowInterstitial([&] { ++calls; }, -1.f, false);
  EXPECT_EQ(calls, 1);  // inside the call: the flow is never blocked
  // 360 frames, two advertisement lengths, leave room for a late second call to show itself.
  engine.Frames(FRAMES_PER_AD * 2);
  EXPECT_EQ(calls, 1);
  m.adsManager->ShowInterstitial(nullptr);  // a continuation may be empty
  // Requests are counted even when nothing can be shown: two requests, zero shown.
  EXPECT_EQ(m.adsManager->GetStats().interstitialRequests, 2);
  EXPECT_EQ(m.adsManager->GetStats().interstitialsShown, 0);
  EXPECT_EQ(m.Panels().AdvertisementPanel(), nullptr);  // nothing was ever built
}

TEST_F(ServicesTest, WithoutAdvertisementsRewardsAreRefusedAtOnceExactlyOnce) {
  HXManager& m = Make(AdsMode::None);
  std::vector<bool> answers;
  m.adsManager->ShowRewarded([&](bool granted) { answers.push_back(granted); });
  // Comparing the whole vector checks value and count together: a second answer would give {false,
  // false} and fail.
  EXPECT_EQ(answers, std::vector<bool>{false});
  engine.Frames(FRAMES_PER_AD * 2);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(m.adsManager->GetStats().rewardsGranted, 0);
}

// Pressing something that offers a video must not look like nothing happened.
TEST_F(ServicesTest, ARefusedRewardSaysNoVideoIsAvailableForAMomentAndTakesNoTaps) {
  constexpr int NOTICE_FRAMES = 120;  // 2 real seconds
  HXManager& m = Make(AdsMode::None);
  Halvex::ServicePanels& panels = m.Panels();
  m.adsManager->ShowInterstitial([] {});
  EXPECT_FALSE(panels.NoticeShown());  // an interstitial that is not due says nothing

  engine::Time::SetTimeScale(0.f);  // real time: the notice also goes while the game is frozen
  m.adsManager->ShowRewarded([](bool) {});
  ASSERT_TRUE(panels.NoticeShown());
  engine::Node* notice = panels.NoticePanel();
  EXPECT_EQ(notice->GetComponentInChildren<engine::Text>(true)->text, "No video available");
  // The notice must not catch presses, so the buttons beneath it stay usable while it is up.
  EXPECT_FALSE(notice->GetComponent<engine::Image>()->raycastTarget);
  EXPECT_FALSE(panels.AdvertisementShown());

  engine.Frames(NOTICE_FRAMES / 2);
  m.adsManager->ShowRewarded([](bool) {});  // a second press restarts its time
  // 60 + 118 = 178 frames after the first press, well past 120, but only 118 after the second. The
  // notice can still be up only if the second press restarted its time.
  engine.Frames(NOTICE_FRAMES - 2);
  EXPECT_TRUE(panels.NoticeShown());
  // 118 + 3 = 121 frames after the second press, just past the notice's 120.
  engine.Frames(3);
  EXPECT_FALSE(panels.NoticeShown());
}

TEST_F(ServicesTest, AGrantedRewardShowsNoNotice) {
  HXManager& m = Make(AdsMode::Simulated);
  m.adsManager->ShowRewarded([](bool) {});
  engine.Frames(FRAMES_PER_AD * 2);
  EXPECT_FALSE(m.Panels().NoticeShown());
}

// One row of the table: the samples the manager is created with, the name asked for and the answer
// wanted.
struct SampleCase {
  std::vector<std::string> samples;
  const char* question;
  bool expected;
};
// ServicesTest brings the engine and Make, while WithParamInterface brings GetParam with the
// current row.
class SampleTest : public ServicesTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleTest, OnlyTheNamedSamplesAnswerTrue) {
  HXManager& m = Make(AdsMode::None, GetParam().samples);
  EXPECT_EQ(m.abTestingManager->IsPlayerSample(GetParam().question), GetParam().expected);
  EXPECT_EQ(m.abTestingManager->IsPlayerSample(GetParam().question),
            GetParam().expected);  // stable
}
// The rows cover an empty list, a match, a miss, a match that is not first in the list, a
// difference in case only, and an empty question.
INSTANTIATE_TEST_SUITE_P(Cases, SampleTest,
                         ::testing::Values(SampleCase{{}, "new_level", false},
                                           SampleCase{{"new_level"}, "new_level", true},
                                           SampleCase{{"new_level"}, "bonus_menu", false},
                                           SampleCase{{"a", "new_level"}, "new_level", true},
                                           SampleCase{{"new_level"}, "New_Level", false},
                                           SampleCase{{"new_level"}, "", false}));

TEST_F(ServicesTest, ASimulatedInterstitialShowsAPanelAndContinuesOnceAfterItClosed) {
  HXManager& m = Make(AdsMode::Simulated);
  int calls = 0;
  // Starts as true so that the final check passes only if the continuation ran and found the panel
  // already down.
  bool panelUpAtContinuation = true;
  Halvex::ServicePanels& panels = m.Panels();
  m.adsManager->ShowInterstitial([&] {
    ++calls;
    panelUpAtContinuation = panels.AdvertisementShown();
  });
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(panels.AdvertisementShown());
  engine::Node* ad = panels.AdvertisementPanel();
  ASSERT_NE(ad, nullptr);
  EXPECT_NE(ad->GetComponent<engine::Image>(), nullptr);
  auto* label = ad->FindChild("Label")->GetComponent<engine::Text>();
  EXPECT_EQ(label->text, "Advertisement");
  auto* canvas = panels.Canvas()->GetComponent<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->sortOrder, Halvex::ServicePanels::SORT_ORDER);

  // Stops one frame short, at 179, to pin the closing to an exact frame.
  engine.Frames(FRAMES_PER_AD - 1);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(panels.AdvertisementShown());
  engine.Frame();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(panelUpAtContinuation);
  engine.Frames(FRAMES_PER_AD * 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m.adsManager->GetStats().interstitialsShown, 1);
}

TEST_F(ServicesTest, ASimulatedRewardIsGrantedExactlyOncePerRequest) {
  HXManager& m = Make(AdsMode::Simulated);
  std::vector<bool> answers;
  m.adsManager->ShowRewarded([&](bool granted) { answers.push_back(granted); });
  // The answer must wait for the panel to finish, unlike the refusal without advertisements, which
  // comes inside the call.
  EXPECT_TRUE(answers.empty());
  engine.Frames(FRAMES_PER_AD * 3);
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(m.adsManager->GetStats().rewardsGranted, 1);
}

TEST_F(ServicesTest, TheSimulatedPanelCountsRealTimeSoItClosesAtTimeScaleZero) {
  HXManager& m = Make(AdsMode::Simulated);
  engine::Time::SetTimeScale(0.f);
  int calls = 0;
  m.adsManager->ShowInterstitial([&] { ++calls; });
  // The same 180 frames as at normal speed. A panel counting scaled time would still be open here.
  engine.Frames(FRAMES_PER_AD);
  EXPECT_EQ(calls, 1);
}

TEST_F(ServicesTest, RequestsWhileOneIsShowingAreShownInTurnAndNoneIsLost) {
  HXManager& m = Make(AdsMode::Simulated);
  std::vector<std::string> order;
  m.adsManager->ShowInterstitial([&] { order.push_back("first"); });
  engine.Frames(10);
  m.adsManager->ShowRewarded([&](bool g) { order.push_back(g ? "reward:true" : "reward:false"); });
  m.adsManager->ShowInterstitial([&] { order.push_back("third"); });
  // The count includes the one on screen: one showing plus two waiting makes 3.
  EXPECT_EQ(m.adsManager->PendingCount(), 3u);
  // 10 + 170 = 180 frames, so the first closes exactly here. The other two then end at frames 360
  // and 540, because each one's time starts when it takes the screen.
  engine.Frames(FRAMES_PER_AD - 10);
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  EXPECT_TRUE(m.adsManager->IsShowing());  // the second took the screen at once
  engine.Frames(FRAMES_PER_AD);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "reward:true"}));
  engine.Frames(FRAMES_PER_AD);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "reward:true", "third"}));
  EXPECT_FALSE(m.adsManager->IsShowing());
  EXPECT_FALSE(m.Panels().AdvertisementShown());
  engine.Frames(FRAMES_PER_AD);
  EXPECT_EQ(order.size(), 3u);
}

TEST_F(ServicesTest, AContinuationMayAskForTheNextAdvertisement) {
  HXManager& m = Make(AdsMode::Simulated);
  std::vector<std::string> order;
  m.adsManager->ShowRewarded([&](bool) {
    order.push_back("reward");
    // Asked for from inside the reward's own answer, so the manager has to accept a new request
    // while it is still finishing the old one.
    m.adsManager->ShowInterstitial([&] { order.push_back("after"); });
  });
  engine.Frames(FRAMES_PER_AD);
  EXPECT_EQ(order, std::vector<std::string>{"reward"});
  // The follow-up panel is up in the same frame that closed the first, so the next 180 frames are
  // enough to finish it.
  EXPECT_TRUE(m.Panels().AdvertisementShown());
  engine.Frames(FRAMES_PER_AD);
  EXPECT_EQ(order, (std::vector<std::string>{"reward", "after"}));
}

TEST_F(ServicesTest, AFailingContinuationRunsOnceAndTheQueueGoesOn) {
  HXManager& m = Make(AdsMode::Simulated);
  int calls = 0, next = 0;
  m.adsManager->ShowInterstitial([&] {
    ++calls;
    // Nothing in the test catches this, so the manager must. If it escaped, engine.Frames would
    // throw and the test would fail.
    throw std::runtime_error("broken flow");
  });
  m.adsManager->ShowInterstitial([&] { ++next; });
  // Two advertisements need 360 frames. The remaining 180 would reveal a failed continuation being
  // run again.
  engine.Frames(FRAMES_PER_AD * 3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(next, 1);
}

TEST_F(ServicesTest, APositiveDelayPostponesThePanel) {
  HXManager& m = Make(AdsMode::Simulated);
  int calls = 0;
  m.adsManager->ShowInterstitial([&] { ++calls; }, 1.f);
  EXPECT_FALSE(m.Panels().AdvertisementShown());
  // A delay of 1 second is 60 frames, and the panel must be up by the 60th. Its own 180 frames
  // follow, so the continuation has run by frame 240.
  engine.Frames(60);
  EXPECT_TRUE(m.Panels().AdvertisementShown());
  engine.Frames(FRAMES_PER_AD);
  EXPECT_EQ(calls, 1);
}

TEST_F(ServicesTest, TheSettingsPanelOpensOnceAndItsCloseButtonClosesIt) {
  HXManager& m = Make(AdsMode::None);
  EXPECT_FALSE(m.settingManager->IsShown());
  m.settingManager->Show();
  m.settingManager->Show();
  EXPECT_TRUE(m.settingManager->IsShown());
  engine::Node* canvas = m.Panels().Canvas();
  ASSERT_NE(canvas, nullptr);
  int settingsPanels = 0;
  // The comparison adds 0 or 1 for each child, so a second panel built by the repeated Show would
  // make the sum 2.
  for (const auto& c : canvas->Children()) settingsPanels += c->Name() == "Settings";
  EXPECT_EQ(settingsPanels, 1);
  engine::Button* close = m.Panels().SettingsCloseButton();
  ASSERT_NE(close, nullptr);
  // Fires the button's event directly, so no pointer input or layout is involved.
  close->onClick.Invoke();
  EXPECT_FALSE(m.settingManager->IsShown());
  m.settingManager->Show();
  EXPECT_TRUE(m.settingManager->IsShown());
  m.settingManager->Hide();
  EXPECT_FALSE(m.settingManager->IsShown());
}

// The panel's music row carries the speaker of the top bar, struck through while the music is
// off, whether the switch was flipped or the panel opened on a stored setting; every text of
// the panel takes a size of the type scale.
TEST_F(ServicesTest, TheSettingsPanelStrikesItsSpeakerWhileTheMusicIsOff) {
  HXManager& m = Make(AdsMode::None);
  bool music = false;
  Halvex::SettingActions actions;
  actions.musicOn = [&music] { return music; };
  actions.setMusic = [&music](bool on) { music = on; };
  // The actions are set before Show because the panel has to read the music's state as it opens.
  m.settingManager->SetActions(actions);
  m.settingManager->Show();
  engine::Node* row = m.Panels().SettingsPanel()->Find("Panel/Music");
  ASSERT_NE(row, nullptr);
  engine::Node* icon = row->Find("Icon");
  engine::Node* strike = row->Find("Icon/Off Mark");
  ASSERT_TRUE(icon && strike);
  EXPECT_EQ(icon->GetComponent<engine::Image>()->shape, engine::ImageShape::Speaker);
  EXPECT_TRUE(strike->ActiveInHierarchy()) << "opened with the music off";
  auto* toggle = row->Find("Switch")->GetComponent<engine::Toggle>();
  toggle->SetIsOn(true);
  EXPECT_TRUE(music);
  EXPECT_FALSE(strike->ActiveInHierarchy()) << "switched on";
  toggle->SetIsOn(false);
  EXPECT_TRUE(strike->ActiveInHierarchy()) << "switched off";
  m.settingManager->Hide();
  // The value changes while the panel is hidden, so only a fresh read of musicOn in Show can clear
  // the mark. The strike pointer from the first opening is used again below, so Hide must keep the
  // panel's nodes alive.
  music = true;
  m.settingManager->Show();
  EXPECT_FALSE(strike->ActiveInHierarchy()) << "opened with the music on";

  std::vector<engine::Text*> texts;
  m.Panels().Canvas()->GetComponentsInChildren<engine::Text>(texts, true);
  ASSERT_FALSE(texts.empty());
  for (const engine::Text* t : texts) {
    const auto& sizes = engine::TypeScale::SIZES;
    // std::find compares with ==, so a size merely close to one of the scale fails. The message
    // names the offending node, its text and its size.
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), t->fontSize), sizes.end())
        << t->GetNode().Name() << " \"" << t->text << "\" at " << t->fontSize;
  }
}

TEST_F(ServicesTest, PlayReportsAreRecorded) {
  HXManager& m = Make(AdsMode::None);
  m.OnGameStarted(7);
  m.OnGameFinished(true, 0.f);
  m.OnGameFinished(false, 0.f);
  m.OnGameStarted(8);
  // Two starts and two finishes, of which one completed. The last-level fields follow the latest
  // call, so the level is 8 and the completion flag is false.
  const auto& r = m.Report();
  EXPECT_EQ(r.gamesStarted, 2);
  EXPECT_EQ(r.lastStartedLevel, 8);
  EXPECT_EQ(r.gamesFinished, 2);
  EXPECT_EQ(r.gamesCompleted, 1);
  EXPECT_FALSE(r.lastLevelComplete);
  EXPECT_EQ(r.lastScore, 0.f);
}

TEST(ServiceOptionsTest, AdsModesParseByName) {
  // Starts as Simulated so that parsing "none" has to change it to pass.
  AdsMode m = AdsMode::Simulated;
  EXPECT_TRUE(Halvex::ParseAdsMode("none", m));
  EXPECT_EQ(m, AdsMode::None);
  EXPECT_TRUE(Halvex::ParseAdsMode("simulated", m));
  EXPECT_EQ(m, AdsMode::Simulated);
  EXPECT_FALSE(Halvex::ParseAdsMode("Simulated", m));
  EXPECT_FALSE(Halvex::ParseAdsMode("", m));
  EXPECT_EQ(m, AdsMode::Simulated);  // unchanged on failure
}

}  // namespace
