/*
 * Checks how the action bus delivers integer-numbered events to listeners. A test subscribes
 * delegates under an ID, raises that ID and compares the shared log with the expected call order,
 * so most results are read from the log rather than from the bus. The cases fix the rules other
 * code can lean on: subscription order, equality by owner and handler, a listener list that is
 * settled when a raise begins, and failures that end a raise without reaching the caller. The last
 * ones cover owners that are destroyed and a bus that is cleared, also in the middle of a raise.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/core/core.h"

namespace {

using Core::ActionDelegateWithData;
using Core::ActionIDHolder;
using Core::ActionData::BaseActionData;
using Core::ActionData::LevelData;
using Core::ActionData::SectionObjectiveFinishData;
using Managers::ActionManager;

// Every listener writes "<name>" (or "<name>:<payload>") into one shared log.
std::vector<std::string> g_log;

// A component with two handlers, so that one owner can hold two different subscriptions. OnEvent
// also keeps the record's address, while OnOther takes no record and shows that Of accepts both
// shapes.
class Listener : public engine::Component {
 public:
  std::string name;
  // Bare addresses of the raised records, good for comparing only as long as the record itself is
  // alive.
  std::vector<const BaseActionData*> received;
  void OnEvent(const BaseActionData* data) {
    received.push_back(data);
    g_log.push_back(name);
  }
  void OnOther() { g_log.push_back(name + ".other"); }
  // Builds a new value on each call. Removal works with such a value because delegates compare by
  // owner and handler, not by identity.
  ActionDelegateWithData Delegate() { return ActionDelegateWithData::Of(this, &Listener::OnEvent); }
};

class EventBusTest : public ::testing::Test {
 protected:
  // The log is global and would otherwise carry the previous test's entries into this one.
  EventBusTest() { g_log.clear(); }
  Listener& MakeListener(const std::string& name) {
    auto& l = scene.CreateNode(name).AddComponent<Listener>();
    l.name = name;
    return l;
  }
  engine::Engine engine;
  // Each of the members from here on is initialised from one declared above it, so their order
  // matters: the scene needs the engine, and the bus needs the scene.
  engine::Scene& scene = engine.GetScene();
  ActionManager& bus = scene.CreateNode("ActionManager").AddComponent<ActionManager>();
  const int id = ActionIDHolder::ItemHold();
};

TEST(ActionIDHolderTest, TheElevenIdsAreZeroToTenInTableOrderWhicheverIsReadFirst) {
  // This binary reads ItemDrop (the last of the table) before any other ID.
  EXPECT_EQ(ActionIDHolder::ItemDrop(), 10);
  // Listed in table order, so the position in this array is the expected ID.
  const int ids[] = {ActionIDHolder::OnLevelFailedID(),
                     ActionIDHolder::OnLevelCompleted(),
                     ActionIDHolder::OnSectionObjectiveFinish(),
                     ActionIDHolder::PassNextSection(),
                     ActionIDHolder::OnLevelPreparedID(),
                     ActionIDHolder::OnLevelStartedID(),
                     ActionIDHolder::OnTapToPlay(),
                     ActionIDHolder::OnEndingStarted(),
                     ActionIDHolder::PrepareLevelID(),
                     ActionIDHolder::ItemHold(),
                     ActionIDHolder::ItemDrop()};
  for (int i = 0; i < ActionIDHolder::COUNT; ++i) EXPECT_EQ(ids[i], i);
  // Later draws continue after the table and leave it unchanged.
  int next = ActionManager::GetTriggerIndex();
  // Only a lower bound can be checked: the counter is shared by the whole process, and other code
  // may have drawn from it already. The table takes 0 to 10, so a free draw is at least 11.
  EXPECT_GE(next, 11);
  EXPECT_EQ(ActionManager::GetTriggerIndex(), next + 1);
  EXPECT_EQ(ActionIDHolder::OnLevelFailedID(), 0);
}

TEST_F(EventBusTest, RaisingAnIdNobodySubscribedToDoesNothing) {
  bus.TriggerAction(ActionIDHolder::ItemDrop());
  bus.TriggerAction(12345);
  EXPECT_TRUE(g_log.empty());
  // Raising an ID must not create an entry for it as a side effect.
  EXPECT_FALSE(bus.HasListenerObject(ActionIDHolder::ItemDrop()));
}

TEST_F(EventBusTest, TheInstanceIsFoundThroughTheScene) {
  EXPECT_EQ(ActionManager::Instance(), &bus);
}

TEST_F(EventBusTest, ListenersOfDifferentComponentsRunInSubscriptionOrder) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  Listener& c = MakeListener("c");
  // Subscribed in a different order from the one the listeners were created in, so the log can
  // tell the two apart. The second handler of a keeps its own place in the line.
  bus.AddAction(id, c.Delegate());
  bus.AddAction(id, a.Delegate());
  bus.AddAction(id, ActionDelegateWithData::Of(&a, &Listener::OnOther));
  bus.AddAction(id, b.Delegate());
  bus.TriggerAction(id);
  EXPECT_EQ(g_log, (std::vector<std::string>{"c", "a", "a.other", "b"}));
}

TEST_F(EventBusTest, TheSameOwnerAndHandlerTwiceRunsTwiceAndOneRemovalLeavesOne) {
  Listener& a = MakeListener("a");
  bus.AddAction(id, a.Delegate());
  bus.AddAction(id, a.Delegate());
  bus.TriggerAction(id);
  EXPECT_EQ(g_log.size(), 2u);
  // Equal subscriptions are not merged: two additions are two entries, and one removal takes out
  // one of them.
  bus.RemoveListener(id, a.Delegate());  // a fresh value, equal by owner and handler
  g_log.clear();
  bus.TriggerAction(id);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(EventBusTest, RemovalNeedsBothOwnerAndHandlerToMatch) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  bus.AddAction(id, a.Delegate());
  bus.RemoveListener(id, b.Delegate());                                        // other owner
  bus.RemoveListener(id, ActionDelegateWithData::Of(&a, &Listener::OnOther));  // other handler
  bus.RemoveListener(id + 1, a.Delegate());                                    // unused ID
  bus.RemoveListener(999, a.Delegate());                                       // never-drawn ID
  // Trying to remove from an unknown ID leaves no entry behind either.
  EXPECT_FALSE(bus.HasListenerObject(999));
  bus.TriggerAction(id);
  EXPECT_EQ(g_log, std::vector<std::string>{"a"});
}

TEST_F(EventBusTest, RemovalTakesTheMostRecentEqualListener) {
  int owner = 0;
  // Both delegates have the same owner and the key 7, so they count as equal although their
  // functions differ. The functions log different names only to show which of the two was removed.
  bus.AddAction(id, ActionDelegateWithData(
                        &owner, 7, [](const BaseActionData*) { g_log.push_back("first"); }));
  bus.AddAction(id, ActionDelegateWithData(
                        &owner, 7, [](const BaseActionData*) { g_log.push_back("second"); }));
  // The function plays no part in the comparison, so a null one is enough to name the listener to
  // remove.
  bus.RemoveListener(id, ActionDelegateWithData(&owner, 7, nullptr));
  bus.TriggerAction(id);
  EXPECT_EQ(g_log, std::vector<std::string>{"first"});
}

TEST_F(EventBusTest, AnEmptiedIdKeepsItsListenerObjectAndReachesNobody) {
  Listener& a = MakeListener("a");
  bus.AddAction(id, a.Delegate());
  bus.RemoveListener(id, a.Delegate());
  // Removing the last listener empties the list but keeps the entry, so HasListenerObject means
  // the ID has been subscribed to, not that anyone is listening now. Use ListenerCount for that.
  EXPECT_TRUE(bus.HasListenerObject(id));
  EXPECT_EQ(bus.ListenerCount(id), 0u);
  bus.TriggerAction(id);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(EventBusTest, TheRecordReachesEveryListenerOfTheRaiseAndMayBeAbsent) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  const int finish = ActionIDHolder::OnSectionObjectiveFinish();
  bus.AddAction(finish, a.Delegate());
  bus.AddAction(finish, b.Delegate());
  // The record lives on this stack frame and is passed on by address. A listener that wants its
  // contents after the raise has to copy them.
  SectionObjectiveFinishData data(3, 120);
  bus.TriggerAction(finish, &data);
  bus.TriggerAction(finish);  // the pass-level shortcut raises it without a record
  ASSERT_EQ(a.received.size(), 2u);
  EXPECT_EQ(a.received[0], &data);
  EXPECT_EQ(b.received[0], &data);
  // A raise without a record hands over null, so a listener must check before it reads.
  EXPECT_EQ(a.received[1], nullptr);
  EXPECT_EQ(b.received[1], nullptr);
  // Listeners receive the base type and find the concrete record by a checked cast.
  auto* d = dynamic_cast<const SectionObjectiveFinishData*>(a.received[0]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->star, 3);
  EXPECT_EQ(d->money, 120);
  EXPECT_EQ(LevelData(42).TotalItemCount, 42);
}

TEST_F(EventBusTest, AListenerSubscribedDuringADispatchRunsFromTheNextRaise) {
  Listener& late = MakeListener("late");
  int owner = 0;
  bus.AddAction(id, ActionDelegateWithData(&owner, 1, [&](const BaseActionData*) {
                  g_log.push_back("adder");
                  // The list is being walked when this adds to it. The new entry waits for the
                  // next raise; a walk over the live list would reach it at once.
                  bus.AddAction(id, late.Delegate());
                }));
  bus.TriggerAction(id);
  EXPECT_EQ(g_log, std::vector<std::string>{"adder"});
  g_log.clear();
  bus.TriggerAction(id);
  // The second raise subscribes late once more while it runs, yet late appears once, because that
  // addition again waits for the next raise.
  EXPECT_EQ(g_log, (std::vector<std::string>{"adder", "late"}));
}

TEST_F(EventBusTest, AListenerRemovedDuringADispatchIsStillCalledByIt) {
  Listener& victim = MakeListener("victim");
  int owner = 0;
  bus.AddAction(id, ActionDelegateWithData(&owner, 1, [&](const BaseActionData*) {
                  g_log.push_back("remover");
                  // The victim comes after the remover in the list, so this takes it out before
                  // its turn. It still runs, because the raise works from the listeners it had at
                  // the start. A listener must therefore cope with one last call after it was
                  // removed.
                  bus.RemoveListener(id, victim.Delegate());
                }));
  bus.AddAction(id, victim.Delegate());
  bus.TriggerAction(id);
  EXPECT_EQ(g_log, (std::vector<std::string>{"remover", "victim"}));
  g_log.clear();
  bus.TriggerAction(id);
  // The remover asks again for a listener that is already gone, which changes nothing.
  EXPECT_EQ(g_log, std::vector<std::string>{"remover"});
}

TEST_F(EventBusTest, ANestedRaiseRunsCompletelyBeforeTheOuterOneGoesOn) {
  const int prepare = ActionIDHolder::PrepareLevelID();
  const int prepared = ActionIDHolder::OnLevelPreparedID();
  int owner = 0;
  int depth = 0;
  bus.AddAction(prepare, ActionDelegateWithData(&owner, 1, [&](const BaseActionData*) {
                  g_log.push_back("prepare.1");
                  bus.TriggerAction(prepared);
                  // Only the first pass raises again: depth becomes 1 there and 2 in the nested
                  // pass, which ends the recursion.
                  if (++depth < 2) bus.TriggerAction(prepare);  // the same ID, once more
                  g_log.push_back("prepare.1.end");
                }));
  bus.AddAction(prepare, ActionDelegateWithData(&owner, 2, [](const BaseActionData*) {
                  g_log.push_back("prepare.2");
                }));
  bus.AddAction(prepared, ActionDelegateWithData(&owner, 3, [](const BaseActionData*) {
                  g_log.push_back("prepared");
                }));
  bus.TriggerAction(prepare);
  // The outer raise logs prepare.1 and prepared, then the nested one runs from prepare.1 to
  // prepare.2. Only after that does the outer raise log its own prepare.1.end and prepare.2.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"prepare.1", "prepared", "prepare.1", "prepared",
                                      "prepare.1.end", "prepare.2", "prepare.1.end", "prepare.2"}));
  EXPECT_EQ(bus.DispatchDepth(), 0);
}

TEST_F(EventBusTest, AFailingListenerStopsItsDispatchAndTheBusGoesOn) {
  int owner = 0;
  bool fail = true;
  bus.AddAction(id, ActionDelegateWithData(
                        &owner, 1, [](const BaseActionData*) { g_log.push_back("before"); }));
  bus.AddAction(id, ActionDelegateWithData(&owner, 2, [&](const BaseActionData*) {
                  // The failure can be switched off, so the second raise shows that the listener
                  // which threw is still subscribed and that the ones behind it get their turn
                  // again.
                  if (fail) throw std::runtime_error("broken listener");
                }));
  bus.AddAction(id, ActionDelegateWithData(
                        &owner, 3, [](const BaseActionData*) { g_log.push_back("after"); }));
  EXPECT_NO_THROW(bus.TriggerAction(id));
  EXPECT_EQ(g_log, std::vector<std::string>{"before"});
  fail = false;
  g_log.clear();
  bus.TriggerAction(id);
  EXPECT_EQ(g_log, (std::vector<std::string>{"before", "after"}));
  // The depth has to come back to 0 on the failing path too; otherwise the bus would go on
  // counting a raise that is over.
  EXPECT_EQ(bus.DispatchDepth(), 0);
}

TEST_F(EventBusTest, AFailureInANestedRaiseAlsoStopsTheRaiseAroundIt) {
  const int inner = ActionIDHolder::ItemDrop();
  int owner = 0;
  // Throws an int, not a std::exception, so a handler for std::exception alone would let it escape
  // to the caller.
  bus.AddAction(inner, ActionDelegateWithData(&owner, 1, [](const BaseActionData*) { throw 5; }));
  bus.AddAction(inner, ActionDelegateWithData(&owner, 2, [](const BaseActionData*) {
                  g_log.push_back("inner.after");
                }));
  bus.AddAction(id, ActionDelegateWithData(&owner, 3, [&](const BaseActionData*) {
                  bus.TriggerAction(inner);
                  g_log.push_back("outer.rest");
                }));
  bus.AddAction(id, ActionDelegateWithData(
                        &owner, 4, [](const BaseActionData*) { g_log.push_back("outer.after"); }));
  EXPECT_NO_THROW(bus.TriggerAction(id));
  // The missing outer.rest shows that the nested raise does not return normally to the listener
  // that made it. The failure travels on to the outermost raise, which ends there and keeps it
  // from the caller.
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(bus.DispatchDepth(), 0);
}

// The bus holds a listener's owner by handle: once the owner is destroyed its listeners are never
// called, with no unsubscribe code of its own, and the bus forgets them; order of the others holds.
TEST_F(EventBusTest, ListenerOfADestroyedOwnerIsNeverCalled) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  Listener& c = MakeListener("c");
  bus.AddAction(id, a.Delegate());
  bus.AddAction(id, b.Delegate());
  bus.AddAction(id, c.Delegate());
  // Subscribed under a second ID as well, to show that the destroyed owner disappears from each of
  // the two lists.
  bus.AddAction(ActionIDHolder::ItemDrop(), b.Delegate());
  scene.Destroy(b.GetNode());
  engine.Frame();
  // The count is already down to the living owners before anything is raised.
  EXPECT_EQ(bus.ListenerCount(id), 2u);
  bus.TriggerAction(id);
  bus.TriggerAction(ActionIDHolder::ItemDrop());
  EXPECT_EQ(g_log, (std::vector<std::string>{"a", "c"}));

  EXPECT_EQ(bus.ListenerCount(ActionIDHolder::ItemDrop()), 0u);
}

TEST_F(EventBusTest, ClearListenersDropsEverySubscription) {
  Listener& a = MakeListener("a");
  bus.AddAction(id, a.Delegate());
  bus.AddAction(ActionIDHolder::ItemDrop(), a.Delegate());
  bus.ClearListeners();
  bus.TriggerAction(id);
  bus.TriggerAction(ActionIDHolder::ItemDrop());
  EXPECT_TRUE(g_log.empty());
  // Clearing drops the entries themselves, unlike removing listeners one at a time, which keeps an
  // emptied one.
  EXPECT_FALSE(bus.HasListenerObject(id));
}

TEST_F(EventBusTest, ClearingFromInsideADispatchFinishesThatDispatchSafely) {
  Listener& b = MakeListener("b");
  int owner = 0;
  bus.AddAction(id, ActionDelegateWithData(&owner, 1, [&](const BaseActionData*) {
                  g_log.push_back("a");
                  bus.ClearListeners();
                  // A hundred new IDs make the map grow while the raise of id is still running. A
                  // raise that kept a reference to its list inside the map would be left with a
                  // dead one, both after the clearing and after the growth.
                  for (int i = 100; i < 200; ++i)
                    bus.AddAction(i, b.Delegate());  // make the map rehash
                }));
  bus.AddAction(id, b.Delegate());
  bus.TriggerAction(id);
  // b still runs although its subscription to id was cleared before its turn, and it runs once:
  // its new subscriptions are under 100 to 199, which nobody raises.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
