// Progress stages, star pop-up and screen fader.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"
#include "game/presentation/presentation.h"

namespace presentation_test {
namespace {

// Needs neither bus nor content: the displays are called directly, and most checks read the node
// states straight after the call.
class DisplaysTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  void SetUp() override {
    engine::Log::SetEcho(false);
    engine::Time::SetTimeScale(1.f);
  }
  void TearDown() override {
    engine.GetScene().DestroyAll();
    // The time scale is static, and one fader test leaves it at 0. Without the reset, time would
    // stand still for whatever runs next.
    engine::Time::SetTimeScale(1.f);
  }
  engine::Node& Child(engine::Node& parent, const std::string& name) {
    engine::Node& n = engine.GetScene().CreateNode(name);
    n.SetParent(&parent, false);
    return n;
  }
};

// The index names the stage to apply next. Three calls apply stages 0 to 2, the fourth finds the
// list used up and only goes back to 0, so "001" stays, and the fifth applies stage 0 again and
// leaves the index at 1.
TEST_F(DisplaysTest, ThreeStagesApplyInTurnThenRewindAndStartOver) {
  engine::Node& root = engine.GetScene().CreateNode("Progress");
  auto& progress = root.AddComponent<MonoObjects::ProgressStageObject>();
  std::vector<engine::Node*> marks;
  for (int i = 0; i < 3; ++i) {
    marks.push_back(&Child(root, "Mark" + std::to_string(i)));
    marks.back()->SetActive(false);
  }
  for (int i = 0; i < 3; ++i) {
    MonoObjects::StageComponents stage;
    stage.stageElementsToOpen.emplace_back(marks[static_cast<size_t>(i)]);
    // Each stage closes all the marks, its own included, so it ends shown only if closing comes
    // before opening.
    for (auto* m : marks) stage.stageElementsToClose.emplace_back(m);  // both lists: ends shown
    progress.stageComponents.push_back(stage);
  }
  auto shown = [&] {
    std::string s;
    for (auto* m : marks) s += m->ActiveSelf() ? '1' : '0';
    return s;
  };
  const char* expected[] = {"100", "010", "001", "001", "100"};
  for (const char* e : expected) {
    progress.NextStage();
    EXPECT_EQ(shown(), e);
  }
  EXPECT_EQ(progress.CurrentStageIndex(), 1);
}

TEST_F(DisplaysTest, StagesSkipMissingNodesAndAnEmptyListOnlyRewinds) {
  engine::Node& root = engine.GetScene().CreateNode("Progress");
  auto& progress = root.AddComponent<MonoObjects::ProgressStageObject>();
  progress.NextStage();
  EXPECT_EQ(progress.CurrentStageIndex(), 0);
  MonoObjects::StageComponents stage;
  // The stage has nothing to open, yet it still counts as applied and moves the index on to 1.
  stage.stageElementsToOpen.emplace_back();  // an empty reference
  progress.stageComponents.push_back(stage);
  progress.NextStage();
  EXPECT_EQ(progress.CurrentStageIndex(), 1);
}

TEST_F(DisplaysTest, ActivateStarsShowsTheFirstCount) {
  engine::Node& root = engine.GetScene().CreateNode("PopUp");
  auto& pop = root.AddComponent<MonoObjects::PopUpCanvas>();
  std::vector<engine::Node*> stars;
  for (int i = 0; i < 3; ++i) {
    stars.push_back(&Child(root, "Star"));
    pop.stars.emplace_back(stars.back());
  }
  struct Case {
    int count;
    const char* shown;
  };
  // The same three stars go through all the cases, so a call must hide as well as show: after 7
  // has lit them all, 1 has to give "100". Counts below 0 act as 0 and counts above 3 as 3.
  for (Case c : {Case{2, "110"}, Case{0, "000"}, Case{-1, "000"}, Case{3, "111"}, Case{7, "111"},
                 Case{1, "100"}}) {
    pop.ActivateStars(c.count);
    std::string s;
    for (auto* n : stars) s += n->ActiveSelf() ? '1' : '0';
    EXPECT_EQ(s, c.shown) << c.count;
  }
}

class FaderTest : public DisplaysTest {
 protected:
  Halvex::ScreenFader* fader = nullptr;
  engine::Image* image = nullptr;
  void SetUp() override {
    DisplaysTest::SetUp();
    engine::Node& node = engine.GetScene().CreateNode("Fader");
    image = &Child(node, "Image").AddComponent<engine::Image>();
    // An alpha of 0.6 makes the clearing at the start visible, and the three different colour
    // parts show whether a fade touches anything but alpha.
    image->color = {0.1f, 0.2f, 0.3f, 0.6f};
    fader = &node.AddComponent<Halvex::ScreenFader>();
    engine.Frame();  // Start: clear
  }
  void TearDown() override {
    // The base class destroys the nodes first. The frame and the reset follow, so the next test's
    // fader finds no earlier instance.
    DisplaysTest::TearDown();
    engine.Frame();
    Halvex::ScreenFader::ResetInstance();
  }
};

TEST_F(FaderTest, StartsClearAndKeepsTheImageColour) {
  EXPECT_EQ(Halvex::ScreenFader::Instance(), fader);
  EXPECT_EQ(fader->GetImage(), image);
  EXPECT_FLOAT_EQ(image->color.a, 0.f);
  EXPECT_FLOAT_EQ(image->color.r, 0.1f);
  EXPECT_FLOAT_EQ(image->color.b, 0.3f);
}

TEST_F(FaderTest, FadeOutCoversTheScreenInHalfASecondEndingExactly) {
  fader->FadeOut();
  EXPECT_TRUE(fader->IsFading());
  engine.Frames(15);
  // One frame moves alpha by 1/30, about 0.033, so the tolerance of 0.05 allows for being one
  // frame off.
  EXPECT_NEAR(image->color.a, 0.5f, 0.05f);
  engine.Frames(16);
  EXPECT_FALSE(fader->IsFading());
  EXPECT_EQ(image->color.a, 1.f);
  EXPECT_FLOAT_EQ(image->color.g, 0.2f);
}

TEST_F(FaderTest, RequestDuringAFadeIsDropped) {
  fader->FadeOut();
  // Dropped and not queued: a queued fade would begin after 30 frames and have lowered the alpha
  // again by frame 40.
  fader->FadeIn();
  engine.Frames(40);
  EXPECT_EQ(image->color.a, 1.f);
  fader->FadeIn();
  engine.Frames(40);
  EXPECT_EQ(image->color.a, 0.f);
}

TEST_F(FaderTest, FadeToTheAlphaItHasStillTakesHalfASecond) {
  fader->FadeIn();
  // Alpha is already 0, so only IsFading can tell that the half second is being waited out: busy
  // at 25 frames, idle at 35.
  engine.Frames(25);
  EXPECT_TRUE(fader->IsFading());
  engine.Frames(10);
  EXPECT_FALSE(fader->IsFading());
}

TEST_F(FaderTest, FadeStandsStillAtTimeScaleZero) {
  fader->FadeOut();
  engine.Frame();
  float a = image->color.a;
  engine::Time::SetTimeScale(0.f);
  engine.Frames(60);
  // The fade runs on scaled time, so it neither moves nor ends while the scale is 0.
  EXPECT_FLOAT_EQ(image->color.a, a);
  EXPECT_TRUE(fader->IsFading());
}

TEST_F(FaderTest, DeactivatedMidFadeItIsIdleAgainAfterwards) {
  fader->FadeOut();
  engine.Frames(5);
  // Switching the node off must also end the fade. Otherwise the FadeOut below would be dropped as
  // a request during a fade, and alpha would stop part of the way.
  fader->GetNode().SetActive(false);
  fader->GetNode().SetActive(true);
  EXPECT_FALSE(fader->IsFading());
  fader->FadeOut();
  engine.Frames(35);
  EXPECT_EQ(image->color.a, 1.f);
}

TEST_F(FaderTest, SecondFaderDestroysItsOwnNode) {
  engine::Node& other = engine.GetScene().CreateNode("Other Fader");
  other.AddComponent<Halvex::ScreenFader>();
  // The reference reads null once its node is gone, which a plain pointer could not show.
  engine::Ref<engine::Node> ref(&other);
  engine.Frame();
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_EQ(Halvex::ScreenFader::Instance(), fader);
}

}  // namespace
}  // namespace presentation_test
