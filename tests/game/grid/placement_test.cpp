// Holding and releasing items: every outcome of a release, over real cells, baskets and bodies.
#include "grid_fixture.h"

namespace grid_test {
namespace {

using PlacementTest = GridFixture;

// Containers of these tests hold a free cell more than the item needs, so they do not celebrate.
TEST_F(PlacementTest, AFittingReleaseGlidesOntoTheCellsAndSettlesWithASound) {
  // Follows one placement from start to end: the listener call and the links between item, cells
  // and container exist as soon as Release returns, and the movement and the sound come in later
  // frames.
  Container& c = AddContainer(1, 3);
  Item& item = AddItem(1, 2);
  item.placementDelay = 0.5f;
  int placed = 0;
  c.OnPlaceItem.Add([&](Item& i) {
    EXPECT_EQ(&i, &item);
    ++placed;
  });
  // The item's cells lie 0.5 to each side of its origin, so they hang over x -1 and 0, which are
  // columns 0 and 1.
  HoldAt(item, {-0.5f, 0, 0});
  ASSERT_TRUE(Release(item));
  // No frame has run yet, so the listener was called inside Release.
  EXPECT_EQ(placed, 1);
  EXPECT_TRUE(item.IsPlaced());
  EXPECT_EQ(item.container.Get(), &c);
  EXPECT_EQ(item.GetNode().Parent(), &c.GetNode());
  EXPECT_EQ(CellAt(c, 0, 0).holdingItem.Get(), &item);
  EXPECT_EQ(item.cells[1]->containerCell.Get(), &CellAt(c, 0, 1));
  // The glide: 1 unit down at 10 units per second; the sound at half of its 0.1 s.
  engine.Frames(2);
  // Half of 0.1 s is three frames. After two the sound has not started, and after four it has
  // taken one player from the pool.
  EXPECT_EQ(IdleSoundPlayers(), 4u);
  engine.Frames(2);
  EXPECT_EQ(IdleSoundPlayers(), 3u);
  Seconds(0.2f);
  EXPECT_TRUE(Near(item.cells[0]->WorldPosition(), CellAt(c, 0, 0).WorldPosition()))
      << glm::to_string(item.cells[0]->WorldPosition()) << " "
      << glm::to_string(CellAt(c, 0, 0).WorldPosition()) << " item "
      << glm::to_string(item.GetNode().Position());
  Seconds(0.3f);  // the 0.25 s clip is over: the player went back
  EXPECT_EQ(IdleSoundPlayers(), 4u);
  // The end of the glide does not raise the event a second time.
  EXPECT_EQ(placed, 1);
}

// The listener runs in the middle of the placement and takes the item away. Release has to notice
// this, report false, and leave neither the cell nor the container's list pointing at the item.
TEST_F(PlacementTest, AnItemAPlacementListenerSendsToTheBasketNeitherGlidesBackNorCountsAsPlaced) {
  Container& c = AddContainer(1, 3);
  Basket& basket = AddBasket({0, 0, -8});
  Item& item = AddItem(1, 2);
  c.OnPlaceItem.Add([&](Item& i) { i.ReturnToBasket(basket, 0.5f); });
  HoldAt(item, {-0.5f, 0, 0});
  EXPECT_FALSE(Release(item));
  EXPECT_EQ(item.GetNode().Parent(), &basket.GetNode());
  EXPECT_FALSE(CellAt(c, 0, 0).IsGridOccupied());
  EXPECT_TRUE(c.items.empty());
  // Longer than the 0.5 passed to ReturnToBasket, so the slide is over when the position is read.
  Seconds(0.6f);
  EXPECT_NEAR(item.GetNode().Position().z, basket.GetNode().Position().z, 0.05f)
      << "it slid to the basket instead of gliding back onto the container";
}

TEST_F(PlacementTest, AMissByOneCellIsNudgedOntoTheContainer) {
  Container& c = AddContainer(1, 3);
  Item& item = AddItem(1, 2);
  HoldAt(item, {-1.5f, 0, 0});  // left cell beyond the edge, right cell over the first cell
  // The cells hang over x -2 and -1. A nudge to the left gives -3 and -2, still off the container,
  // and one to the right gives -1 and 0, which are columns 0 and 1.
  ASSERT_TRUE(Release(item));
  Seconds(0.5f);
  EXPECT_TRUE(Near(item.cells[0]->WorldPosition(), CellAt(c, 0, 0).WorldPosition()))
      << glm::to_string(item.cells[0]->WorldPosition()) << " "
      << glm::to_string(CellAt(c, 0, 0).WorldPosition()) << " item "
      << glm::to_string(item.GetNode().Position());
  EXPECT_EQ(CellAt(c, 0, 1).holdingItem.Get(), &item);
}

// A one-cell item over the occupied centre of a 3 x 3 container: the free neighbours decide
// where the nudge goes, in the order left, right, forward, back, then the diagonals.
struct NudgeCase {
  const char* name;
  std::vector<glm::vec3> occupied;  // besides the centre
  bool placed;
  // With cells one unit apart and the centre at the origin, this is both the item's final position
  // and the offset to the cell's row and column. The failing case does not read it.
  glm::vec3 landing;
};

// Each case also occupies the cell where the case before it landed, so the list of landings proves
// the order of the tries and not merely that some free neighbour is found.
TEST_F(PlacementTest, NudgesTryLeftRightForwardBackThenTheDiagonals) {
  const glm::vec3 L{-1, 0, 0}, R{1, 0, 0}, F{0, 0, 1}, B{0, 0, -1};
  const glm::vec3 LB{-1, 0, -1}, LF{-1, 0, 1}, RF{1, 0, 1}, RB{1, 0, -1};
  const NudgeCase cases[] = {
      {"everything free: left", {}, true, L},
      {"left taken: right", {L}, true, R},
      {"left, right taken: forward", {L, R}, true, F},
      {"only back is straight and free", {L, R, F}, true, B},
      {"straight ones taken: left-back", {L, R, F, B}, true, LB},
      {"then left-forward", {L, R, F, B, LB}, true, LF},
      {"then right-forward", {L, R, F, B, LB, LF}, true, RF},
      {"then right-back", {L, R, F, B, LB, LF, RF}, true, RB},
      {"a nudge that finds nothing", {L, R, F, B, LB, LF, RF, RB}, false, {0, 0, 0}},
  };
  Container& c = AddContainer(3, 3);
  Item& blocker = AddItem(1, 1, "egg");
  // The blocker serves just as something for the cells to point at. It is written straight into
  // holdingItem, without a placement, so no listener or container list is involved.
  blocker.DeActivate();
  for (const NudgeCase& k : cases) {
    SCOPED_TRACE(k.name);
    // One container serves all cases, so the occupants of the previous one are cleared first.
    for (const auto& cell : c.cells) cell->holdingItem.Reset();
    CellAt(c, 1, 1).holdingItem = engine::Ref<Item>(&blocker);
    for (const glm::vec3& o : k.occupied)
      CellAt(c, 1 + static_cast<int>(o.z), 1 + static_cast<int>(o.x)).holdingItem =
          engine::Ref<Item>(&blocker);
    Item& item = AddItem(1, 1);
    HoldAt(item, {0, 0, 0});
    EXPECT_EQ(Release(item), k.placed);
    Seconds(0.3f);
    if (k.placed) {
      EXPECT_TRUE(Near(item.GetNode().Position(), k.landing));
      EXPECT_EQ(CellAt(c, 1 + static_cast<int>(k.landing.z), 1 + static_cast<int>(k.landing.x))
                    .holdingItem.Get(),
                &item);
    } else {
      // The log is not cleared between cases, so a count of one also shows that no earlier case
      // was cancelled.
      EXPECT_EQ(LogCount("Cancel"), 1);
      EXPECT_FALSE(Kinematic(item));
    }
    // Removes the item and lets a frame pass, so that the next case starts without it in the
    // scene.
    engine.GetScene().Destroy(item.GetNode());
    engine.Frame();
  }
}

TEST_F(PlacementTest, AnItemTwoCellsAwayIsNotNudged) {
  AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  // The one cell is at x 0. A nudge shifts the item by a single cell, from 2 to 1 at best, which
  // is still off the container.
  HoldAt(item, {2, 0, 0});
  EXPECT_FALSE(Release(item));
}

TEST_F(PlacementTest, AnyCellOverTheBasketSendsTheItemBackEvenIfTheRestFits) {
  Basket& basket = AddBasket({0, 0, -5.5f});  // floor over z -7..-4
  Container& c = AddContainer(1, 1, {0, 0, -3.5f});
  Item& item = AddItem(2, 1);  // cells at z -0.5 and +0.5 of its origin
  // The item's cells come to z -4.5, above the basket floor, and z -3.5, exactly above the
  // container's free cell. One cell over the basket outweighs the one that fits.
  HoldAt(item, {0, 0, -4});
  EXPECT_FALSE(Release(item));
  EXPECT_EQ(LogCount("Basket"), 1);
  EXPECT_EQ(item.GetNode().Parent(), &basket.GetNode());
  // The basket reference is used up by the return, so it cannot send a later release back as well.
  EXPECT_EQ(item.GetBasket(), nullptr);
  EXPECT_TRUE(c.items.empty());
  EXPECT_TRUE(Kinematic(item));  // sliding into the basket's plane
  Seconds(0.1f);
  engine.Frame();
  EXPECT_NEAR(item.GetNode().Position().z, -5.5f, 0.2f);
  // The body is kinematic while the tween moves it and is handed to physics once the slide has
  // ended.
  EXPECT_FALSE(Kinematic(item));  // and falling in
}

TEST_F(PlacementTest, WithoutDropInCellsAReleasedItemFallsAndLeavesItsOldCellsFree) {
  Container& c = AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  ASSERT_TRUE(PlaceAt(item, {0, 0, 0}));
  HoldAt(item, {0, 0, 0});
  // The item is straight above a cell that its own pick-up has just freed, so the canDrop flag is
  // the one reason it is not placed.
  EXPECT_FALSE(Release(item, /*canDrop=*/false));
  EXPECT_FALSE(Kinematic(item));
  EXPECT_FALSE(CellAt(c, 0, 0).IsGridOccupied());
  EXPECT_TRUE(c.items.empty());
}

// The container has a single cell, so both the first placement and the return fill it, and each
// fill brings its own log line and ad request.
TEST_F(PlacementTest, APlacedItemThatFitsNowhereGoesBackOntoItsCellsAndCelebratesAgain) {
  Container& c = AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  ASSERT_TRUE(PlaceAt(item, {0, 0, 0}));
  Seconds(2.f);
  EXPECT_EQ(AdRequests(), 1);
  const glm::vec3 rest = item.GetNode().Position();
  HoldAt(item, {0, 0, 0});
  // Picking the item up already empties the cell and the list, before any release. The failed
  // release has to put both back.
  EXPECT_TRUE(c.items.empty());
  EXPECT_FALSE(CellAt(c, 0, 0).IsGridOccupied());
  item.Move({0, 5, 20});  // over nothing
  EXPECT_TRUE(Release(item));
  // Checked without running a frame: the item is set back at once instead of gliding.
  EXPECT_TRUE(Near(item.GetNode().Position(), rest));
  EXPECT_EQ(CellAt(c, 0, 0).holdingItem.Get(), &item);
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_EQ(LogCount("Cancel"), 0);
  EXPECT_EQ(LogCount("Container is Filled"), 2);
  Seconds(2.f);
  EXPECT_EQ(AdRequests(), 2);
  EXPECT_TRUE(Kinematic(item));
}

TEST_F(PlacementTest, ANeverPlacedItemThatFitsNowhereFallsFromWhereItWasPickedUp) {
  Item& item = AddItem(1, 1, "milk", {3, 2, 1});
  item.GetNode().SetEulerAngles({0, 40, 10});
  HoldAt(item, {8, 0, 8});
  EXPECT_FALSE(Release(item));
  EXPECT_EQ(LogCount("Cancel"), 1);
  // It was released at {8, 1, 8}, yet it falls from where Hold found it. No frame has run, so
  // gravity has not moved it yet.
  EXPECT_TRUE(Near(item.GetNode().Position(), {3, 2, 1}));
  EXPECT_FALSE(Kinematic(item));
  EXPECT_TRUE(item.containerCells.empty());
}

// The item keeps IsPlaced after its return but loses the link to its cell. That lost link matters
// in the later Hold: freeing the old cell then would throw out the item that has since taken it.
TEST_F(PlacementTest, AnItemSentBackToTheBasketLeavesItsOldCellsToOthers) {
  Basket& basket = AddBasket({0, 0, -8});
  Container& c = AddContainer(1, 1);
  Item& first = AddItem(1, 1);
  Item& second = AddItem(1, 1, "egg");
  ASSERT_TRUE(PlaceAt(first, {0, 0, 0}));
  first.ReturnToBasket(basket, 0.1f);
  EXPECT_EQ(first.cells[0]->containerCell.Get(), nullptr);
  EXPECT_TRUE(first.IsPlaced());
  ASSERT_TRUE(PlaceAt(second, {0, 0, 0}));
  // The first item was placed here before, so this is the call that could wrongly clear the second
  // item's cell.
  first.Hold(*playerData);
  EXPECT_EQ(CellAt(c, 0, 0).holdingItem.Get(), &second);
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_EQ(c.items[0].Get(), &second);
}

// With this setting a fitting release places nothing yet. It returns true, sets hasPlaceToFit and
// lets the body fall, and the placement itself happens on landing, when the flag is cleared and
// the body turns kinematic again.
TEST_F(PlacementTest, WithPhysicsOnPlaceTheItemFallsAndPlacesItselfWhenItLands) {
  playerData->doPhysicsOnPlace = true;
  Container& c = AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  HoldAt(item, {0, 0, 0});
  // Raised after HoldAt so that there is a visible fall. The fit depends on the cells below, not
  // on the height.
  item.GetNode().SetPosition({0, 2, 0});
  EXPECT_TRUE(Release(item));
  EXPECT_TRUE(item.hasPlaceToFit);
  EXPECT_FALSE(Kinematic(item));
  EXPECT_TRUE(c.items.empty());
  engine.Frames(5);
  EXPECT_LT(item.GetNode().Position().y, 2.f);  // falling
  EXPECT_TRUE(c.items.empty());
  Seconds(1.5f);
  EXPECT_FALSE(item.hasPlaceToFit);
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_TRUE(Kinematic(item));
  EXPECT_TRUE(Near(item.GetNode().Position(), {0, 0, 0}));
  // An upright item may read as 0 or 360 degrees, and Near compares the raw numbers, so both forms
  // are accepted.
  EXPECT_TRUE(Near(item.GetNode().EulerAngles(), {0, 0, 0}, 1e-2f) ||
              Near(item.GetNode().EulerAngles(), {360, 360, 360}, 1e-2f));
}

TEST_F(PlacementTest, PickingUpAFallingFitCancelsItsPendingPlacement) {
  playerData->doPhysicsOnPlace = true;
  Container& c = AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  HoldAt(item, {0, 0, 0});
  item.GetNode().SetPosition({0, 3, 0});
  ASSERT_TRUE(Release(item));
  engine.Frames(3);
  // Hold has to clear hasPlaceToFit. If it stayed set, the contact made by the move below would
  // place an item that is still in the hand.
  item.Hold(*playerData);  // caught again in the air
  EXPECT_FALSE(item.hasPlaceToFit);
  item.Move({0, 0.5f, 0});  // held down onto the cells: touching them must not place it
  Seconds(0.5f);
  EXPECT_TRUE(c.items.empty());
  EXPECT_FALSE(CellAt(c, 0, 0).IsGridOccupied());
}

TEST_F(PlacementTest, AFallingFitWhoseCellsWereTakenMeanwhileStaysLoose) {
  playerData->doPhysicsOnPlace = true;
  Container& c = AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  Item& other = AddItem(1, 1, "egg");
  HoldAt(item, {0, 0, 0});
  item.GetNode().SetPosition({0, 3, 0});
  ASSERT_TRUE(Release(item));
  engine.Frames(3);
  // Written straight into the cell, so the container's list stays empty and would reveal it if the
  // falling item were added on landing.
  CellAt(c, 0, 0).holdingItem = engine::Ref<Item>(&other);  // placed by someone else meanwhile
  Seconds(1.5f);
  EXPECT_EQ(CellAt(c, 0, 0).holdingItem.Get(), &other);
  EXPECT_TRUE(c.items.empty());
  EXPECT_EQ(item.cells[0]->containerCell.Get(), nullptr);
  EXPECT_FALSE(item.hasPlaceToFit);
  // The fit is tested again on landing. When it fails, the pending flag goes and the body stays
  // with physics.
  EXPECT_FALSE(Kinematic(item));
}

// The listener sets the flag during Release, which uses it up for that one placement. The item
// still counts as placed, but it stays at carrying height and no sound player leaves the pool.
TEST_F(PlacementTest, StopMoveDuringPlaceItemSkipsTheGlideAndTheSoundOnce) {
  Container& c = AddContainer(1, 2);
  Item& item = AddItem(1, 1);
  bool stop = true;
  c.OnPlaceItem.Add([&](Item& i) {
    if (stop) i.SetStopMove(true);
  });
  HoldAt(item, CellAt(c, 0, 0).WorldPosition());
  ASSERT_TRUE(Release(item));
  // Already cleared when Release returns, so the next placement glides unless a listener sets it
  // again.
  EXPECT_FALSE(item.StopMove());
  Seconds(0.5f);
  EXPECT_TRUE(Near(item.GetNode().Position(),
                   CellAt(c, 0, 0).WorldPosition() + glm::vec3(0, HOLD_HEIGHT, 0)));
  EXPECT_EQ(IdleSoundPlayers(), 4u);
  stop = false;
  HoldAt(item, CellAt(c, 0, 1).WorldPosition());
  ASSERT_TRUE(Release(item));
  Seconds(0.5f);
  EXPECT_TRUE(Near(item.GetNode().Position(), CellAt(c, 0, 1).WorldPosition()));
}

TEST_F(PlacementTest, PickingUpAGlidingItemStopsItWhereItIsWithoutItsSound) {
  AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  // At speed 1 the glide of one unit takes 1 s and the sound is due at 0.9 s. Ten frames are about
  // 0.17 s, so the pick-up comes well before both.
  item.placementDelay = 0.9f;
  item.placeSpeed = 1.f;
  HoldAt(item, {0, 0, 0});
  ASSERT_TRUE(Release(item));
  engine.Frames(10);
  item.Hold(*playerData);
  const glm::vec3 stopped = item.GetNode().Position();
  EXPECT_GT(stopped.y, 0.5f);
  // Runs past the times at which the glide would have ended and the sound would have started, so a
  // tween or a delayed call left alive would show up.
  Seconds(1.5f);
  EXPECT_TRUE(Near(item.GetNode().Position(), stopped));
  EXPECT_EQ(IdleSoundPlayers(), 4u);
  EXPECT_EQ(audio->GetStats().voicesStarted, 0);
}

TEST_F(PlacementTest, ABasketSeenByANudgeSendsTheNextReleaseBackToTheBasket) {
  AddBasket({-2.8f, 0, 0});  // floor over x -4.8..-0.8
  Container& c = AddContainer(1, 1, {1, 0, 0});
  Item& item = AddItem(1, 1);
  // The left nudge brings the cell to x -1, above the basket floor that ends at -0.8. The right
  // one brings it to x 1, the container's cell.
  HoldAt(item, {0, 0, 0});  // over the gap: the left nudge passes over the basket, the right fits
  ASSERT_TRUE(Release(item));
  // The basket noticed on the way is kept although the item was placed, and the next release acts
  // on it.
  EXPECT_NE(item.GetBasket(), nullptr);
  Seconds(0.5f);
  ASSERT_EQ(c.items.size(), 1u);
  HoldAt(item, {1, 0, 0});  // right over its own cell
  // The cell below is free and fits, but the remembered basket is looked at first and wins.
  EXPECT_FALSE(Release(item));
  EXPECT_EQ(LogCount("Basket"), 1);
  EXPECT_TRUE(c.items.empty());
}

}  // namespace
}  // namespace grid_test
