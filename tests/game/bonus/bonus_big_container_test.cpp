// The big-container bonus in a real level: the section's containers replaced by the big
// container before the level and in the middle of a section, the level's lists left without
// destroyed items, three stars while WinAllStars holds, and the bonus off at the section's end.
#include "bonus_fixture.h"

namespace bonus_test {
namespace {

using Halvex::BonusBigContainer;

// Two containers; a milk starts in container 1; three loose groceries of three kinds.
constexpr const char* MIXED_SECTION = R"({"containers": [{"size": [1, 3], "at": [0, 0]},
                                                           {"size": [1, 2], "at": [2, 0]}],
    "groceries": [{"kind": "apple"}, {"kind": "can"}, {"kind": "jam"},
                  {"kind": "milk", "inside": 1}]})";

class BonusBigContainerTest : public BonusLevelFixture {
 protected:
  int stars = -1;
  void SetUp() override {
    BonusLevelFixture::SetUp();
    bus->AddAction(
        Core::ActionIDHolder::OnSectionObjectiveFinish(),
        Core::ActionDelegateWithData(this, 1, [this](const Core::ActionData::BaseActionData* d) {
          if (auto* s = dynamic_cast<const Core::ActionData::SectionObjectiveFinishData*>(d))
            stars = s->star;
          built->OnLevelEnd();  // as the level manager does
        }));
  }

  // No entry of the level's lists names an item that is gone or going.
  void ExpectListsLive() {
    for (const auto* list : {&built->allItems, &*built->unPlacedItems, &*built->PlacedItems})
      for (const auto& ref : *list) {
        EXPECT_TRUE(ref) << "an entry of a destroyed item";
        if (ref) {
          EXPECT_FALSE(ref->GetNode().IsDestroyed()) << ref->GetNode().Name();
        }
      }
  }

  // Every loose grocery into the big container, each on a row of its own, mixed kinds.
  void FillBigContainer() {
    Container& box = SectionContainer(0);
    int row = 0;
    std::vector<Item*> loose;
    for (const auto& r : *built->unPlacedItems) loose.push_back(r.Get());
    for (Item* item : loose) ASSERT_TRUE(Drop(*item, box, row++, 4)) << item->id;
  }
};

TEST_F(BonusBigContainerTest, OnBeforeTheLevelTheSectionIsPlayedInTheBigContainerForThreeStars) {
  MakeLevel(MIXED_SECTION);
  BonusBigContainer::UseBonus();
  EXPECT_TRUE(Big().IsOn());
  StartAndSettle();

  ASSERT_EQ(built->Containers().size(), 1u);
  Container& box = SectionContainer(0);
  EXPECT_EQ(box.GetNode().Name(), "Big Container 7x9");
  EXPECT_EQ(box.GetNode().Parent(), built->_fridgeController->GetCurrentContainersParent());
  EXPECT_EQ(box.GetNode().Parent()->ChildCount(), 1u) << "the section's own containers are gone";
  EXPECT_EQ(box.Rows(), 7);
  EXPECT_EQ(box.Columns(), 9);
  EXPECT_TRUE(built->WinAllStars());
  EXPECT_EQ(built->UnplacedItemsCount(), 3u);
  EXPECT_TRUE(built->PlacedItemsList().empty()) << "the big container holds no starting items";
  ExpectListsLive();
  const size_t all = built->allItems.size();

  FillBigContainer();
  EXPECT_EQ(stars, 3) << "three kinds in one container would score no star without the bonus";
  EXPECT_FALSE(Big().IsOn());
  EXPECT_FALSE(built->WinAllStars());

  // The next section keeps its own container.
  ASSERT_TRUE(built->TryPassNextSection());
  Seconds(2.f);
  ASSERT_EQ(built->Containers().size(), 1u);
  EXPECT_EQ(SectionContainer(0).Rows() * SectionContainer(0).Columns(), 2);
  // Eating finds every item that is left, and nothing else.
  EXPECT_EQ(built->allItems.size(), all);
  ExpectListsLive();
}

TEST_F(BonusBigContainerTest, OnInTheMiddleOfASectionItsContainersAndPlacedItemsGoAtOnce) {
  MakeLevel(MIXED_SECTION);
  StartAndSettle();
  ASSERT_EQ(built->Containers().size(), 2u);
  Item& milk = *built->PlacedItemsList().at(0);
  Item& apple = *Loose("apple").at(0);
  ASSERT_TRUE(Drop(apple, SectionContainer(0), 0, 0));
  Seconds(1.f);
  engine::Node* parent = built->_fridgeController->GetCurrentContainersParent();
  std::vector<engine::Node*> old{&SectionContainer(0).GetNode(), &SectionContainer(1).GetNode()};

  BonusBigContainer::UseBonus();
  ASSERT_EQ(built->Containers().size(), 1u);
  EXPECT_EQ(SectionContainer(0).GetNode().Name(), "Big Container 7x9");
  EXPECT_TRUE(built->WinAllStars());
  EXPECT_TRUE(apple.GetNode().IsDestroyed());
  EXPECT_TRUE(milk.GetNode().IsDestroyed());
  for (engine::Node* n : old) EXPECT_TRUE(n->IsDestroyed());
  EXPECT_TRUE(built->PlacedItemsList().empty());
  EXPECT_EQ(built->UnplacedItemsCount(), 2u) << "the can and the jam stay in the basket";
  engine.Frame();
  EXPECT_EQ(parent->ChildCount(), 1u);
  ExpectListsLive();

  FillBigContainer();
  EXPECT_EQ(stars, 3);
  EXPECT_FALSE(built->WinAllStars());
}

}  // namespace
}  // namespace bonus_test
