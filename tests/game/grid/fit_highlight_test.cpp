// The fit test and the live highlight of a held item, over real container cells.
#include "grid_fixture.h"

namespace grid_test {
namespace {

class FitHighlightTest : public GridFixture {
 protected:
  Container* a = nullptr;  // 2 x 3 at the origin: cells at x -1..1, z -0.5, 0.5
  Container* b = nullptr;  // its neighbour on the right: cells at x 2..4
  Item* item = nullptr;    // 2 x 3
  void SetUp() override {
    GridFixture::SetUp();
    a = &AddContainer(2, 3, {0, 0, 0});
    b = &AddContainer(2, 3, {3, 0, 0});
    item = &AddItem(2, 3, "milk");
  }
  int Shown(const engine::Color& colour) const {
    int n = 0;
    for (Container* c : {a, b})
      for (const auto& cell : c->cells)
        if (cell->ShownColor() == colour) ++n;
    return n;
  }
};

struct FitCase {
  const char* name;
  glm::vec3 at;      // where the item's origin is held over
  bool occupyFirst;  // a one-cell item sits on a's first cell
  size_t found;      // container cells under the item
  bool fits;
};

TEST_F(FitHighlightTest, EveryCellUnderTheItemShowsWhetherItFits) {
  const FitCase cases[] = {
      {"all six over free cells of one container", {0, 0, 0}, false, 6, true},
      {"a column over the edge", {-1, 0, 0}, false, 4, false},
      {"across two containers", {1, 0, 0}, false, 6, false},
      {"over one occupied cell", {0, 0, 0}, true, 6, false},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Item* blocker = nullptr;
    if (c.occupyFirst) {
      blocker = &AddItem(1, 1, "egg");
      ASSERT_TRUE(PlaceAt(*blocker, CellAt(*a, 0, 0).WorldPosition()));
    }
    HoldAt(*item, c.at);
    Seconds(0.35f);  // the pass after the first, which ran where the item was picked up
    EXPECT_EQ(item->currentHighlightedCells.size(), c.found);
    const engine::Color& on = c.fits ? engine::Color(0, 1, 0, 1) : engine::Color(1, 0, 0, 1);
    EXPECT_EQ(Shown(on), static_cast<int>(c.found));
    EXPECT_EQ(Shown(c.fits ? engine::Color(1, 0, 0, 1) : engine::Color(0, 1, 0, 1)), 0);
    // Released where it fits or not: every highlight is gone afterwards.
    item->Move({0, 5, 20});
    Release(*item);
    EXPECT_EQ(Shown(engine::Color(0, 1, 0, 1)) + Shown(engine::Color(1, 0, 0, 1)), 0);
    if (blocker) {
      engine.GetScene().Destroy(blocker->GetNode());
      CellAt(*a, 0, 0).holdingItem.Reset();
    }
    Seconds(0.1f);
  }
}

TEST_F(FitHighlightTest, MovingAwayRestoresEveryCellTouchedDuringTheHold) {
  HoldAt(*item, {0, 0, 0});
  Seconds(0.35f);
  EXPECT_EQ(Shown(engine::Color(0, 1, 0, 1)), 6);
  item->Move({1, HOLD_HEIGHT, 0});
  Seconds(0.3f);
  EXPECT_EQ(Shown(engine::Color(1, 0, 0, 1)), 6);
  EXPECT_EQ(item->highlightedCells.size(), 8u);  // every cell touched, once each
  item->Move({0, 5, 20});
  Seconds(0.3f);
  EXPECT_TRUE(item->currentHighlightedCells.empty());
  EXPECT_EQ(Shown(engine::Color(0, 1, 0, 1)) + Shown(engine::Color(1, 0, 0, 1)), 0);
}

TEST_F(FitHighlightTest, TheHighlightLagsByUpToOneInterval) {
  HoldAt(*item, {0, 0, 0});
  engine.Frames(3);
  EXPECT_EQ(Shown(engine::Color(0, 1, 0, 1)), 0);  // the first pass ran where it was picked up
  Seconds(0.3f);
  EXPECT_EQ(Shown(engine::Color(0, 1, 0, 1)), 6);
}

TEST_F(FitHighlightTest, AnItemFitsBackOntoItsOwnPlaceWhileHeld) {
  ASSERT_TRUE(PlaceAt(*item, {0, 0, 0}));
  HoldAt(*item, {0, 0, 0});
  Seconds(0.35f);
  EXPECT_EQ(Shown(engine::Color(0, 1, 0, 1)), 6);
}

}  // namespace
}  // namespace grid_test
