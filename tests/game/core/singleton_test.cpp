/*
 * Tests two kinds of singleton, delayed calls and shared waits, mostly by running a set number of
 * frames of 1/60 s and then reading counters. Manager is searched for at the first Instance() call
 * and initialised there, while Fader registers itself on creation and removes a latecomer's node.
 * The registered Fader, the time scale and the cache of waits are static state shared between
 * tests, so the fixtures reset the first two, and the cache is compared only with its own earlier
 * size.
 */
#include <gtest/gtest.h>

#include "game/core/core.h"

namespace {

class Manager : public Core::MonoSingleton<Manager> {
 public:
  int initializeCount = 0;
  void Initialize() override { ++initializeCount; }
};

class Fader : public Halvex::HXSingleton<Fader> {
 public:
  bool ownAwakeRan = false;

 protected:
  void Awake() override {
    // The base call comes first because it decides whether this one is a duplicate; a duplicate
    // then leaves before its own setup, which ownAwakeRan makes visible.
    HXSingleton::Awake();
    if (IsDuplicate()) return;
    ownAwakeRan = true;
  }
};

class MonoSingletonTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::Scene& scene = engine.GetScene();
};

TEST_F(MonoSingletonTest, AbsentUntilAComponentExistsThenFoundAndInitialisedOnce) {
  EXPECT_EQ(Manager::Instance(), nullptr);
  Manager& m = scene.CreateNode("m").AddComponent<Manager>();
  EXPECT_EQ(m.initializeCount, 0);  // known at first access, not at creation
  EXPECT_FALSE(m.IsInitialized());
  EXPECT_EQ(Manager::Instance(), &m);
  EXPECT_EQ(Manager::Instance(), &m);
  EXPECT_EQ(m.initializeCount, 1);
  EXPECT_TRUE(m.IsInitialized());
}

TEST_F(MonoSingletonTest, WithTwoComponentsTheFirstIsReturnedAndTheSecondLeftAlone) {
  Manager& first = scene.CreateNode("first").AddComponent<Manager>();
  engine::Node& secondNode = scene.CreateNode("second");
  Manager& second = secondNode.AddComponent<Manager>();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Manager::Instance(), &first);
  EXPECT_EQ(first.initializeCount, 1);
  EXPECT_EQ(second.initializeCount, 0);
  engine.Frame();
  EXPECT_FALSE(secondNode.IsDestroyed());
}

TEST_F(MonoSingletonTest, OnlyActiveComponentsAreFound) {
  engine::Node& n = scene.CreateNode("m");
  n.SetActive(false);
  Manager& m = n.AddComponent<Manager>();
  // A lookup that finds nothing is not remembered: the call after activation searches again.
  EXPECT_EQ(Manager::Instance(), nullptr);
  n.SetActive(true);
  EXPECT_EQ(Manager::Instance(), &m);
  // Once cached, the instance is kept while it exists, active or not.
  n.SetActive(false);
  EXPECT_EQ(Manager::Instance(), &m);
}

TEST_F(MonoSingletonTest, ADestroyedInstanceCountsAsAbsentAndTheNextOneIsInitialisedOnItsOwn) {
  engine::Node& a = scene.CreateNode("a");
  a.AddComponent<Manager>();
  Manager& b = scene.CreateNode("b").AddComponent<Manager>();
  // This first access also caches the component on node a, so the check after the destruction
  // covers a stale cache and not just a first search.
  ASSERT_NE(Manager::Instance(), &b);
  scene.Destroy(a);
  engine.Frame();
  EXPECT_EQ(Manager::Instance(), &b);
  EXPECT_EQ(b.initializeCount, 1);
}

TEST_F(MonoSingletonTest, TheCacheDoesNotOutliveItsEngine) {
  {
    Manager* m = &scene.CreateNode("m").AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), m);
  }
  // DestroyAll empties the scene while the engine lives on, and the very next lookup must answer
  // null with no frame in between.
  scene.DestroyAll();
  EXPECT_EQ(Manager::Instance(), nullptr);
}

class HXSingletonTest : public ::testing::Test {
 protected:
  HXSingletonTest() { Fader::ResetInstance(); }
  engine::Engine engine;
  engine::Scene& scene = engine.GetScene();
};

TEST_F(HXSingletonTest, RegistersAtCreation) {
  EXPECT_EQ(Fader::Instance(), nullptr);
  Fader& f = scene.CreateNode("fader").AddComponent<Fader>();
  EXPECT_EQ(Fader::Instance(), &f);
  EXPECT_TRUE(f.ownAwakeRan);
}

TEST_F(HXSingletonTest, ASecondOneDestroysItsWholeNodeAndTheFirstStays) {
  Fader& first = scene.CreateNode("first").AddComponent<Fader>();
  engine::Node& dupNode = scene.CreateNode("dup");
  engine::Node& child = scene.CreateNode("child", &dupNode);
  // Weak handles, so they can be tested after the nodes are gone, when plain references would
  // dangle.
  engine::Ref<engine::Node> dup(dupNode), dupChild(child);
  Fader& second = dupNode.AddComponent<Fader>();
  EXPECT_FALSE(second.ownAwakeRan);
  EXPECT_EQ(Fader::Instance(), &first);
  engine.Frame();
  EXPECT_FALSE(dup);
  EXPECT_FALSE(dupChild);
  EXPECT_EQ(Fader::Instance(), &first);
}

TEST_F(HXSingletonTest, AfterResetInstanceItIsAbsentUntilTheNextCreation) {
  Fader& first = scene.CreateNode("first").AddComponent<Fader>();
  Fader::ResetInstance();
  EXPECT_EQ(Fader::Instance(), nullptr);
  // The first Fader is still alive through this frame, which shows that registering happens at
  // creation and is not repeated later. The second one is then accepted and not taken for a
  // duplicate.
  engine.Frame();
  EXPECT_EQ(Fader::Instance(), nullptr);
  Fader& second = scene.CreateNode("second").AddComponent<Fader>();
  EXPECT_EQ(Fader::Instance(), &second);
  EXPECT_NE(&first, &second);
}

TEST_F(HXSingletonTest, ADestroyedInstanceReadsAbsentAndANewOneRegisters) {
  engine::Node& n = scene.CreateNode("first");
  n.AddComponent<Fader>();
  scene.Destroy(n);
  engine.Frame();
  EXPECT_EQ(Fader::Instance(), nullptr);  // weak: never a dangling pointer
  Fader& next = scene.CreateNode("next").AddComponent<Fader>();
  EXPECT_EQ(Fader::Instance(), &next);
}

// ---- Delayed calls -------------------------------------------------------------------------

class Delayer : public Halvex::HXBehaviour {};

class InvokeCallbackTest : public ::testing::Test {
 protected:
  // The time scale is static, so a test that stops at scale zero would otherwise freeze game time
  // for the tests after it.
  ~InvokeCallbackTest() override { engine::Time::SetTimeScale(1.f); }
  engine::Engine engine;
  engine::Node& node = engine.GetScene().CreateNode("host");
  Delayer& host = node.AddComponent<Delayer>();
  int calls = 0;
  std::function<void()> Count() {
    return [this] { ++calls; };
  }
};

TEST_F(InvokeCallbackTest, AZeroDelayIsNeverSynchronousAndRunsOnceAfterControlReturns) {
  host.InvokeCallback(0.f, Count());
  EXPECT_EQ(calls, 0);
  engine.Frame();
  EXPECT_EQ(calls, 1);
  engine.Frames(10);
  EXPECT_EQ(calls, 1);
}

TEST_F(InvokeCallbackTest, GameSecondsAreCountedOnTheDeterministicClock) {
  // 0.5 s is 30 frames of 1/60 s: nothing after 29, the call on the 30th.
  host.InvokeCallback(0.5f, Count());
  engine.Frames(29);
  EXPECT_EQ(calls, 0);
  engine.Frame();
  EXPECT_EQ(calls, 1);
}

struct TimeScaleCase {
  bool unscaled;
  int callsWhileFrozen;
};
class InvokeCallbackTimeScaleTest : public InvokeCallbackTest,
                                    public ::testing::WithParamInterface<TimeScaleCase> {};

TEST_P(InvokeCallbackTimeScaleTest, RealSecondsRunAtTimeScaleZeroGameSecondsWait) {
  // At scale zero 60 frames are still a full real second, well past 0.25 s, so the unscaled call
  // has run and the scaled one has not moved. Back at scale 1 the scaled call needs 15 frames and
  // gets 16, while the unscaled one must stay at one call.
  engine::Time::SetTimeScale(0.f);
  host.InvokeCallback(0.25f, Count(), GetParam().unscaled);
  engine.Frames(60);
  EXPECT_EQ(calls, GetParam().callsWhileFrozen);
  engine::Time::SetTimeScale(1.f);
  engine.Frames(16);
  EXPECT_EQ(calls, 1);
}
INSTANTIATE_TEST_SUITE_P(Scales, InvokeCallbackTimeScaleTest,
                         ::testing::Values(TimeScaleCase{true, 1}, TimeScaleCase{false, 0}));

TEST_F(InvokeCallbackTest, NeverCalledOnceTheNodeWasDeactivatedEvenIfReactivated) {
  // 0.1 s is 6 frames, so the call is still pending when the node goes inactive after the first.
  // Deactivation cancels it for good; reactivating does not resume the wait.
  host.InvokeCallback(0.1f, Count());
  engine.Frame();
  node.SetActive(false);
  engine.Frames(20);
  node.SetActive(true);
  engine.Frames(20);
  EXPECT_EQ(calls, 0);
}

TEST_F(InvokeCallbackTest, NeverCalledOnceTheComponentWasDestroyed) {
  host.InvokeCallback(0.1f, Count());
  engine.GetScene().Destroy(node);
  engine.Frames(20);
  EXPECT_EQ(calls, 0);
}

TEST_F(InvokeCallbackTest, ARequestOnAnInactiveNodeIsDropped) {
  node.SetActive(false);
  host.InvokeCallback(0.f, Count());
  node.SetActive(true);
  engine.Frames(5);
  EXPECT_EQ(calls, 0);
}

TEST_F(InvokeCallbackTest, EachCallHasItsOwnDelay) {
  std::vector<int> order;
  // Due after 12 and 6 frames, so 13 cover both; the calls follow their delays and not the order
  // of the requests.
  host.InvokeCallback(0.2f, [&] { order.push_back(2); });
  host.InvokeCallback(0.1f, [&] { order.push_back(1); });
  engine.Frames(13);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// ---- Shared waits --------------------------------------------------------------------------

TEST(WaitTest, EqualSecondsShareOneObjectAndDifferentSecondsDoNot) {
  const auto& a = Utils::Wait::ForSeconds(0.3f);
  size_t count = Utils::Wait::CachedSecondsCount();
  EXPECT_EQ(&Utils::Wait::ForSeconds(0.3f), &a);
  EXPECT_EQ(Utils::Wait::CachedSecondsCount(), count);
  EXPECT_NE(&Utils::Wait::ForSeconds(0.7f), &a);
  EXPECT_EQ(a.seconds, 0.3f);
  // A hundred new keys, 10 to 109 s, make the cache grow; references handed out before must stay
  // valid.
  for (int i = 0; i < 100; ++i) Utils::Wait::ForSeconds(10.f + static_cast<float>(i));  // rehashes
  EXPECT_EQ(&Utils::Wait::ForSeconds(0.3f), &a);
  EXPECT_EQ(&Utils::Wait::HalfSecond(), &Utils::Wait::HalfSecond());
  EXPECT_EQ(Utils::Wait::HalfSecond().seconds, 0.5f);
  EXPECT_EQ(Utils::Wait::OneSecond().seconds, 1.f);
  EXPECT_EQ(&Utils::Wait::EndOfFrame(), &Utils::Wait::EndOfFrame());
  EXPECT_EQ(&Utils::Wait::NextPhysicsStep(), &Utils::Wait::NextPhysicsStep());
}

TEST(WaitTest, NotANumberIsOneZeroSecondEntry) {
  // NaN is not equal to itself, so as a plain key it would miss its own entry at the next lookup;
  // it shares the zero entry instead.
  const auto& w = Utils::Wait::ForSeconds(std::nanf(""));
  EXPECT_EQ(&w, &Utils::Wait::ForSeconds(0.f));
  EXPECT_EQ(&w, &Utils::Wait::ForSeconds(std::nanf("")));
}

class WaitUser : public engine::Component {
 public:
  std::vector<int64_t> frames;
  engine::Routine Loop() {
    for (int i = 0; i < 3; ++i) {
      co_await Utils::Wait::ForSeconds(0.1f);
      frames.push_back(engine::Time::FrameCount());
    }
  }
};

TEST(WaitTest, OneSharedWaitServesSeveralRoutinesAtOnce) {
  engine::Engine engine;
  auto& a = engine.GetScene().CreateNode("a").AddComponent<WaitUser>();
  // A wait of 0.1 s is 6 frames: a resumes at 6, 12 and 18, and b, started 3 frames later, at 9,
  // 15 and 21. Progress kept in the shared object would mix the two up.
  a.StartRoutine(a.Loop());
  engine.Frames(3);
  auto& b = engine.GetScene().CreateNode("b").AddComponent<WaitUser>();
  b.StartRoutine(b.Loop());
  engine.Frames(30);
  EXPECT_EQ(a.frames, (std::vector<int64_t>{6, 12, 18}));
  EXPECT_EQ(b.frames, (std::vector<int64_t>{9, 15, 21}));
}

}  // namespace
