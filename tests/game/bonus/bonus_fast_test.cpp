// The fast-fill bonus: the row-by-row layout and its acceptance rule, and fills in a real level:
// the group flies in one item every tenth of a second, each counted as placed when it starts to
// move, items resting in another container come too, and refused or switched-off drops are
// ordinary placements.
#include "bonus_fixture.h"

namespace bonus_test {
namespace {

using Halvex::BonusFast;

struct LayoutCase {
  const char* name;
  int count, containerRows, containerColumns, rows, columns;
  bool accepted;
  std::vector<glm::ivec2> firstCells;  // checked when accepted
};

TEST(BonusFastLayout, AcceptsOnlyGroupsWhoseRowsCoverTheContainer) {
  const LayoutCase cases[] = {
      {"three 1x2 in 2x4", 3, 2, 4, 1, 2, true, {{0, 0}, {0, 2}, {1, 0}}},
      {"four 1x2 in 2x4", 4, 2, 4, 1, 2, true, {{0, 0}, {0, 2}, {1, 0}, {1, 2}}},
      {"one 2x4 in 2x4", 1, 2, 4, 2, 4, true, {{0, 0}}},
      {"two 1x2 in 1x4", 2, 1, 4, 1, 2, true, {{0, 0}, {0, 2}}},
      {"three 1x1 in 3x1", 3, 3, 1, 1, 1, true, {{0, 0}, {1, 0}, {2, 0}}},
      {"one 1x2 smaller than 2x4", 1, 2, 4, 1, 2, false, {}},
      {"two 1x2 fill one row of 2x4", 2, 2, 4, 1, 2, false, {}},
      {"five 1x2 more than 2x4 takes", 5, 2, 4, 1, 2, false, {}},
      {"three 1x1 more than 1x2 takes", 3, 1, 2, 1, 1, false, {}},
      {"two 1x3 leave a gap in 1x7", 2, 1, 7, 1, 3, false, {}},
      {"no items", 0, 2, 2, 1, 1, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layout =
        BonusFast::LayOut(c.count, c.containerRows, c.containerColumns, c.rows, c.columns);
    EXPECT_EQ(layout.accepted, c.accepted);
    if (!c.accepted) continue;
    ASSERT_EQ(layout.firstCells.size(), c.firstCells.size());
    for (size_t k = 0; k < c.firstCells.size(); ++k) {
      EXPECT_EQ(layout.firstCells[k], c.firstCells[k]) << k;
      // Offsets from the container's centre to the item's centre, one unit per cell.
      const glm::vec3 centre(
          static_cast<float>(c.firstCells[k].y) + c.columns * 0.5f - c.containerColumns * 0.5f, 0.f,
          static_cast<float>(c.firstCells[k].x) + c.rows * 0.5f - c.containerRows * 0.5f);
      EXPECT_TRUE(Near(layout.positions[k], centre)) << k;
    }
  }
}

// Container 0 is 2 x 4; container 1 (1 x 3) holds a butter from the start; two more butters and
// an apple drop into the basket.
constexpr const char* FILL_SECTION = R"({"containers": [{"size": [2, 4], "at": [0, 0]},
                                                          {"size": [1, 3], "at": [4, 0]}],
    "groceries": [{"kind": "butter", "count": 2}, {"kind": "apple"},
                  {"kind": "butter", "inside": 1}]})";

class BonusFastTest : public BonusLevelFixture {};

TEST_F(BonusFastTest, ADropPullsTheWholeKindInOneItemEveryTenthOfASecond) {
  MakeLevel(FILL_SECTION);
  StartAndSettle();
  Container& big = SectionContainer(0);
  Container& other = SectionContainer(1);
  ASSERT_EQ(other.items.size(), 1u);
  Item& starter = *other.items[0];
  auto butters = Loose("butter");
  ASSERT_EQ(butters.size(), 2u);
  ASSERT_EQ(Fast().ItemDic().at("butter").size(), 3u) << "loose ones first, then the starter";
  EXPECT_EQ(Fast().ItemDic().at("butter")[2].Get(), &starter);

  BonusFast::UseBonus();
  ASSERT_TRUE(Fast().IsOn());
  // Dropped on the back right: the fill lays it out at the front left all the same.
  ASSERT_TRUE(Drop(*butters[0], big, 1, 2));
  EXPECT_EQ(Loose("butter").size(), 1u) << "the second butter has not started yet";

  engine.Frames(3);
  EXPECT_EQ(Loose("butter").size(), 1u);
  engine.Frames(5);  // past 0.1 s: the second one starts and counts as placed at once
  EXPECT_TRUE(Loose("butter").empty());
  EXPECT_FALSE(
      Near(butters[1]->GetNode().Position(), big.GetNode().Position() + glm::vec3(1, 0, -0.5f)))
      << "still on its way";
  Seconds(1.f);

  const glm::vec3 at = big.GetNode().Position();
  EXPECT_TRUE(Near(butters[0]->GetNode().Position(), at + glm::vec3(-1, 0, -0.5f)));
  EXPECT_TRUE(Near(butters[1]->GetNode().Position(), at + glm::vec3(1, 0, -0.5f)));
  EXPECT_TRUE(Near(starter.GetNode().Position(), at + glm::vec3(-1, 0, 0.5f)));
  for (Item* i : {butters[0], butters[1], &starter}) {
    EXPECT_EQ(i->GetNode().Parent(), &big.GetNode()) << i->GetNode().Name();
    EXPECT_EQ(i->container.Get(), &big);
  }
  // The grid says what is shown: the starter's old cells are free, the fill's cells taken.
  EXPECT_TRUE(other.items.empty());
  for (const auto& c : other.cells) EXPECT_FALSE(c->IsGridOccupied());
  EXPECT_EQ(CellAt(big, 0, 0).holdingItem.Get(), butters[0]);
  EXPECT_EQ(CellAt(big, 0, 3).holdingItem.Get(), butters[1]);
  EXPECT_EQ(CellAt(big, 1, 1).holdingItem.Get(), &starter);
  EXPECT_FALSE(CellAt(big, 1, 2).IsGridOccupied()) << "the dropped butter left the cells it hit";
  // The container's own placement recorded the dropped one; the fill records all three.
  EXPECT_EQ(big.items.size(), 4u);
  EXPECT_EQ(built->UnplacedItemsCount(), 1u) << "only the apple is left";
}

TEST_F(BonusFastTest, RefusedOrSwitchedOffDropsAreOrdinaryPlacements) {
  MakeLevel(FILL_SECTION);
  StartAndSettle();
  Container& big = SectionContainer(0);

  // Off: the other butters stay in the basket.
  auto butters = Loose("butter");
  ASSERT_TRUE(Drop(*butters[0], big, 0, 0));
  Seconds(1.f);
  EXPECT_EQ(Loose("butter").size(), 1u);
  EXPECT_TRUE(Near(butters[0]->GetNode().Position(),
                   CellAt(big, 0, 0).WorldPosition() + glm::vec3(0.5f, 0, 0), 0.05f));

  // On, but one apple cannot cover a 2 x 4 container: it stays where it was put.
  BonusFast::UseBonus();
  Item& apple = *Loose("apple")[0];
  ASSERT_TRUE(Drop(apple, big, 1, 0));
  Seconds(1.f);
  EXPECT_TRUE(Near(apple.GetNode().Position(), CellAt(big, 1, 0).WorldPosition(), 0.05f));
  EXPECT_EQ(CellAt(big, 1, 0).holdingItem.Get(), &apple);
  EXPECT_EQ(Loose("butter").size(), 1u);

  // The third butter's place would be under the apple: refused too.
  ASSERT_TRUE(Drop(*butters[1], big, 0, 2));
  Seconds(1.f);
  EXPECT_EQ(CellAt(big, 1, 0).holdingItem.Get(), &apple);
  EXPECT_EQ(CellAt(big, 1, 1).holdingItem.Get(), nullptr);
  EXPECT_EQ(CellAt(big, 0, 2).holdingItem.Get(), butters[1]);

  // The end of the section switches it off.
  built->OnLevelEnd();
  EXPECT_FALSE(Fast().IsOn());
}

}  // namespace
}  // namespace bonus_test

namespace bonus_test {
namespace {

// A bonus subscribes to its use hook and to the level's events with itself as owner: once it is
// destroyed nothing calls it, and it needs no code of its own to leave.
TEST_F(BonusFastTest, DestroyedBonusesAreNoLongerCalledByTheirHookOrTheLevel) {
  Level& level = MakeLevel(FILL_SECTION);
  auto& fastHook = Halvex::UseBonusHook<BonusFast>::OnUseBonus;
  auto& bigHook = Halvex::UseBonusHook<Halvex::BonusBigContainer>::OnUseBonus;
  engine::Event<>* events[] = {&fastHook, &bigHook, &level.OnStart, &level.OnSetupContainersDone,
                               &level.OnWin};
  std::vector<size_t> before;
  for (auto* e : events) before.push_back(e->Count());
  engine::Node* nodes[] = {&Fast().GetNode(), &Big().GetNode()};
  scene().Destroy(*nodes[0]);
  if (nodes[1] != nodes[0]) scene().Destroy(*nodes[1]);
  engine.Frame();
  // OnStart: the fast fill; OnSetupContainersDone: the big container; OnWin: both.
  const size_t dropped[] = {1, 1, 1, 1, 2};
  for (size_t i = 0; i < std::size(events); ++i)
    EXPECT_EQ(events[i]->Count(), before[i] - dropped[i]) << i;
  BonusFast::UseBonus();
  Halvex::BonusBigContainer::UseBonus();
  StartAndSettle();  // the section's set-up raises OnStart and OnSetupContainersDone
  level.OnWin.Invoke();
  EXPECT_EQ(built->UnplacedItemsCount(), 3u);  // no bonus moved anything
}

}  // namespace
}  // namespace bonus_test
