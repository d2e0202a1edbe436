// Timing, callbacks, kill rules, loops and time modes of tweens at the deterministic 60 fps clock.
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"

namespace engine {
namespace {

// Length of one frame of the default clock, so a duration of N * FRAME covers N frames.
constexpr float FRAME = 1.f / 60.f;

// Fixture with an engine, its tween manager and one node. `engine` comes first because the members
// after it are taken from it, and `log` collects what Trace records.
class TweenTest : public ::testing::Test {
 protected:
  Engine engine;
  TweenManager& tweens = engine.AddSystem(std::make_unique<TweenManager>());
  Node& node = engine.GetScene().CreateNode("mover");
  std::vector<std::string> log;

  // Records the callbacks of `h` into `log` under `name`.
  TweenHandle Trace(TweenHandle h, const std::string& name) {
    // The callbacks copy `name` because they run long after the caller's string may be gone. The
    // handle is returned, so a test can go on chaining settings such as SetDelay or SetLink.
    return h.OnStart([this, name] { log.push_back(name + ":start"); })
        .OnUpdate([this, name] { log.push_back(name + ":update"); })
        .OnComplete([this, name] { log.push_back(name + ":complete"); })
        .OnKill([this, name] { log.push_back(name + ":kill"); });
  }
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }
};

TEST_F(TweenTest, CurrentFindsTheEnginesManager) { EXPECT_EQ(&TweenManager::Current(), &tweens); }

// No manager is added here: Current() must create one inside the living engine, where Get then
// finds the same object.
TEST(TweenManagerCurrent, IsAddedToAnEngineThatHasNone) {
  Engine engine;
  TweenManager& m = TweenManager::Current();
  EXPECT_EQ(engine.Get<TweenManager>(), &m);
}

TEST_F(TweenTest, HalfSecondTweenCompletesOnFrame30) {
  // -1 means not completed yet. Half a second is 30 frames, so frame 29 must still be short of the
  // target.
  int64_t completedOn = -1;
  Tween::Move(node, {3, 0, 0}, 0.5f).OnComplete([&] { completedOn = Time::FrameCount(); });
  engine.Frames(29);
  EXPECT_EQ(completedOn, -1);
  EXPECT_LT(node.Position().x, 3.f);
  engine.Frame();
  EXPECT_EQ(completedOn, 30);
  EXPECT_EQ(node.Position(), glm::vec3(3, 0, 0));
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
  Tween::MoveX(node, 1.f, 1.f);
  engine.Frames(30);
  EXPECT_NEAR(node.Position().x, Evaluate(Ease::OutQuad, 0.5f), 1e-5f);
}

TEST_F(TweenTest, CallbacksRunStartUpdateCompleteKillInOrder) {
  Trace(Tween::MoveY(node, 1.f, 3 * FRAME), "a");
  engine.Frames(5);
  // A three-frame tween updates three times; the last update comes before completion in the same
  // frame. The two extra frames show that nothing runs after the kill callback.
  EXPECT_EQ(log, (std::vector<std::string>{"a:start", "a:update", "a:update", "a:update",
                                           "a:complete", "a:kill"}));
}

TEST_F(TweenTest, KillWithCompletionJumpsToTheEndAndRunsCompletion) {
  TweenHandle h = Trace(Tween::Move(node, {4, 0, 0}, 1.f), "a");
  engine.Frames(10);
  h.Kill(true);
  EXPECT_EQ(node.Position(), glm::vec3(4, 0, 0));
  EXPECT_EQ(Count("a:complete"), 1);
  EXPECT_EQ(log.back(), "a:kill");
  EXPECT_FALSE(h.IsValid());
  // Further frames must not run the completion a second time.
  engine.Frames(5);
  EXPECT_EQ(Count("a:complete"), 1);
}

TEST_F(TweenTest, KillWithoutCompletionStopsWhereItIsAndOnlyTheKillCallbackRuns) {
  TweenHandle h = Trace(Tween::Move(node, {4, 0, 0}, 1.f), "a");
  engine.Frames(10);
  glm::vec3 at = node.Position();
  // The kill callback runs whether or not the tween completes; only the jump to the end and the
  // completion callback are left out.
  h.Kill(false);
  engine.Frames(5);
  EXPECT_EQ(node.Position(), at);
  EXPECT_EQ(Count("a:complete"), 0);
  EXPECT_EQ(log.back(), "a:kill");
}

TEST_F(TweenTest, KillWithCompletionOfLoopsEndsInTheFinalLoopsEndState) {
  // `finalX` follows the last play: Restart ends at 1, while Yoyo ends at 1 after an odd number of
  // plays and back at 0 after an even number. Endless loops have no last play, and here they end
  // at 1.
  struct Case {
    int loops;
    LoopType type;
    float finalX;
  } cases[] = {
      {3, LoopType::Restart, 1.f}, {2, LoopType::Yoyo, 0.f},  {3, LoopType::Yoyo, 1.f},
      {1, LoopType::Yoyo, 1.f},    {-1, LoopType::Yoyo, 1.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    node.SetPosition({0, 0, 0});
    Tween::MoveX(node, 1.f, 0.25f).SetLoops(c.loops, c.type).SetId("loop");
    // A play lasts 15 frames, so ten frames leave every case unfinished when it is killed.
    engine.Frames(10);  // inside the first play
    EXPECT_EQ(tweens.Kill("loop", true), 1);
    EXPECT_EQ(node.Position().x, c.finalX);
  }
}

TEST_F(TweenTest, CompletingATweenStillInItsDelayStartsItFirst) {
  node.SetPosition({1, 0, 0});
  TweenHandle h = Trace(Tween::Move(node, {5, 0, 0}, 1.f).SetDelay(1.f), "a");
  engine.Frames(3);
  EXPECT_TRUE(log.empty());
  h.Complete();
  // There is no update entry: the start callback runs first, then completion and kill follow
  // directly.
  EXPECT_EQ(log, (std::vector<std::string>{"a:start", "a:complete", "a:kill"}));
  EXPECT_EQ(node.Position(), glm::vec3(5, 0, 0));
}

TEST_F(TweenTest, KillingATweenStillInItsDelayWithoutCompletionRunsOnlyItsKillCallback) {
  TweenHandle h = Trace(Tween::Move(node, {5, 0, 0}, 1.f).SetDelay(1.f), "a");
  engine.Frames(3);
  h.Kill();
  // Kill() without an argument does not complete. As the tween never started, it has neither a
  // start entry nor any effect on the node.
  EXPECT_EQ(log, (std::vector<std::string>{"a:kill"}));
  EXPECT_EQ(node.Position(), glm::vec3(0, 0, 0));
}

TEST_F(TweenTest, TweenMadeInUpdateAdvancesInTheSameFrame) {
  // Makes its tween on the first Update only. The callback copies the `steps` pointer instead of
  // capturing the component, so it does not depend on the component itself.
  struct Starter : Component {
    std::vector<float>* steps = nullptr;
    bool done = false;
    void Update() override {
      if (done) return;
      done = true;
      Tween::Float(0.f, 1.f, 0.1f, [s = steps](float v) { s->push_back(v); }).SetEase(Ease::Linear);
    }
  };
  std::vector<float> steps;
  node.AddComponent<Starter>().steps = &steps;
  engine.Frame();
  ASSERT_EQ(steps.size(), 1u);
  // The tween is advanced after the component's Update within one frame, so the first value is one
  // frame out of six.
  EXPECT_NEAR(steps[0], 1.f / 6.f, 1e-5f);
}

TEST_F(TweenTest, DelayedTweenStartsWhenItsDelayIsOverAndTakesItsStartValuesThen) {
  // The start value is read at frame 30, not when the tween is made. The node is moved to 6 at
  // frame 10, so 15 frames into the 30-frame move it stands at 6 + (10 - 6) / 2 = 8; starting from
  // 0 would give 5.
  int64_t startedOn = -1;
  Tween::MoveX(node, 10.f, 0.5f).SetEase(Ease::Linear).SetDelay(0.5f).OnStart([&] {
    startedOn = Time::FrameCount();
  });
  engine.Frames(10);
  EXPECT_EQ(startedOn, -1);
  node.SetPosition({6, 0, 0});  // moved by someone else during the delay
  engine.Frames(20);
  EXPECT_EQ(startedOn, 30);
  EXPECT_NEAR(node.Position().x, 6.f, 1e-4f);  // the delay ended exactly on this frame
  engine.Frames(15);
  EXPECT_NEAR(node.Position().x, 8.f, 1e-4f);  // halfway from 6, not from 0
}

// With a time scale of 0 no game time passes, yet a zero duration is already reached. Completion
// still waits for the first frame and does not run while the tween is being made.
TEST_F(TweenTest, DurationZeroCompletesOnItsFirstUpdateEvenWithTimeFrozen) {
  Time::SetTimeScale(0.f);
  int completed = 0;
  Tween::Move(node, {0, 2, 0}, 0.f).OnComplete([&] { ++completed; });
  EXPECT_EQ(completed, 0);
  engine.Frame();
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(node.Position(), glm::vec3(0, 2, 0));
}

TEST_F(TweenTest, TweenMadeInsideACallbackStartsCleanInTheNextPass) {
  std::vector<float> steps;
  // The call fires during the tween pass of frame 2. A tween made there is left out of that pass
  // and gets its first step in frame 3, one sixth of its way, with no time carried over from the
  // call.
  Tween::DelayedCall(2 * FRAME, [&] {
    Tween::Float(0.f, 1.f, 6 * FRAME, [&](float v) { steps.push_back(v); }).SetEase(Ease::Linear);
  });
  engine.Frames(2);
  EXPECT_TRUE(steps.empty());
  engine.Frame();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_NEAR(steps[0], 1.f / 6.f, 1e-5f);
}

TEST_F(TweenTest, CallbacksMayKillThemselvesOthersAndCreateManyTweens) {
  Node& other = engine.GetScene().CreateNode("other");
  // Declared before it is assigned because the update callback captures it by reference and uses
  // it while the tween runs.
  TweenHandle self;
  self = Tween::MoveX(node, 1.f, 1.f).SetId("group").OnUpdate([&] {
    // After this, the group kill below finds only `later`, which completes before its own turn in
    // the pass has come.
    self.Kill();
    tweens.Kill("group", true);  // includes the later one in the list
    for (int i = 0; i < 600; ++i) Tween::MoveY(other, 1.f, 1.f);  // grows the pool mid-pass
  });
  TweenHandle later = Trace(Tween::MoveZ(other, 2.f, 1.f), "later").SetId("group");
  engine.Frame();
  EXPECT_FALSE(self.IsValid());
  EXPECT_FALSE(later.IsValid());
  EXPECT_EQ(Count("later:complete"), 1);
  EXPECT_EQ(other.Position().z, 2.f);
  // Only the 600 tweens made in the callback remain; they carry no id, so the group kill passed
  // them by.
  EXPECT_EQ(tweens.ActiveCount(), 600u);
  // The new tweens take their first step in the second frame and last 60 frames, so these frames
  // finish them all.
  engine.Frames(60);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

// A tween's per-frame fields live in a list that callbacks can grow and that is compacted when
// tweens end: handles and a running tween's own later steps must still reach the right tween.
TEST_F(TweenTest, HandlesAndRunningTweensSurviveTheListGrowingAndCompacting) {
  Node& b = engine.GetScene().CreateNode("b");
  Node& c = engine.GetScene().CreateNode("c");
  Node& crowd = engine.GetScene().CreateNode("crowd");
  int steps = 0;
  // Ends after two frames, so the entries behind it in the list have to move while their handles
  // stay in use.
  TweenHandle first = Tween::MoveX(node, 1.f, 2 * FRAME);
  // Two plays of ten frames each, so it ends on frame 20.
  TweenHandle grower = Tween::MoveX(b, 4.f, 10 * FRAME).SetLoops(2).SetEase(Ease::Linear);
  grower
      .OnUpdate([&] {  // grows the list mid-pass, before this tween's own loop callback
        // Each of these lasts one frame, so the list grows and shrinks again while `grower` is
        // running.
        for (int i = 0; i < 300; ++i) Tween::MoveY(crowd, 1.f, FRAME);
      })
      .OnStepComplete([&] { ++steps; });
  TweenHandle last = Tween::MoveX(c, 3.f, 20 * FRAME).SetEase(Ease::Linear);
  engine.Frames(3);  // `first` and the first crowds have ended and been dropped from the list
  EXPECT_FALSE(first.IsValid());
  EXPECT_NEAR(grower.ElapsedSeconds(), 3 * FRAME, 1e-6);
  // Three of ten frames into the first play: 4 * 3 / 10 = 1.2.
  EXPECT_NEAR(b.Position().x, 4.f * 3.f / 10.f, 1e-5f);
  last.SetEase(Ease::InQuad).Kill(true);
  EXPECT_EQ(c.Position().x, 3.f);
  EXPECT_NEAR(b.Position().x, 4.f * 3.f / 10.f, 1e-5f);  // the kill reached `last` only
  // Together with the three frames above this makes 20, the end of the second play.
  engine.Frames(17);
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(grower.IsValid());
  EXPECT_EQ(b.Position().x, 4.f);
}

TEST_F(TweenTest, KillByIdLeavesTweensMadeByItsOwnCompletionCallbacks) {
  int chained = 0;
  Tween::Scale(node, 2.f, 1.f).SetId("reward").OnComplete([&] {
    Tween::Scale(node, 0.5f, 1.f).SetId("reward").OnComplete([&] { ++chained; });
  });
  engine.Frames(3);
  // The second "reward" tween is made while this kill is running. It is neither counted in the
  // result nor killed, which is why one tween with that id remains.
  EXPECT_EQ(tweens.Kill("reward", true), 1);
  EXPECT_EQ(tweens.CountWithId("reward"), 1);
  engine.Frames(60);
  EXPECT_EQ(chained, 1);
  EXPECT_NEAR(node.LocalScale().x, 0.5f, 1e-6f);
}

TEST_F(TweenTest, LeftoverTimeCarriesIntoTheNextLoop) {
  std::vector<float> values;
  int steps = 0;
  Tween::Float(0.f, 1.f, 0.1f, [&](float v) { values.push_back(v); })
      .SetEase(Ease::Linear)
      .SetLoops(3)
      .OnStepComplete([&] { ++steps; });
  // Advancing the manager directly allows steps of 0.07 s that do not divide the 0.1 s play, so
  // time is left over at every loop end.
  for (int i = 0; i < 5; ++i) tweens.Advance(0.07f, 0.07f);
  ASSERT_EQ(values.size(), 5u);
  // 0.07, 0.14 (loop 2 at 0.04), 0.21 (loop 3 at 0.01), 0.28, then the end.
  const float expected[] = {0.7f, 0.4f, 0.1f, 0.8f, 1.f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(values[i], expected[i], 1e-4f) << i;
  // The end of the last play counts as a step too.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, LoopsRestartAndYoyo) {
  // A play lasts 30 frames. Yoyo at frame 40 is ten frames into the way back, 1 - 10 / 30 =
  // 0.6667, and at frame 75 it is halfway through the third play, which goes forward again. Cases
  // with more frames than their plays need check that the end value holds.
  struct Case {
    int loops;
    LoopType type;
    int frames;
    float x;
  } cases[] = {
      {2, LoopType::Restart, 15, 0.5f},   {2, LoopType::Restart, 45, 0.5f},
      {2, LoopType::Restart, 60, 1.f},    {2, LoopType::Yoyo, 15, 0.5f},
      {2, LoopType::Yoyo, 40, 0.666667f}, {2, LoopType::Yoyo, 60, 0.f},
      {1, LoopType::Yoyo, 45, 1.f},       {3, LoopType::Yoyo, 75, 0.5f},
      {3, LoopType::Yoyo, 120, 1.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loops << " loops, frame " << c.frames);
    node.SetPosition({0, 0, 0});
    Tween::MoveX(node, 1.f, 0.5f).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
    engine.Frames(c.frames);
    EXPECT_NEAR(node.Position().x, c.x, 1e-4f);
    // Some cases stop before their tween is over, and it would go on moving the node during the
    // next one.
    tweens.KillAll();
  }
}

TEST_F(TweenTest, EndlessLoopsKeepGoingUntilKilled) {
  int steps = 0;
  TweenHandle h =
      Tween::MoveX(node, 1.f, 0.1f).SetLoops(-1, LoopType::Yoyo).OnStepComplete([&] { ++steps; });
  engine.Frames(600);
  EXPECT_TRUE(h.IsValid());
  // 600 frames are 10 s, or 100 plays of 0.1 s; the tolerance allows for rounding at the last
  // boundary.
  EXPECT_NEAR(steps, 100, 1);
  h.Kill();
}

TEST_F(TweenTest, RealTimeTweenRunsAtTimeScaleZeroAndScaledOneFreezes) {
  Node& real = engine.GetScene().CreateNode("real");
  Time::SetTimeScale(0.f);
  Tween::MoveX(node, 1.f, 0.5f);
  // SetUpdate(true) makes the tween follow real time instead of scaled game time.
  Tween::MoveX(real, 1.f, 0.5f).SetUpdate(true);
  engine.Frames(30);
  EXPECT_EQ(node.Position().x, 0.f);
  EXPECT_EQ(real.Position().x, 1.f);
  Time::SetTimeScale(0.5f);
  engine.Frames(30);
  // At half speed 30 frames give 0.25 s, half of the duration. The frozen frames before it must
  // not have counted.
  EXPECT_NEAR(node.Position().x, Evaluate(Ease::OutQuad, 0.5f), 1e-5f);
}

TEST_F(TweenTest, KillByNodeIdObjectIdAndString) {
  struct Marker : Component {};
  Node& label = engine.GetScene().CreateNode("label");
  Marker& marker = label.AddComponent<Marker>();
  TweenHandle byNode = Tween::MoveX(node, 1.f, 1.f).SetId(node);
  TweenHandle byNodeToo = Tween::Scale(node, 2.f, 1.f).SetId(node);
  TweenHandle untagged = Tween::MoveY(node, 1.f, 1.f);
  // Tagged with the component, not with its node, so only a kill by `marker` reaches it.
  TweenHandle byObject = Tween::Scale(label, 2.f, 1.f).SetId(marker);
  TweenHandle byText = Tween::MoveX(label, 1.f, 1.f).SetId("PanelTween");
  TweenHandle otherText = Tween::MoveY(label, 1.f, 1.f).SetId("Other");
  engine.Frame();

  EXPECT_EQ(tweens.Kill(node), 2);
  EXPECT_FALSE(byNode.IsValid());
  EXPECT_FALSE(byNodeToo.IsValid());
  EXPECT_TRUE(untagged.IsValid());  // a node's tweens carry its id only when asked

  EXPECT_EQ(tweens.Kill(marker), 1);
  EXPECT_FALSE(byObject.IsValid());
  // The tweens tagged with this node went in the kill above, and `untagged` has no id to match.
  EXPECT_EQ(tweens.Kill(node.GetInstanceID()), 0);

  EXPECT_EQ(tweens.Kill(std::string("PanelTween")), 1);
  EXPECT_FALSE(byText.IsValid());
  EXPECT_TRUE(otherText.IsValid());
  EXPECT_EQ(tweens.Kill(TweenId{}), 0);  // "no id" matches nothing
}

TEST_F(TweenTest, DestroyedNodeStopsItsTweensQuietly) {
  Node& doomed = engine.GetScene().CreateNode("doomed");
  TweenHandle h = Trace(Tween::Move(doomed, {5, 0, 0}, 1.f), "a");
  // This tween moves no node, so only SetLink ties its life to `doomed`.
  TweenHandle linked = Trace(Tween::Float(0.f, 1.f, 1.f, [](float) {}), "b").SetLink(doomed);
  engine.Frames(5);
  engine.GetScene().Destroy(doomed);
  engine.Frame();  // the node goes at the end of this frame
  // Drops the entries made while the node was alive; what follows must stay silent, with no
  // completion or kill callback.
  log.clear();
  engine.Frames(2);
  EXPECT_FALSE(h.IsValid());
  EXPECT_FALSE(linked.IsValid());
  // The message is built only when the check fails, so front() is not called on an empty log.
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, InvalidHandlesAreHarmless) {
  TweenHandle none;
  EXPECT_FALSE(none.IsValid());
  // Setters on an empty handle do nothing and still return a handle, so a whole chain can run.
  none.SetEase(Ease::Linear).SetDelay(1.f).OnComplete([] {}).Kill(true);
  TweenHandle done = Tween::MoveX(node, 1.f, 0.f);
  engine.Frame();
  EXPECT_FALSE(done.IsValid());
  done.SetLoops(-1).Kill();
  // A handle whose slot was reused by a newer tween does not reach the newer one.
  TweenHandle fresh = Tween::MoveX(node, 2.f, 1.f);
  // `done` refers to a tween that has ended, so this must not stop `fresh`.
  done.Kill();
  EXPECT_TRUE(fresh.IsValid());
}

// The handle is declared outside the block, so the engine and its manager are gone when it is used
// again.
TEST(TweenHandleLifetime, HandleOutlivingItsEngineIsHarmless) {
  TweenHandle h;
  {
    Engine engine;
    Node& n = engine.GetScene().CreateNode("n");
    h = Tween::MoveX(n, 1.f, 1.f);
    EXPECT_TRUE(h.IsValid());
  }
  EXPECT_FALSE(h.IsValid());
  h.Kill(true);
}

TEST_F(TweenTest, FinishedTweensAreRecycled) {
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 300; ++i) Tween::MoveX(node, 1.f, FRAME);
    engine.Frames(2);
  }
  // 1500 tweens are made in total but only 300 at a time, so a pool this small shows that ended
  // slots are used again.
  EXPECT_LE(tweens.PoolCapacity(), 512u);
}

// Each tween may write only its own axis; one that wrote the whole position would undo the others.
// The z tween ends at frame 15, and its value must survive the 15 frames in which x and y still
// move.
TEST_F(TweenTest, SingleAxisTweensCombine) {
  Tween::MoveX(node, 2.f, 0.5f);
  Tween::MoveY(node, 3.f, 0.5f);
  Tween::MoveLocalZ(node, -1.f, 0.25f);
  engine.Frames(30);
  EXPECT_EQ(node.Position(), glm::vec3(2, 3, -1));
}

TEST_F(TweenTest, LocalMoveWorksInTheParentsSpace) {
  Node& parent = engine.GetScene().CreateNode("parent");
  parent.SetPosition({10, 0, 0});
  Node& child = engine.GetScene().CreateNode("child", &parent);
  Tween::MoveLocal(child, {1, 0, 0}, 0.5f);
  engine.Frames(30);
  EXPECT_EQ(child.LocalPosition(), glm::vec3(1, 0, 0));
  // The parent stands at x = 10 and the child ends at local x = 1, so its world x is 11.
  EXPECT_NEAR(child.Position().x, 11.f, 1e-5f);
}

TEST_F(TweenTest, SnappingWritesWholeNumbers) {
  Tween::Move(node, {7, 3, 0}, 0.5f).SetSnapping(true);
  for (int i = 0; i < 30; ++i) {
    engine.Frame();
    glm::vec3 p = node.Position();
    // Holds on the frames in between too, not just at the end.
    EXPECT_EQ(p, glm::round(p));
  }
  EXPECT_EQ(node.Position(), glm::vec3(7, 3, 0));
}

TEST_F(TweenTest, IntTweenStepsRoundedValuesAndEndsExactly) {
  std::vector<int> values;
  Tween::Int(1000, 940, 2.f, [&](int v) { values.push_back(v); });
  engine.Frames(120);
  ASSERT_EQ(values.size(), 120u);
  EXPECT_EQ(values.back(), 940);
  // Rounding can give the same number on neighbouring frames, so equal values are allowed but a
  // rise is not.
  for (size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i], values[i - 1]);
}

TEST_F(TweenTest, FloatPropertyAndColorReadTheirStartWhenTheyStart) {
  float weight = 0.f;
  Color color = Color::White();
  Tween::To([&] { return weight; }, [&](float w) { weight = w; }, 2.25f, 0.5f).SetDelay(0.5f);
  Tween::ToColor([&] { return color; }, [&](const Color& c) { color = c; }, Color::Red(), 0.5f)
      .SetEase(Ease::Linear)
      .SetDelay(0.5f);
  engine.Frames(10);
  // Changed during the delay, so both tweens must read these values as their start instead of
  // those from when they were made.
  weight = 1.f;
  color = Color::Black();
  engine.Frames(35);
  // Frame 45 is halfway through the half second after the delay. The weight has 2.25 - 1 = 1.25 to
  // cover from its new start.
  EXPECT_NEAR(weight, 1.f + 1.25f * Evaluate(Ease::OutQuad, 0.5f), 1e-4f);
  EXPECT_NEAR(color.r, 0.5f, 1e-4f);
  // Black and red both have no green; a start from white would still show about 0.5 here.
  EXPECT_NEAR(color.g, 0.f, 1e-6f);
  engine.Frames(15);
  EXPECT_EQ(weight, 2.25f);
  EXPECT_EQ(color, Color::Red());
}

TEST_F(TweenTest, NonsenseDurationsAndDelaysCountAsZero) {
  int done = 0;
  // A negative duration, a NaN delay and a NaN duration all act as zero, so both tweens complete
  // on the first frame. NaN compares false with everything, so a plain "time reached" test on it
  // would not come true.
  Tween::MoveX(node, 1.f, -3.f).SetDelay(std::nanf("")).OnComplete([&] { ++done; });
  Tween::MoveY(node, 1.f, std::nanf("")).OnComplete([&] { ++done; });
  engine.Frame();
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace engine
