// Picking up, carrying and releasing items through the real input path: fed touches, the UI
// event system, the input panel and the two controllers, over real cells and bodies.
#include "input_fixture.h"

namespace input_test {
namespace {

using PlayerInputTest = InputFixture;

// Each helper feeds one pointer event and runs a frame, so hold, drop and report can be checked
// straight after it; only the links between item, cell and container are read half a second later.
TEST_F(PlayerInputTest, PickUpCarryOntoAContainerAndReleaseReportsPlaced) {
  Container& c = AddContainer(1, 1);
  Item& item = LooseItem();
  OpenPanel();
  Down(HandleOf(item));
  EXPECT_EQ(player->CurrentHoldingItem(), &item);
  EXPECT_EQ(holds, 1);
  EXPECT_TRUE(item._rigidbody->IsKinematic());
  // Lifted at once onto the surface under the finger.
  EXPECT_NEAR(item.GetNode().Position().y, HOLD_HEIGHT, 1e-3f);
  const glm::vec2 over = ScreenOf({0, HOLD_HEIGHT, 0});
  MoveTo(over);
  EXPECT_TRUE(Near(item.GetNode().Position(), SurfaceUnder(controller->lastPos)));
  EXPECT_TRUE(Near(item.GetNode().Position(), {0, HOLD_HEIGHT, 0}, 2e-2f));
  Up(over);
  EXPECT_EQ(player->CurrentHoldingItem(), nullptr);
  EXPECT_EQ(drops, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, &item);
  EXPECT_TRUE(reports[0].second);
  Seconds(0.5f);
  EXPECT_EQ(item.container.Get(), &c);
  EXPECT_EQ(CellAt(c, 0, 0).holdingItem.Get(), &item);
}

TEST_F(PlayerInputTest, SensitivityScalesTheCursorAndTheItemFollowsTheSurfaceUnderIt) {
  playerData->sensitivity = 1.5f;
  Item& item = LooseItem({0, 0, 0});
  OpenPanel();
  const glm::vec2 f = HandleOf(item);
  Down(f);
  MoveTo(f + glm::vec2(10, 0));
  // The cursor moves by the finger's motion times the sensitivity, so 10 pixels become 15. The
  // start of the next motion is kept at the finger, f.x + 10, not at the cursor, so the factor
  // applies once to each stretch of motion.
  EXPECT_NEAR(controller->lastPos.x, f.x + 15.f, 1e-3f);
  EXPECT_NEAR(controller->lastPos.y, f.y, 1e-3f);
  EXPECT_EQ(controller->currentHoldDirection, glm::vec3(10, 0, 0));
  EXPECT_EQ(controller->mouseDownStart, glm::vec3(f.x + 10.f, f.y, 0));
  EXPECT_TRUE(Near(item.GetNode().Position(), SurfaceUnder({f.x + 15.f, f.y})));
}

// The cursor and the finger's last point are kept apart. The move to x = 7 finds no surface, so
// lastPos stays at f, yet mouseDownStart still goes to the edge. The next delta is then -20 pixels
// and the cursor lands at f.x - 20. Had mouseDownStart stayed at f, the delta would have been the
// whole way to the edge less 20.
TEST_F(PlayerInputTest, AMotionOffTheSurfacesIsLostAndTheNextStartsFromTheLastGoodPoint) {
  Item& item = LooseItem({5, 0, 0});
  OpenPanel();
  const glm::vec2 f = HandleOf(item);
  Down(f);
  const glm::vec3 held = item.GetNode().Position();
  const glm::vec2 edge = ScreenOf({7, HOLD_HEIGHT, 0});  // the surface ends at x = 6
  MoveTo(edge);
  EXPECT_EQ(controller->lastPos, glm::vec3(f, 0));
  EXPECT_TRUE(Near(item.GetNode().Position(), held));
  EXPECT_EQ(controller->mouseDownStart, glm::vec3(edge, 0));
  const glm::vec2 back = edge - glm::vec2(20, 0);
  MoveTo(back);  // 20 pixels left of the finger's last point, from the cursor's last point
  EXPECT_NEAR(controller->lastPos.x, f.x - 20.f, 1e-3f);
  EXPECT_TRUE(Near(item.GetNode().Position(), SurfaceUnder({f.x - 20.f, f.y})));
}

TEST_F(PlayerInputTest, ATapPicksUpLiftsAndReleasesAtOnce) {
  Item& item = LooseItem();
  OpenPanel();
  const glm::vec2 f = HandleOf(item);
  Down(f);
  Up(f);
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(drops, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].second);  // nothing under it: back where it was picked up
  EXPECT_EQ(player->CurrentHoldingItem(), nullptr);
}

// The drop action belongs to the up event and is raised with or without a held item, while a
// release report needs an item. A drop alone is therefore no proof that something was held.
TEST_F(PlayerInputTest, ADownOnEmptySpaceHoldsNothingButTheUpStillDrops) {
  Item& item = LooseItem();
  OpenPanel();
  const glm::vec2 empty = ScreenOf({-4, 0, -4});
  Down(empty);
  MoveTo(empty + glm::vec2(30, 0));
  Up(empty + glm::vec2(30, 0));
  EXPECT_EQ(holds, 0);
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Near(item.GetNode().Position(), {4, 0, 4}));
}

TEST_F(PlayerInputTest, OnAPhoneASecondFingerIsIgnoredWhileTheFirstDrags) {
  // A static flag, so it outlives this test's scene; TearDown sets it back to false for the next
  // one.
  EventController::mobilePlatform = true;
  Item& first = LooseItem({2, 0, 0}, "milk");
  Item& second = LooseItem({-2, 0, 0}, "egg");
  OpenPanel();
  const glm::vec2 f = HandleOf(first);
  Down(f, 0);
  Down(HandleOf(second), 1);
  EXPECT_EQ(player->CurrentHoldingItem(), &first);
  EXPECT_EQ(holds, 1);
  const glm::vec3 held = first.GetNode().Position();
  MoveTo(HandleOf(second) + glm::vec2(40, 0), 1);
  EXPECT_TRUE(Near(first.GetNode().Position(), held));
  Up(HandleOf(second), 1);
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(player->CurrentHoldingItem(), &first);
  MoveTo(f + glm::vec2(0, 25), 0);
  EXPECT_TRUE(Near(first.GetNode().Position(), SurfaceUnder(f + glm::vec2(0, 25))));
  Up(f + glm::vec2(0, 25), 0);
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(second._rigidbody->IsKinematic());
  EXPECT_TRUE(Near(second.GetNode().Position(), {-2, 0, 0}));
}

// The ids 3 and 4 show that no particular pointer is preferred here: the first one down owns the
// drag until its own up, and the other's down and up in between change nothing.
TEST_F(PlayerInputTest, OnDesktopAnyPointerSteersButOnlyOneAtATime) {
  Item& first = LooseItem({2, 0, 0}, "milk");
  Item& second = LooseItem({-2, 0, 0}, "egg");
  OpenPanel();
  Down(HandleOf(first), 3);
  EXPECT_EQ(player->CurrentHoldingItem(), &first);
  Down(HandleOf(second), 4);  // would leave the first hanging in the air
  EXPECT_EQ(player->CurrentHoldingItem(), &first);
  EXPECT_EQ(holds, 1);
  Up(HandleOf(second), 4);
  EXPECT_EQ(drops, 0);
  Up(HandleOf(first), 3);
  EXPECT_EQ(drops, 1);
  Down(HandleOf(second), 4);  // once the first is up, another finger may steer
  EXPECT_EQ(player->CurrentHoldingItem(), &second);
}

TEST_F(PlayerInputTest, EventsDuringTheLockAreIgnoredAndTheToggledNodesStayHiddenUntilItEnds) {
  Item& item = LooseItem();
  panel->GetNode().SetActive(true);
  controller->SetInputPanel(*panel);
  EXPECT_FALSE(panel->canInput);
  EXPECT_FLOAT_EQ(panel->activeDelay, LOCK_SECONDS);
  EXPECT_FALSE(toggled->ActiveSelf());
  Down(HandleOf(item));
  Up(HandleOf(item));
  EXPECT_EQ(holds, 0);
  EXPECT_EQ(drops, 0);
  // The wait so far is two frames for the tap plus 0.4 s, short of the 0.5 s lock; the 0.15 s
  // further down carries the total past 0.55 s.
  Seconds(LOCK_SECONDS - 0.1f);
  EXPECT_FALSE(toggled->ActiveSelf());
  Seconds(0.15f);
  EXPECT_TRUE(toggled->ActiveSelf());
  EXPECT_TRUE(panel->canInput);
  Down(HandleOf(item));
  EXPECT_EQ(holds, 1);
  Up(HandleOf(item));
  // Each activation locks again.
  panel->GetNode().SetActive(false);
  panel->GetNode().SetActive(true);
  // No frame has run since SetActive, so the lock and the hiding have to happen inside that call;
  // left to a later update, a touch could slip through.
  EXPECT_FALSE(panel->canInput);
  EXPECT_FALSE(toggled->ActiveSelf());
  Down(HandleOf(item));
  EXPECT_EQ(holds, 1);
}

TEST_F(PlayerInputTest, WithoutMovingPlacedItemsOnlyNeverPlacedOnesCanBeTaken) {
  AddContainer(1, 1);
  Item& placed = LooseItem({0, 0, 0}, "milk");
  ASSERT_TRUE(PlaceAt(placed, {0, 0, 0}));
  // Clears whatever the placing raised, so the total at the end covers just the three ups below.
  drops = 0;
  Item& loose = LooseItem();
  controller->SetCanMovePlacedItem(false);
  OpenPanel();
  Down(HandleOf(placed));
  EXPECT_EQ(player->CurrentHoldingItem(), nullptr);
  Up(HandleOf(placed));
  Down(HandleOf(loose));
  EXPECT_EQ(player->CurrentHoldingItem(), &loose);
  Up(HandleOf(loose));
  controller->SetCanDragItem(false);
  Down(HandleOf(loose));
  EXPECT_EQ(player->CurrentHoldingItem(), nullptr);
  Up(HandleOf(loose));
  EXPECT_EQ(drops, 3);
}

// The container is free and lies right under the release point, so the unplaced report comes from
// SetCanDrop(false) and not from a lack of room. The body is no longer kinematic afterwards, which
// hands the item to physics.
TEST_F(PlayerInputTest, WithoutDropAReleasedItemFallsAndCountsAsUnplaced) {
  AddContainer(1, 1);
  Item& item = LooseItem();
  player->SetCanDrop(false);
  OpenPanel();
  Down(HandleOf(item));
  const glm::vec2 over = ScreenOf({0, HOLD_HEIGHT, 0});
  MoveTo(over);
  Up(over);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].second);
  EXPECT_FALSE(item._rigidbody->IsKinematic());
  EXPECT_EQ(drops, 1);
}

TEST_F(PlayerInputTest, WithoutShowingHoldsNoItemHoldIsRaisedButTheItemStillHighlights) {
  AddContainer(1, 1);
  Item& item = LooseItem();
  player->SetShowItemHold(false);
  OpenPanel();
  Down(HandleOf(item));
  MoveTo(ScreenOf({0, HOLD_HEIGHT, 0}));
  Seconds(0.4f);  // one more highlight pass over the container
  EXPECT_EQ(holds, 0);
  EXPECT_FALSE(item.currentHighlightedCells.empty());
}

// One factor, taken from the width, scales both axes: at 768 pixels (10, 4) becomes (20, 8), a
// factor of 2 and so a reference width of 1536.
TEST_F(PlayerInputTest, DeltaIsScaledToTheReferenceWidth) {
  engine::Screen::SetSize(768, 1366);
  OpenPanel();
  Down({100, 100});
  MoveTo({110, 104});
  EXPECT_EQ(panel->Delta(), glm::vec2(20, 8));
}

TEST_F(PlayerInputTest, ARepeatedSetInputPanelHandlesEachTouchOnce) {
  Item& item = LooseItem();
  OpenPanel();
  // With the call inside OpenPanel this makes two and the next line three; a handler added each
  // time would run three times for one touch.
  controller->SetInputPanel(*panel);
  controller->SetInputPanel(*panel);
  EXPECT_EQ(panel->dragStarted.Count(), 1u);
  Down(HandleOf(item));
  Up(HandleOf(item));
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(drops, 1);
  controller->RemoveEvents();
  Down(HandleOf(item));
  Up(HandleOf(item));
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(drops, 1);
}

TEST_F(PlayerInputTest, AHeldItemDestroyedBeforeTheUpIsOnlyForgotten) {
  Item& item = LooseItem();
  OpenPanel();
  Down(HandleOf(item));
  engine.GetScene().Destroy(item.GetNode());
  engine.Frame();
  // The item's node is gone after that frame, so the reference can't be used for HandleOf and the
  // up gets a fixed point.
  Up({10, 10});
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(player->CurrentHoldingItem(), nullptr);
}

TEST_F(PlayerInputTest, HidingThePanelMidDragReleasesTheHeldItem) {
  Item& item = LooseItem();
  OpenPanel();
  Down(HandleOf(item));
  panel->GetNode().SetActive(false);
  // Checked before another frame runs: the release happens inside SetActive(false), since the up
  // that normally ends a drag does not reach an inactive panel.
  EXPECT_EQ(drops, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(player->CurrentHoldingItem(), nullptr);
  Up(HandleOf(item));  // the engine drops this up: the panel is inactive
  EXPECT_EQ(drops, 1);
}

// Unlike hiding, destroying the panel raises no drop and no report, so the item stays with the
// player after the panel is gone.
TEST_F(PlayerInputTest, DestroyingThePanelMidDragReleasesNothing) {
  Item& item = LooseItem();
  OpenPanel();
  Down(HandleOf(item));
  engine.GetScene().Destroy(panel->GetNode());
  engine.Frame();
  EXPECT_EQ(drops, 0);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(player->CurrentHoldingItem(), &item);
}

}  // namespace
}  // namespace input_test
