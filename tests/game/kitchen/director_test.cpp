// The kitchen director: the door and the walk in at level start, the order of the ending.
#include <algorithm>
#include <set>

#include "kitchen_fixture.h"

namespace kitchen_test {
namespace {

using Core::ActionIDHolder;

class DirectorTest : public KitchenFixture {};

TEST_F(DirectorTest, DoorClosesOnItsOwnTimeAndTheLevelStartsWhenTheKitchenPersonArrives) {
  MakeKitchen();
  Raise(ActionIDHolder::OnTapToPlay());
  EXPECT_TRUE(kitchenPerson->GetNode().ActiveSelf());
  EXPECT_EQ(kitchenPerson->PreviousAnim(), kitchenPerson->Walk);
  ASSERT_NE(kitchenPerson->CurrentEmoteCanvas(), nullptr);
  // Open after doorOpenDuration (0.25), held for the close delay (0.5), closed 0.25 later.
  Seconds(0.3f);
  EXPECT_NEAR(DoorYaw(), 90.f, 0.5f);
  Seconds(0.4f);  // 0.7 s: still open
  EXPECT_NEAR(DoorYaw(), 90.f, 0.5f);
  Seconds(0.15f);  // 0.85 s: closing
  EXPECT_GT(DoorYaw(), 1.f);
  EXPECT_LT(DoorYaw(), 89.f);
  Seconds(0.2f);  // 1.05 s: closed, the kitchen person still on the way
  EXPECT_NEAR(DoorYaw(), 0.f, 0.5f);
  EXPECT_TRUE(raised.empty());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(bags[i]->GetNode().ActiveSelf());
    EXPECT_EQ(bags[i]->GetNode().Parent(),
              (i == 0 ? kitchenPerson->handL : kitchenPerson->handR).Get());
  }
  Seconds(2.f);  // past the 3 s walk
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].action, ActionIDHolder::OnLevelStartedID());
  EXPECT_EQ(kitchenPerson->PreviousAnim(), kitchenPerson->Idle);
  EXPECT_EQ(kitchenPerson->CurrentEmoteCanvas(), nullptr);  // the bubble went on arrival
  for (auto* bag : bags) {
    EXPECT_FALSE(bag->GetNode().ActiveSelf());
    EXPECT_EQ(bag->GetNode().Parent(), bagShelf);
  }
  EXPECT_NEAR(glm::distance(kitchenPerson->Position(), glm::vec3(0.f, 0.f, 1.f)), 0.f, 1e-3f);
}

TEST_F(DirectorTest, ALevelStartRaisedDuringTheWalkInIsNotRaisedAgain) {
  MakeKitchen();
  for (int round = 0; round < 2; ++round) {
    raised.clear();
    Raise(ActionIDHolder::OnTapToPlay());
    Seconds(1.f);
    if (round == 0) Raise(ActionIDHolder::OnLevelStartedID());  // a control script started it
    Seconds(2.5f);
    EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelStartedID()), 1u) << round;
    EXPECT_FALSE(bags[0]->GetNode().ActiveSelf());  // the bags are put away either way
  }
}

// Three guest paths: the timeline of one ending, sampled frame by frame.
TEST_F(DirectorTest, EndingRunsInOrderAndCompletesWhenTheDoorHasClosedBehindTheLastGuest) {
  MakeKitchen(3, 4);
  kitchenPerson->GetNode().SetActive(true);
  Raise(ActionIDHolder::OnEndingStarted());
  const int64_t start = engine::Time::FrameCount();
  int64_t firstEat = -1, firstRun = -1, doorMoves = -1, lastOut = -1;
  std::set<MonoObjects::Person*> sent;
  for (int f = 0; f < FramesFor(6.f) && RaisedCount(ActionIDHolder::PrepareLevelID()) == 0; ++f) {
    engine.Frame();
    const int64_t t = engine::Time::FrameCount() - start;
    for (const auto& g : director->PersonsInUse()) sent.insert(g.Get());
    const auto& inUse = director->PersonsInUse();
    if (firstEat < 0 && !inUse.empty() && inUse[0].Get()->PreviousAnim() == inUse[0].Get()->Eat) {
      firstEat = t;
      for (const auto& g : inUse) {
        EXPECT_EQ(g.Get()->PreviousAnim(), g.Get()->Eat);
        EXPECT_NE(g.Get()->CurrentEmoteCanvas(), nullptr);
      }
      EXPECT_EQ(kitchenPerson->PreviousAnim(), kitchenPerson->Cry);
    }
    if (firstRun < 0 && firstEat >= 0 && !inUse.empty() &&
        inUse[0].Get()->PreviousAnim() == inUse[0].Get()->Run)
      firstRun = t;
    if (lastOut < 0 && firstRun >= 0 && inUse.empty()) lastOut = t;
    if (doorMoves < 0 && std::abs(DoorYaw()) > 0.5f) doorMoves = t;
  }
  EXPECT_EQ(sent.size(), 3u);  // three different guests
  sent.erase(nullptr);
  EXPECT_EQ(sent.size(), 3u);
  // Kitchen walk 0.5 s, guests 1 s: the meal at 1.5 s; back after 0.5 s of eating; out 1 s later.
  EXPECT_NEAR(firstEat, FramesFor(1.5f), 2);
  EXPECT_NEAR(firstRun, FramesFor(2.f), 2);
  EXPECT_NEAR(lastOut, FramesFor(3.f), 2);
  EXPECT_GE(doorMoves, lastOut);  // the door stays shut until the last guest is out
  // Open 0.25, pause 0.25, close 0.25, then completion and preparation in one go.
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0].action, ActionIDHolder::OnLevelCompleted());
  EXPECT_EQ(raised[1].action, ActionIDHolder::PrepareLevelID());
  EXPECT_EQ(raised[0].frame, raised[1].frame);
  EXPECT_NEAR(raised[0].frame - start, FramesFor(3.75f), 3);
  EXPECT_NEAR(DoorYaw(), 0.f, 0.5f);
  // Guests are back in the list and hidden; the list did not grow.
  EXPECT_EQ(director->persons.size(), 4u);
  for (auto* g : guests) EXPECT_FALSE(g->GetNode().ActiveSelf());
  // The kitchen person runs out on its own time (0.5 s from the last guest out), then hides.
  Seconds(0.5f);
  EXPECT_FALSE(kitchenPerson->GetNode().ActiveSelf());
  EXPECT_EQ(kitchenPerson->CurrentEmoteCanvas(), nullptr);
  EXPECT_EQ(pool->IdleCount<MonoObjects::EmoteCanvas>(), 6u);  // every bubble is back
}

TEST_F(DirectorTest, EndingsRepeatWithoutGrowingTheGuestList) {
  MakeKitchen(3, 3);
  for (int level = 0; level < 3; ++level) {
    Raise(ActionIDHolder::OnTapToPlay());
    Seconds(3.5f);
    Raise(ActionIDHolder::OnEndingStarted());
    Seconds(5.f);
  }
  EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelStartedID()), 3u);
  EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelCompleted()), 3u);
  EXPECT_EQ(RaisedCount(ActionIDHolder::PrepareLevelID()), 3u);
  EXPECT_EQ(director->persons.size(), 3u);
  EXPECT_TRUE(director->PersonsInUse().empty());
}

// Fewer guests than paths, or none: the extra paths stay empty and the level still completes.
TEST_F(DirectorTest, TooFewGuestsStillCompleteTheLevel) {
  for (const int guestCount : {0, 1, 2}) {
    SCOPED_TRACE(guestCount);
    raised.clear();
    guests.clear();
    bags.clear();
    MakeKitchen(3, guestCount);
    Raise(ActionIDHolder::OnEndingStarted());
    Seconds(6.f);
    EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelCompleted()), 1u);
    EXPECT_EQ(RaisedCount(ActionIDHolder::PrepareLevelID()), 1u);
    EXPECT_EQ(director->persons.size(), static_cast<size_t>(guestCount));
    director->GetNode().GetScene().Destroy(director->GetNode());
    engine.Frame();
  }
}

}  // namespace
}  // namespace kitchen_test
