// The cell grid: indexing, switching, colours, and moving an owner at once or by a tween.
#include "grid_fixture.h"

namespace grid_test {
namespace {

using CellularTest = GridFixture;

// The index is row * columns + column: in this grid of 3 columns, k = 4 is row 1, column 1. The
// location stores the row in x and the column in y.
TEST_F(CellularTest, CellsAreIndexedRowByRowColumnFastest) {
  Container& c = AddContainer(2, 3);
  ASSERT_EQ(c.cells.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(&CellAt(c, k / 3, k % 3), c.cells[static_cast<size_t>(k)].Get()) << k;
    EXPECT_EQ(c.cells[static_cast<size_t>(k)]->location, glm::ivec2(k / 3, k % 3));
  }
  // Columns along x, rows along z, one cell apart.
  EXPECT_TRUE(Near(CellAt(c, 0, 1).WorldPosition() - CellAt(c, 0, 0).WorldPosition(), {1, 0, 0}));
  EXPECT_TRUE(Near(CellAt(c, 1, 0).WorldPosition() - CellAt(c, 0, 0).WorldPosition(), {0, 0, 1}));
  EXPECT_TRUE(Near(CellAt(c, 0, 0).Down(), {0, -1, 0}));
}

TEST_F(CellularTest, OwnersStartSwitchedOffAndSwitchTheirCells) {
  Container& c = AddContainer(1, 2, {0, 0, 0}, /*active=*/false);
  for (const auto& cell : c.cells) EXPECT_FALSE(cell->GetNode().ActiveSelf());
  c.Activate();
  for (const auto& cell : c.cells) EXPECT_TRUE(cell->GetNode().ActiveSelf());
  Item& item = AddItem(1, 1);
  EXPECT_TRUE(item.IsActive());
  item.DeActivate();
  EXPECT_FALSE(item.IsActive());
  EXPECT_FALSE(item.cells[0]->GetNode().ActiveSelf());
}

TEST_F(CellularTest, HighlightsAlwaysFallBackToTheRestingColour) {
  Container& c = AddContainer(1, 1);
  Cell& cell = *c.cells[0];
  const engine::Color resting = cell.color;
  // True shows the place colour, green here, and false shows red. Neither may write to the cell's
  // own colour, because RemoveHighlight goes back to it.
  cell.DoHighlight(true);
  EXPECT_EQ(cell.ShownColor(), cell.highlightPlaceColor);
  EXPECT_EQ(cell.meshRenderer->GetColor("_Color"), engine::Color(0, 1, 0, 1));
  cell.DoHighlight(false);
  EXPECT_EQ(cell.meshRenderer->GetColor("_Color"), engine::Color(1, 0, 0, 1));
  EXPECT_EQ(cell.color, resting);
  cell.RemoveHighlight();
  EXPECT_EQ(cell.meshRenderer->GetColor("_Color"), resting);
  // The shared material is never touched: only this renderer's override changes.
  EXPECT_TRUE(cell.meshRenderer->HasOverride("_Color"));
}

TEST_F(CellularTest, CellsHideBeforeTheirFirstFrameAndIgnoreShowWithoutRenderer) {
  Container& c = AddContainer(1, 1);
  Cell& cell = *c.cells[0];
  cell.ShowCell();
  engine.Frame();  // Start: resting colour, hidden
  EXPECT_FALSE(cell.meshRenderer->visible);
  // With the renderer reference empty, both calls must simply return; reaching the end without a
  // crash is the whole check.
  cell.meshRenderer.Reset();
  cell.ShowCell();
  cell.HideCell();
  SUCCEED();
}

TEST_F(CellularTest, MoveSwerveShiftsOnTheGroundPlaneAndSetsHeight) {
  Item& item = AddItem(1, 1, "milk", {0, 0, 0});
  // The shift's second component goes to world z and its third is not used: (1, 2, 3) with height
  // 5 takes the origin to (1, 5, 2).
  item.MoveSwerve({1, 2, 3}, 5);
  EXPECT_TRUE(Near(item.GetNode().Position(), {1, 5, 2}));
}

struct TweenMoveRecord {
  int calls = 0;
  // Stays at -1 until the callback has run, so it cannot be confused with a real elapsed time.
  double at = -1;
};

TEST_F(CellularTest, MoveWithTweenCallsBackOnceAtTheChosenFractionOfTheTravel) {
  Item& item = AddItem(1, 1, "milk", {0, 0, 0});
  TweenMoveRecord r;
  // Two units at speed 4 take 0.5 s, so the fraction 0.5 falls at 0.25 s. The callback can only
  // run on a frame, hence the allowance of one DT after that moment.
  const double start = engine::Time::GameTime();
  item.MoveWithTween(
      {2, 0, 0}, 4.f, engine::Ease::Linear,
      [&] {
        ++r.calls;
        r.at = engine::Time::GameTime() - start;
      },
      0.5f);
  engine.Frames(14);  // 0.233 s
  EXPECT_EQ(r.calls, 0);
  engine.Frames(3);
  EXPECT_EQ(r.calls, 1);
  EXPECT_GT(r.at, 0.25 - 1e-6);
  EXPECT_LE(r.at, 0.25 + DT + 1e-6);
  engine.Frames(20);  // past the end at 0.5 s
  EXPECT_EQ(r.calls, 1);
  EXPECT_TRUE(Near(item.GetNode().Position(), {2, 0, 0}));
  EXPECT_FALSE(engine::TweenManager::Current().IsTweening(engine::TweenId(item.GetNode())));
}

TEST_F(CellularTest, MoveWithTweenAtFractionOneStillCallsBackAtTheEnd) {
  Item& item = AddItem(1, 1, "milk", {0, 0, 0});
  int calls = 0;
  item.MoveWithTween(
      {1, 0, 0}, 1.f, engine::Ease::Linear, [&] { ++calls; }, 1.f);
  // One unit at speed 1 takes a second, so the callback is due between the checks at 0.9 s and 1.1
  // s. At fraction one it coincides with the end of the tween and must not be lost there.
  Seconds(0.9f);
  EXPECT_EQ(calls, 0);
  Seconds(0.2f);
  EXPECT_EQ(calls, 1);
}

TEST_F(CellularTest, MoveWithTweenStoppedWithoutCompletionNeverCallsBack) {
  Item& item = AddItem(1, 1, "milk", {0, 0, 0});
  int calls = 0;
  item.MoveWithTween(
      {2, 0, 0}, 4.f, engine::Ease::Linear, [&] { ++calls; }, 0.5f);
  // 5 frames are 0.083 s, before the callback's time of 0.25 s. Killing with false leaves the item
  // where it is, without a jump to the target.
  engine.Frames(5);
  item.KillTweens(false);
  const glm::vec3 stopped = item.GetNode().Position();
  engine.Frames(40);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(Near(item.GetNode().Position(), stopped));
}

TEST_F(CellularTest, MoveDuringAGlideCompletesItAndEndsAtTheNewPlace) {
  Item& item = AddItem(1, 1, "milk", {0, 0, 0});
  item.MoveWithTween({2, 0, 0}, 4.f, engine::Ease::Linear, nullptr, 0.5f);
  engine.Frames(3);
  // The glide has to be ended before the new position is set; if it went on, its next step would
  // pull the item back towards (2, 0, 0). The 40 frames run past the glide's planned end at 30 to
  // show that.
  item.Move({-3, 1, 0});
  EXPECT_TRUE(Near(item.GetNode().Position(), {-3, 1, 0}));
  engine.Frames(40);
  EXPECT_TRUE(Near(item.GetNode().Position(), {-3, 1, 0}));
}

TEST_F(CellularTest, AGlideAtNoSpeedMovesAtOnceInsteadOfDividingByZero) {
  Item& item = AddItem(1, 1, "milk", {0, 0, 0});
  int calls = 0;
  // The duration is distance over speed, here 2 / 0, so this case skips the tween. The callback
  // must still run once, as callers may wait for it.
  item.MoveWithTween(
      {2, 0, 0}, 0.f, engine::Ease::Linear, [&] { ++calls; }, 0.5f);
  engine.Frame();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Near(item.GetNode().Position(), {2, 0, 0}));
}

}  // namespace
}  // namespace grid_test
