#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"

namespace {

TEST(Event, CallsInSubscriptionOrderAndSnapshotsTheList) {
  engine::Event<int> e;
  std::vector<int> calls;
  engine::SubscriptionId second = 0;
  e.Add([&](int v) {
    calls.push_back(1 * v);
    e.Add([&](int w) { calls.push_back(3 * w); });  // waits for the next raise
    e.Remove(second);                               // still called by this raise
  });
  second = e.Add([&](int v) { calls.push_back(2 * v); });
  e.Invoke(1);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  calls.clear();
  e.Invoke(10);
  EXPECT_EQ(calls, (std::vector<int>{10, 30}));
}

// Enough subscribers added during a raise to outgrow the list it walks: the raise goes on over
// the list it began with (the sanitizer build sees a walk over a moved list).
TEST(Event, ARaiseWalksItsOwnListWhileSubscribersPileUp) {
  engine::Event<> e;
  int added = 0, first = 0;
  e.Add([&] {
    ++first;
    for (int i = 0; i < 100; ++i) e.Add([&] { ++added; });
  });
  e.Invoke();
  EXPECT_EQ(added, 0);
  e.Clear();
  for (int i = 0; i < 3; ++i) e.Add([&] { ++added; });
  e.Invoke();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 3);
}

TEST(Event, RemoveByOwnerAndKeyTakesTheMostRecent) {
  engine::Event<> e;
  int a = 0, b = 0;
  int owner = 0;  // only its address is used, as the key of the subscriptions
  e.Add([&] { ++a; }, &owner, 1);
  e.Add([&] { ++b; }, &owner, 1);
  e.Remove(&owner, 1);
  e.Invoke();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  e.Remove(&owner, 99);  // not subscribed: nothing changes
  EXPECT_EQ(e.Count(), 1u);
}

// A subscriber owned by an object is never called once the object is gone, and the list forgets
// it; unowned subscribers and those of live owners keep their order.
TEST(Event, SubscribersOfADestroyedOwnerAreNeverCalledAndAreSwept) {
  engine::Engine engine;
  engine::Scene& scene = engine.GetScene();
  engine::Node& first = scene.CreateNode("First");
  engine::Node& second = scene.CreateNode("Second");
  engine::Event<> e;
  std::vector<std::string> calls;
  e.Add([&] { calls.push_back("first"); }, &first);
  e.Add([&] { calls.push_back("second"); }, &second);
  e.Add([&] { calls.push_back("unowned"); });
  scene.Destroy(second);
  e.Invoke();  // destruction waits for the end of the frame: still called
  EXPECT_EQ(e.Count(), 3u);
  engine.Frame();
  EXPECT_EQ(e.Count(), 2u) << "a destroyed owner's subscriber no longer counts";
  EXPECT_FALSE(e.Contains(&second));
  calls.clear();
  e.Invoke();
  e.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "unowned", "first", "unowned"}));
}

TEST(RandomTest, SameSeedSameSequenceAndRangesHold) {
  engine::Random a(42), b(42);
  for (int i = 0; i < 100; ++i) {
    int v = a.Range(3, 7);
    EXPECT_EQ(v, b.Range(3, 7));
    EXPECT_GE(v, 3);
    EXPECT_LT(v, 7);
    float f = a.Range(-1.f, 1.f);
    b.Range(-1.f, 1.f);
    EXPECT_GE(f, -1.f);
    EXPECT_LE(f, 1.f);
  }
  EXPECT_EQ(a.Range(5, 5), 5);
}

}  // namespace
