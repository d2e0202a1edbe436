// A whole fridge section built from a description: several containers, the basket and a set of
// items, played through holds and releases.
#include "grid_fixture.h"

namespace grid_test {
namespace {

using SectionTest = GridFixture;

constexpr std::string_view FREEZER = R"({
  "containers": [{"rows": 2, "columns": 2, "position": [0, 0, 0]},
                 {"rows": 1, "columns": 3, "position": [4, 0, 0]}],
  "basket": {"position": [0, 0, -8]},
  "items": [{"rows": 1, "columns": 2, "id": "peas", "count": 2},
            {"rows": 1, "columns": 1, "id": "ice", "count": 3}]
})";

TEST_F(SectionTest, ASectionIsBuiltFromItsDescription) {
  Authoring::Section s = AddSection(FREEZER);
  ASSERT_EQ(s.containers.size(), 2u);
  EXPECT_EQ(s.containers[1]->GetNode().Name(), "Container 1x3");
  ASSERT_NE(s.basket, nullptr);
  ASSERT_EQ(s.items.size(), 5u);
  EXPECT_EQ(s.items[0]->id, "peas");
  EXPECT_EQ(s.items[4]->columns, 1);
  for (Item* i : s.items) EXPECT_TRUE(i->IsActive());
}

TEST_F(SectionTest, ABadDescriptionNamesWhereItIsWrong) {
  auto s = Authoring::MakeSection(*library, level, R"({"containers": [{"rows": -2}]})");
  ASSERT_FALSE(s);
  EXPECT_NE(s.Error().find("/containers/0"), std::string::npos) << s.Error();
  EXPECT_FALSE(Authoring::MakeSection(*library, level, "not json"));
}

TEST_F(SectionTest, PlayingASectionFillsOneContainerWithOneKind) {
  Authoring::Section s = AddSection(FREEZER);
  Container& box = *s.containers[0];
  Container& shelf = *s.containers[1];
  for (Item* i : s.items) s.basket->Spawn(*i);
  Seconds(1.f);  // they fall into the basket
  // Both peas into the 2 x 2 box: filled with one kind.
  ASSERT_TRUE(PlaceAt(*s.items[0], {0, 0, -0.5f}));
  ASSERT_TRUE(PlaceAt(*s.items[1], {0, 0, 0.5f}));
  EXPECT_TRUE(box.IsContainerFilled());
  EXPECT_EQ(LogCount("Container is Filled"), 1);
  // The three ice cubes fill the shelf.
  for (int k = 0; k < 3; ++k)
    ASSERT_TRUE(PlaceAt(*s.items[static_cast<size_t>(2 + k)], CellAt(shelf, 0, k).WorldPosition()));
  EXPECT_EQ(LogCount("Container is Filled"), 2);
  EXPECT_EQ(shelf.items.size(), 3u);
  Seconds(2.f);
  EXPECT_EQ(AdRequests(), 2);
  // Dropped over the basket, a placed item leaves its container.
  Item& peas = *s.items[0];
  HoldAt(peas, s.basket->GetNode().Position());
  EXPECT_FALSE(Release(peas));
  EXPECT_EQ(box.items.size(), 1u);
  EXPECT_FALSE(box.IsContainerFilled());
}

}  // namespace
}  // namespace grid_test
