// The level: section set-up, the placed and unplaced lists, scoring, resetting, hiding, eating.
#include "level_fixture.h"

namespace level_test {
namespace {

using LevelTest = LevelFixture;
using Core::ActionIDHolder;

// The integer formula is the ceiling of 3u / n: for 2 of 3 it is (6 + 2) / 3 = 2, for 1 of 4 it is
// (3 + 3) / 4 = 1. A float share rounded slightly upwards would give one star too many, so every
// pair up to twelve containers is compared.
TEST(LevelStars, SinglePrecisionShareGivesTheExactCeilingForOneToTwelveContainers) {
  EXPECT_EQ(Level::Stars(2, 3), 2);
  EXPECT_EQ(Level::Stars(3, 4), 3);
  EXPECT_EQ(Level::Stars(1, 4), 1);
  EXPECT_EQ(Level::Stars(0, 4), 0);
  for (int n = 1; n <= 12; ++n)
    for (int u = 0; u <= n; ++u)
      EXPECT_EQ(Level::Stars(u, n), (3 * u + n - 1) / n) << u << " of " << n;
}

// A section about to be finished. The target container may start with at most two items, because
// it has three cells and the loose item takes the next one.
struct ScoreCase {
  const char* name;
  std::vector<ContainerSpec> containers;  // what starts inside each
  std::string loose;                      // the one loose item ...
  size_t into;                            // ... placed into this container, next free cell
  bool winAllStars;
  int stars;
};

class LevelScoreTest : public LevelFixture, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(LevelScoreTest, PlacingTheLastItemScoresTheSection) {
  const ScoreCase& c = GetParam();
  SectionSpec s;
  s.containers = c.containers;
  s.loose = {c.loose};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  b.level->SetWinAllStars(c.winAllStars);
  RecordBus({ActionIDHolder::OnSectionObjectiveFinish()});
  b.level->Initialize(1);
  b.level->StartLevel();
  WaitForSetup(1);
  // Start items count as placed once the set-up is done, so the loose item is the only one that
  // still keeps the section open.
  size_t startCount = 0;
  for (const auto& plan : c.containers) startCount += plan.start.size();
  ASSERT_EQ(b.level->PlacedItemsList().size(), startCount);
  ASSERT_EQ(b.level->UnplacedItemsCount(), 1u);

  Container& target = *b.containers[0][c.into];
  // Start items fill the cells from 0 upwards, so their number is also the index of the first free
  // cell.
  const int cell = static_cast<int>(c.containers[c.into].start.size());
  ASSERT_TRUE(PlaceOnto(*b.level, *b.looseItems[0][0], target, cell));
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].star, c.stars);
  // Ten for each placed item, whatever the stars: four start items and the loose one give 50.
  EXPECT_EQ(raised[0].money, static_cast<int>(startCount + 1) * 10);
}

// Stars follow the share of containers holding a single kind. In the first case milk joins milk
// and egg stands alone, so 2 of 3 give two stars. Three empty containers beside a mixed one are 3
// of 4 and give three, and one uniform container of four still gives one, as the share is rounded
// up.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelScoreTest,
    ::testing::Values(
        ScoreCase{"TwoUniformOneMixed",
                  {{{"milk"}}, {{"egg"}}, {{"milk", "juice"}}},
                  "milk",
                  0,
                  false,
                  2},
        ScoreCase{
            "AllMixed", {{{"milk", "egg"}}, {{"egg", "juice"}}, {{"juice"}}}, "milk", 2, false, 0},
        ScoreCase{"AllMixedWithWinAllStars",
                  {{{"milk", "egg"}}, {{"egg", "juice"}}, {{"juice"}}},
                  "milk",
                  2,
                  true,
                  3},
        ScoreCase{
            "EmptyContainersCountAsUniform", {{{"milk", "egg"}}, {}, {}, {}}, "milk", 0, false, 3},
        ScoreCase{"OneUniformOfFour",
                  {{{"milk", "egg"}}, {{"egg", "juice"}}, {{"jam", "egg"}}, {}},
                  "egg",
                  3,
                  false,
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// Two items start in a container, and one and three are loose, which makes 6 over all sections,
// although only the first section is about to be played.
TEST_F(LevelTest, InitializeListsItemsInContainersAndLooseItemsOfEverySection) {
  SectionSpec a;
  a.containers = {{{"milk", "egg"}}};
  a.loose = {"jam"};
  SectionSpec b2;
  b2.loose = {"jam", "jam", "tea"};
  BuiltLevel b = BuildLevel({a, b2, {}, {}});
  b.level->Initialize(1);
  EXPECT_EQ(b.level->GetData().TotalItemCount, 6);
  for (Item* i : b.startItems[0]) EXPECT_FALSE(i->IsActive());  // kinematic, cells and collider off
  engine.Frame();
  for (const auto& list : b.looseItems)
    for (Item* i : list)
      EXPECT_FALSE(i->GetNode().ActiveSelf()) << "loose items are hidden before the first frame";
}

// Follows the set-up in time: the start event comes at once, the containers after 0.8 s, then the
// loose items one after the other. The next-section event is recorded as well, to show that the
// first section doesn't raise it.
TEST_F(LevelTest, SetUpSwitchesContainersOnPlacesStartItemsThenSpawnsLooseItemsOneByOne) {
  SectionSpec s;
  s.containers = {{{"milk"}}, {}};
  s.loose = {"jam", "tea", "egg"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  std::vector<std::string> events;
  b.level->OnStart.Add([&] { events.push_back("start"); });
  b.level->OnSetupContainersDone.Add([&] { events.push_back("containers"); });
  b.level->OnNextSection.Add([&] { events.push_back("next"); });
  b.level->Initialize(1);
  b.level->StartLevel();
  EXPECT_EQ(events, std::vector<std::string>{"start"});
  EXPECT_FALSE(b.level->IsContainersSetup());
  Seconds(0.7f);
  EXPECT_FALSE(b.level->IsContainersSetup()) << "containers wait 0.8 s";
  // Now at 0.9 s: the containers are done and the first loose item is out, while the third is due
  // only at about 1.0 s.
  Seconds(0.2f);
  EXPECT_TRUE(b.level->IsContainersSetup());
  EXPECT_EQ(events, (std::vector<std::string>{"start", "containers"}));
  ASSERT_EQ(b.level->Containers().size(), 2u);
  EXPECT_EQ(b.level->PlacedItemsList().size(), 1u);
  EXPECT_EQ(b.containers[0][0]->items.size(), 1u);
  // The first loose item went at once, the others follow 0.1 s apart.
  EXPECT_TRUE(b.looseItems[0][0]->GetNode().ActiveSelf());
  EXPECT_FALSE(b.looseItems[0][2]->GetNode().ActiveSelf());
  // Brings the time to 1.15 s, past the turn of the third item.
  Seconds(0.25f);
  EXPECT_TRUE(b.looseItems[0][2]->GetNode().ActiveSelf());
  EXPECT_EQ(b.level->UnplacedItemsCount(), 3u);
  // The start item is listed a second time by the set-up.
  EXPECT_EQ(b.level->GetData().TotalItemCount, 5);
}

// Stopping holds back only the loose items; the containers are still set up.
TEST_F(LevelTest, WithStopTheSetUpSpawnsNothing) {
  SectionSpec s;
  s.loose = {"jam", "tea"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  b.level->SetStop(true);
  b.level->Initialize(1);
  b.level->StartLevel();
  WaitForSetup(2);
  EXPECT_TRUE(b.level->IsContainersSetup());
  EXPECT_EQ(b.level->UnplacedItemsCount(), 0u);
  for (Item* i : b.looseItems[0]) EXPECT_FALSE(i->GetNode().ActiveSelf());
}

// The result comes from the placement that empties the unplaced list. Here that list is empty from
// the start, so no placement happens and nothing is raised.
TEST_F(LevelTest, ASectionWithoutLooseItemsIsNotScoredAtSetUp) {
  SectionSpec s;
  s.containers = {{{"milk", "milk"}}};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  RecordBus({ActionIDHolder::OnSectionObjectiveFinish()});
  b.level->Initialize(1);
  b.level->StartLevel();
  WaitForSetup(0);
  EXPECT_EQ(b.level->PlacedItemsList().size(), 2u);
  EXPECT_EQ(b.level->UnplacedItemsCount(), 0u);
  EXPECT_TRUE(raised.empty());
}

// Listeners to OnRemoveItem can count on the section's result being out already, and listeners to
// the result run before the basket's fireworks begin.
TEST_F(LevelTest, TheLastPlacementRaisesTheResultBeforeOnRemoveItemAndBeforeTheFireworks) {
  SectionSpec s;
  s.loose = {"milk", "milk"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  std::vector<std::string> order;
  auto fireworksRunning = [&] { return engine.Routines().CountNamed(b.basket, "Fireworks"); };
  // A delegate of its own instead of RecordBus: it writes into the same list as OnRemoveItem,
  // which shows the order between the two, and it looks at the fireworks while the event is being
  // raised.
  bus->AddAction(
      ActionIDHolder::OnSectionObjectiveFinish(),
      Core::ActionDelegateWithData(this, 1, [&](const Core::ActionData::BaseActionData*) {
        order.push_back("finish");
        EXPECT_EQ(fireworksRunning(), 0u);
      }));
  b.level->OnRemoveItem.Add([&](Item&) { order.push_back("remove"); });
  b.level->Initialize(1);
  b.level->StartLevel();
  WaitForSetup(2);
  Container& c = *b.containers[0][0];
  ASSERT_TRUE(PlaceOnto(*b.level, *b.looseItems[0][0], c, 0));
  EXPECT_EQ(order, std::vector<std::string>{"remove"});
  ASSERT_TRUE(PlaceOnto(*b.level, *b.looseItems[0][1], c, 1));
  EXPECT_EQ(order, (std::vector<std::string>{"remove", "finish", "remove"}));
  EXPECT_EQ(fireworksRunning(), 1u);
}

// An item is either placed or unplaced. AddItem moves it to the unplaced list and RemoveItem to
// the placed one; a repeated call changes neither list and raises no event, and only the repeated
// AddItem leaves a log line.
TEST_F(LevelTest, RemoveAndAddKeepTheListsAndGuardRepeats) {
  SectionSpec s;
  s.loose = {"milk", "egg"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  int added = 0, removed = 0;
  b.level->OnAddItem.Add([&](Item&) { ++added; });
  b.level->OnRemoveItem.Add([&](Item&) { ++removed; });
  b.level->Initialize(1);
  b.level->StartLevel();
  WaitForSetup(2);
  Item& milk = *b.looseItems[0][0];
  b.level->AddItem(milk);  // already unplaced
  EXPECT_EQ(LogCount("Already placed Item"), 1);
  EXPECT_EQ(added, 0);
  ASSERT_TRUE(PlaceOnto(*b.level, milk, *b.containers[0][0], 0));
  EXPECT_EQ(removed, 1);
  b.level->RemoveItem(milk);  // not unplaced: ignored silently
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(b.level->PlacedItemsList().size(), 1u);
  b.level->AddItem(milk);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(b.level->UnplacedItemsCount(), 2u);
  EXPECT_TRUE(b.level->PlacedItemsList().empty());
}

// Placing an item takes it out of the item parent while the spawning is still going through the
// items there. The ones behind it must still get their turn, and the section must not count as
// finished because no spawned item is left.
TEST_F(LevelTest, AnItemPlacedWhileTheBasketFillsNeitherSkipsTheNextOneNorEndsTheSection) {
  SectionSpec s;
  s.loose = {"milk", "egg", "jam"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  RecordBus({ActionIDHolder::OnSectionObjectiveFinish()});
  b.level->Initialize(1);
  b.level->StartLevel();
  Seconds(0.9f);  // the first loose item has just been spawned
  Item& first = *b.looseItems[0][0];
  ASSERT_TRUE(first.GetNode().ActiveSelf());
  // Placed at once: it leaves the item parent while the others wait to be spawned.
  first.Hold(*playerData);
  first.Move(CellAt(*b.containers[0][0], 0, 0).WorldPosition() +
             glm::vec3(0, grid_test::HOLD_HEIGHT, 0));
  ASSERT_TRUE(first.TryToPlace(0.f, true));
  b.level->RemoveItem(first);
  // Reaches 1.4 s, by which time the second and third items, due at about 0.9 s and 1.0 s, have
  // been spawned.
  Seconds(0.5f);
  EXPECT_TRUE(raised.empty()) << "the items still to come count as unplaced";
  for (Item* i : b.looseItems[0]) EXPECT_TRUE(i->GetNode().ActiveSelf()) << i->id;
  EXPECT_EQ(b.level->UnplacedItemsCount(), 2u);
}

// An undo of one step: with milk and then egg placed, only egg goes back to the unplaced list, and
// its cell in the container becomes free.
TEST_F(LevelTest, ResetItemsSendsBackOnlyTheMostRecentlyPlacedItem) {
  SectionSpec s;
  s.loose = {"milk", "egg", "jam"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  b.level->Initialize(1);
  b.level->StartLevel();
  WaitForSetup(3);
  b.level->ResetItems();  // nothing placed: nothing happens
  EXPECT_EQ(b.level->UnplacedItemsCount(), 3u);
  Container& c = *b.containers[0][0];
  ASSERT_TRUE(PlaceOnto(*b.level, *b.looseItems[0][0], c, 0));
  ASSERT_TRUE(PlaceOnto(*b.level, *b.looseItems[0][1], c, 1));
  Item& egg = *b.looseItems[0][1];
  // Read before the reset, since the item begins to move from here.
  const glm::vec3 from = egg.GetNode().Position();
  b.level->ResetItems();
  ASSERT_EQ(b.level->PlacedItemsList().size(), 1u);
  EXPECT_EQ(b.level->PlacedItemsList()[0].Get(), b.looseItems[0][0]);
  EXPECT_EQ(b.level->UnplacedItemsCount(), 2u);
  Seconds(0.3f);
  // The item first rises five units straight up; only after that does it become a child of the
  // basket.
  EXPECT_TRUE(Near(egg.GetNode().Position(), from + glm::vec3(0, 5, 0), 0.05f));
  Seconds(0.1f);
  EXPECT_EQ(egg.GetNode().Parent(), &b.basket->GetNode());
  EXPECT_EQ(c.items.size(), 1u);
}

TEST_F(LevelTest, PassingAfterTheLastSectionSendsTheBasketAwayOverOnePointThreeSeconds) {
  BuiltLevel b = BuildLevel({SectionSpec{}, SectionSpec{}, SectionSpec{}, SectionSpec{}});
  int next = 0, starts = 0;
  b.level->OnNextSection.Add([&] { ++next; });
  b.level->OnStart.Add([&] { ++starts; });
  b.level->Initialize(1);
  b.level->StartLevel();
  EXPECT_EQ(next, 0) << "not for the first section";
  for (int s = 1; s < 4; ++s) {
    // Gives each section time to get past the 0.8 s its containers wait before the next pass.
    Seconds(1.f);
    EXPECT_TRUE(b.level->HasNextSection());
    ASSERT_TRUE(b.level->TryPassNextSection());
    EXPECT_EQ(next, s);
  }
  Seconds(1.1f);
  ASSERT_EQ(b.level->Containers().size(), 1u);
  EXPECT_EQ(b.level->Containers()[0].Get(), b.containers[3][0]);
  EXPECT_FALSE(b.containers[0][0]->cells[0]->GetNode().ActiveSelf())
      << "finished sections are switched off";
  EXPECT_FALSE(b.level->HasNextSection());
  const glm::vec3 from = b.basket->GetNode().Position();
  // False means that there was no section to pass to; the same call sends the basket on its way.
  EXPECT_FALSE(b.level->TryPassNextSection());
  EXPECT_EQ(next, 3);
  // One start from StartLevel and one from each of the three successful passes.
  EXPECT_EQ(starts, 4) << "no set-up after the last section";
  // After 1.0 s of the 1.3 s the basket has to be away from both ends, which shows that it travels
  // and doesn't jump; the further 0.35 s takes it past the arrival.
  Seconds(1.f);
  EXPECT_FALSE(Near(b.basket->GetNode().Position(), b.basketStart->Position(), 0.1f));
  EXPECT_FALSE(Near(b.basket->GetNode().Position(), from, 0.1f));
  Seconds(0.35f);
  EXPECT_TRUE(Near(b.basket->GetNode().Position(), b.basketStart->Position()));
  b.level->OnLevelEnd();
  EXPECT_TRUE(b.level->HasReachEnd());
}

// Ending a section sets isAtEnd, but HasReachEnd is true only if no section is left as well; the
// level here is still at its first.
TEST_F(LevelTest, OnLevelEndPlaysConfettiRaisesOnWinAndMarksTheEnd) {
  BuiltLevel b = BuildLevel({SectionSpec{}, {}, {}, {}});
  int wins = 0;
  b.level->OnWin.Add([&] { ++wins; });
  b.level->OnLevelEnd();
  EXPECT_TRUE(b.confetti->IsPlaying());
  EXPECT_EQ(wins, 1);
  EXPECT_TRUE(b.level->isAtEnd);
  EXPECT_FALSE(b.level->HasReachEnd()) << "sections are left";
}

// One item of each list is on show, the milk placed and the egg unplaced, so a call that went
// through only one list would fail.
TEST_F(LevelTest, HideItemsHidesTheSectionsPlacedAndUnplacedItems) {
  SectionSpec s;
  s.containers = {{{"milk"}}};
  s.loose = {"egg"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  b.level->Initialize(1);
  b.level->StartLevel();
  WaitForSetup(1);
  b.level->HideItems();
  EXPECT_FALSE(b.startItems[0][0]->GetNode().ActiveSelf());
  EXPECT_FALSE(b.looseItems[0][0]->GetNode().ActiveSelf());
}

// Ten items leave AllItemsList in two batches of five, the second within 0.05 s. An item leaves
// the list when its flight begins, so the list is empty well before the items have shrunk away.
TEST_F(LevelTest, EatingMakesEveryItemFlyAwayInBatches) {
  SectionSpec s;
  s.containers = {{{"milk", "egg"}}};
  s.loose = {"a", "b", "c", "d", "e", "f", "g", "h"};
  BuiltLevel b = BuildLevel({s, {}, {}, {}});
  b.level->Initialize(1);
  ASSERT_EQ(b.level->AllItemsList().size(), 10u);
  // Initialize hides the loose items. They are switched on here so that finding them inactive at
  // the end is due to the flight.
  for (Item* i : b.looseItems[0]) i->GetNode().SetActive(true);
  b.level->EatItems();
  EXPECT_EQ(b.level->AllItemsList().size(), 5u) << "the first batch goes at once";
  Seconds(0.05f);
  EXPECT_TRUE(b.level->AllItemsList().empty());
  Seconds(1.1f);
  for (Item* i : b.looseItems[0]) {
    EXPECT_FALSE(i->GetNode().ActiveSelf());
    EXPECT_TRUE(Near(i->GetNode().LocalScale(), glm::vec3(0.f)));
  }
}

// The level is still valid right after the call, so code running in the same frame can go on using
// it.
TEST_F(LevelTest, DestroyLevelRemovesItsNodeAtTheEndOfTheFrame) {
  BuiltLevel b = BuildLevel({SectionSpec{}, {}, {}, {}});
  engine::Ref<Level> ref(b.level);
  b.level->DestroyLevel();
  EXPECT_TRUE(ref);
  engine.Frame();
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace level_test
