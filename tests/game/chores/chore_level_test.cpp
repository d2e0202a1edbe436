// The unload level: the drop grid, the input rules of each phase, counting the unloaded
// groceries, the cleaning and its order, and the hand hint's timing.
#include <gtest/gtest.h>

#include "tests/game/chores/chores_fixture.h"

namespace chores_test {
namespace {

// Drives an unload level through its phases and checks the scene and the input rules after each
// step. The first test checks the drop offsets as plain arithmetic. The others start from
// UnloadFixture, whose setup has already begun play, so their waits are counted from that moment.
// Releasing the section's last grocery over the basket ends the unload phase, and wiping the last
// spot ends the cleaning and opens the loading phase. A test that needs a later phase must
// therefore run the earlier ones first, in that order.
TEST(DropGridTest, LaysGroceriesOutInRowsAboveTheAnchor) {
  struct Row {
    int count;
    std::vector<glm::vec2> firstOffsets;  // (x, z) of the first groceries, in order
  };
  const Row rows[] = {
      // 16: four per row at x -4, -2, 0, 2; rows at z -1, -0.5, 0, 0.5.
      {16,
       {{-4, -1},
        {-2, -1},
        {0, -1},
        {2, -1},
        {-4, -0.5f},
        {-2, -0.5f},
        {0, -0.5f},
        {2, -0.5f},
        {-4, 0}}},
      // 10: two per row at x -2 and 0; five rows from z -1 to 1.
      {10,
       {{-2, -1},
        {0, -1},
        {-2, -0.5f},
        {0, -0.5f},
        {-2, 0},
        {0, 0},
        {-2, 0.5f},
        {0, 0.5f},
        {-2, 1},
        {0, 1}}},
      // Fewer than 8: a single column at x 0, every grocery on a new row.
      {5, {{0, -1}, {0, -0.5f}, {0, 0}, {0, 0.5f}, {0, 1}}},
      {1, {{0, -1}}},
  };
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.firstOffsets.size(); ++i) {
      // The offset depends on both the index and the total, since the total decides how many
      // groceries share a row.
      const glm::vec3 o = SpecialLevel::DropOffset(static_cast<int32_t>(i), r.count);
      EXPECT_FLOAT_EQ(o.x, r.firstOffsets[i].x) << r.count << " groceries, #" << i;
      EXPECT_FLOAT_EQ(o.z, r.firstOffsets[i].y) << r.count << " groceries, #" << i;
      EXPECT_FLOAT_EQ(o.y, SpecialLevel::HEIGHT_OFFSET);
    }
  }
  // The last of 16 ends the fourth row.
  const glm::vec3 last = SpecialLevel::DropOffset(15, 16);
  // Index 15 with four per row is column 3 (15 % 4) and row 3 (15 / 4), so x = -4 + 3 * 2 = 2 and
  // z = -1 + 3 * 0.5 = 0.5.
  EXPECT_FLOAT_EQ(last.x, 2.f);
  EXPECT_FLOAT_EQ(last.z, 0.5f);
}

TEST_F(UnloadFixture, TheSectionDropsIntoTheBoxWithTheUnloadRules) {
  // These checks run before any wait: the unload rules hold as soon as play starts, while the box
  // and the hand are still hidden.
  EXPECT_TRUE(built.level->Stop());
  EXPECT_FALSE(playerController->ShowItemHold());
  EXPECT_FALSE(playerController->CanDrop());
  EXPECT_TRUE(inputController->CanDragItem());
  EXPECT_FALSE(inputController->CanMovePlacedItem());
  EXPECT_FALSE(box->ActiveSelf());
  EXPECT_FALSE(hand->GetNode().ActiveSelf());

  // The two waits bracket the drop: nothing at 0.95 s, the box and the first grocery at 1.05 s.
  Seconds(0.95f);
  EXPECT_FALSE(box->ActiveSelf()) << "the drop waits a second";
  Seconds(0.1f);
  ASSERT_TRUE(box->ActiveSelf());
  const glm::vec3 anchor = built.fridge->GetCurrentContainersParent()->Position();
  EXPECT_TRUE(level_test::Near(box->Position(), anchor));
  EXPECT_TRUE(level_test::Near(cleanup->SpotsParent()->Position(), anchor + glm::vec3(0, 0.5f, 0)));
  EXPECT_EQ(special->CurrentItemCount(), 3);
  // Nothing went into the basket: the level stopped before spawning.
  EXPECT_EQ(built.level->UnplacedItemsCount(), 0u);
  EXPECT_TRUE(Loose()[0]->GetNode().ActiveInHierarchy());
  EXPECT_FALSE(Loose()[2]->GetNode().ActiveSelf()) << "dropped 0.1 s apart";

  // At about 1.55 s the three groceries are out and the hint is up, but the spots are not due
  // until about 2 s.
  Seconds(0.5f);
  EXPECT_TRUE(hand->GetNode().ActiveSelf());
  EXPECT_TRUE(hand->IsInState("Unload"));
  EXPECT_TRUE(level_test::Near(hand->GetNode().Position(),
                               anchor + glm::vec3(0, SpecialLevel::HEIGHT_OFFSET, 0)));
  EXPECT_FALSE(spots[0]->ActiveSelf()) << "spots pop a second after the drop began";
  Seconds(0.6f);
  // At about 2.15 s the spots are shown and still carry the tag that marks them as not wiped.
  for (engine::Node* s : spots) {
    EXPECT_TRUE(s->ActiveSelf());
    EXPECT_EQ(s->Tag(), CleanupLevel::SPOT_TAG);
  }
  // The groceries fell into the box.
  for (Item* i : Loose())
    EXPECT_LT(i->GetNode().Position().y, anchor.y + 2.f) << i->GetNode().Name();
}

TEST_F(UnloadFixture, AGroceryReleasedTwiceOverTheBasketCountsOnce) {
  // By 2.6 s the groceries have dropped, the hint is up and the spots have popped in, so the tests
  // that go on to clean start from this wait.
  Seconds(2.6f);
  Unload(*Loose()[0]);
  // The second release must not advance the count: if it did, the next grocery would be counted as
  // the third and end the phase one grocery early.
  Unload(*Loose()[0]);
  EXPECT_EQ(LogCount("Already placed Item"), 1);
  EXPECT_EQ(CountNamed(special->GetNode(), "FxStore"), 1);
  Unload(*Loose()[1]);
  EXPECT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Unload);
  EXPECT_FALSE(cleanup->IsScrubbing());
  EXPECT_TRUE(inputController->CanDragItem());

  // The third distinct grocery matches the section's count of three, and the phase changes within
  // this call, with no wait needed.
  Unload(*Loose()[2]);
  EXPECT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Clean);
  EXPECT_TRUE(cleanup->IsScrubbing());
  EXPECT_FALSE(inputController->CanDragItem()) << "nothing is dragged while cleaning";
  // Either answer passes, because the trigger stays set until the animator takes the transition.
  EXPECT_TRUE(hand->IsTriggerSet("Clean") || hand->IsInState("Clean"));
  EXPECT_EQ(CountNamed(special->GetNode(), "FxPhase"), 1);
  ASSERT_NE(cleanup->Sponge(), nullptr);
}

TEST_F(UnloadFixture, CleaningEveryPhaseInOrderAndOnComplete) {
  Seconds(2.6f);
  UnloadAll();
  ASSERT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Clean);
  // Unloading everything must not report completion; that belongs to the cleaning.
  EXPECT_EQ(completions, 0);

  // Two spots wiped: not done yet.
  Scrub({FingerFor(spots[0]->Position()), FingerFor(spots[1]->Position())});
  EXPECT_EQ(spots[0]->Tag(), CleanupLevel::WIPED_TAG) << "wiped at once, tagged off";
  // The wiped spots leave the scene only after a short delay, so the tag changes at once but the
  // active flag is read 0.7 s later.
  Seconds(0.7f);
  EXPECT_FALSE(spots[0]->ActiveSelf());
  EXPECT_FALSE(spots[1]->ActiveSelf());
  EXPECT_TRUE(spots[2]->ActiveSelf());
  EXPECT_EQ(completions, 0);
  // Effects remove themselves after one second. The stroke and the 0.7 s wait stay under that, so
  // both are still there to count; a longer wait would lose them.
  EXPECT_EQ(CountNamed(cleanup->GetNode(), "FxClean"), 2);

  Scrub({FingerFor(spots[2]->Position())});
  Seconds(0.7f);
  // Exactly one call is expected, made when the last spot is gone and not once per spot.
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(cleanup->IsScrubbing());
  EXPECT_EQ(CountNamed(cleanup->GetNode(), "FxCleanDone"), 1);
  // The spot's scale is back for the next section's pop-in.
  EXPECT_TRUE(level_test::Near(spots[2]->LocalScale(), glm::vec3(1.f)));

  // The loading phase: normal rules, no box.
  EXPECT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Load);
  EXPECT_TRUE(playerController->ShowItemHold());
  EXPECT_TRUE(playerController->CanDrop());
  EXPECT_TRUE(inputController->CanDragItem());
  EXPECT_TRUE(inputController->CanMovePlacedItem());
  EXPECT_FALSE(box->ActiveSelf());
  EXPECT_TRUE(hand->IsTriggerSet("Load") || hand->IsInState("Load"));
}

TEST_F(UnloadFixture, ASpotUnderTheFingerButNotAboveItStays) {
  Seconds(2.6f);
  UnloadAll();
  // The finger is put right on the spot, so the sponge point lies 128 pixels above it on the
  // screen and misses. It shows that the wipe follows the sponge and not the finger.
  Scrub({ScreenOf(spots[1]->Position())});
  Seconds(0.7f);
  EXPECT_TRUE(spots[1]->ActiveSelf());
  EXPECT_EQ(spots[1]->Tag(), CleanupLevel::SPOT_TAG);
}

TEST_F(UnloadFixture, ANearerColliderHidesASpotAndTakesTheSponge) {
  Seconds(2.6f);
  UnloadAll();
  engine::Node& cover = engine.GetScene().CreateNode("Cover");
  // The cover hangs between the camera and the spot, and is wider than the spot (1.5 against 0.8).
  cover.SetPosition(spots[0]->Position() + glm::vec3(0, 2, 0));
  cover.AddComponent<engine::BoxCollider>().SetSize({1.5f, 0.2f, 1.5f});
  engine::Node& far = engine.GetScene().CreateNode("Far Layer");
  far.SetLayer(5);  // not "Default": the sponge ray does not see it
  far.SetPosition(spots[1]->Position() + glm::vec3(0, 2, 0));
  far.AddComponent<engine::BoxCollider>().SetSize({1.5f, 0.2f, 1.5f});

  // The pointer is fed by hand instead of through Scrub, because the sponge has to be looked at
  // while the finger is still down.
  Feed().PointerDown(0, FingerFor(spots[0]->Position()));
  engine.Frame();
  ASSERT_NE(cleanup->Sponge(), nullptr);
  EXPECT_TRUE(cleanup->Sponge()->ActiveSelf());
  // The cover is 0.2 thick, so its top face, where the ray hits, is 0.1 above its centre.
  EXPECT_NEAR(cleanup->Sponge()->Position().y, cover.Position().y + 0.1f, 1e-3f)
      << "the sponge goes to the nearer hit";
  // The same stroke goes on to the second spot, which has a collider of the same size at the same
  // height but on layer 5.
  Feed().PointerMove(0, FingerFor(spots[1]->Position()));
  engine.Frame();
  Feed().PointerUp(0, FingerFor(spots[1]->Position()));
  engine.Frame();
  engine.Frame();
  EXPECT_FALSE(cleanup->Sponge()->ActiveSelf()) << "lifting the finger hides the sponge";
  Seconds(0.7f);
  EXPECT_TRUE(spots[0]->ActiveSelf()) << "hidden behind the cover";
  EXPECT_FALSE(spots[1]->ActiveSelf()) << "a collider of another layer hides nothing";
}

TEST_F(UnloadFixture, TakingGroceriesBackOutWhileLoadingNeverLocksInput) {
  Seconds(2.6f);
  UnloadAll();
  WipeAll();
  ASSERT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Load);
  Container& c = *built.containers[0][0];
  // Two of the three groceries go into the container, which leaves one unplaced.
  ASSERT_TRUE(PlaceOnto(*built.level, *Loose()[0], c, 0));
  ASSERT_TRUE(PlaceOnto(*built.level, *Loose()[1], c, 1));
  EXPECT_EQ(built.level->UnplacedItemsCount(), 1u);
  // Taken back out: the unplaced count reaches the section's count again.
  HoldAt(*Loose()[0], built.basket->GetNode().Position());
  Release(*Loose()[0]);
  built.level->AddItem(*Loose()[0]);
  HoldAt(*Loose()[1], built.basket->GetNode().Position());
  Release(*Loose()[1]);
  built.level->AddItem(*Loose()[1]);
  // Three unplaced groceries is also the full count of the section. Reaching it here must not be
  // taken for the end of an unload, which would start the cleaning again and stop dragging.
  EXPECT_EQ(built.level->UnplacedItemsCount(), 3u);
  EXPECT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Load);
  EXPECT_TRUE(inputController->CanDragItem());
  EXPECT_FALSE(cleanup->IsScrubbing());
}

TEST_F(UnloadFixture, TheNextSectionUnloadsAgain) {
  Seconds(2.6f);
  UnloadAll();
  WipeAll();
  for (int k = 0; k < 3; ++k)
    ASSERT_TRUE(
        PlaceOnto(*built.level, *Loose()[static_cast<size_t>(k)], *built.containers[0][0], k));
  // The section can be passed only with its groceries placed, hence the loop above. Passing it
  // starts the next unload phase without another PlayLevel call.
  ASSERT_TRUE(built.level->TryPassNextSection());
  EXPECT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Unload);
  EXPECT_FALSE(playerController->CanDrop());
  // The second section repeats the timing of the first, so the same wait covers its drop and
  // pop-in.
  Seconds(2.6f);
  EXPECT_TRUE(box->ActiveSelf());
  EXPECT_TRUE(
      level_test::Near(box->Position(), built.fridge->GetCurrentContainersParent()->Position()));
  for (engine::Node* s : spots) EXPECT_TRUE(s->ActiveSelf()) << "the same spots pop again";
  // Section 1 has its own groceries; those of section 0 are already in the container.
  UnloadAll(1);
  EXPECT_EQ(special->CurrentPhase(), SpecialLevel::Phase::Clean);
  // The sponge is kept from the first cleaning, so its scale must have been reset: zero or partly
  // grown passes, full size fails.
  EXPECT_TRUE(level_test::Near(cleanup->Sponge()->LocalScale(), glm::vec3(0.f), 1e-3f) ||
              cleanup->Sponge()->LocalScale().x < 1.f)
      << "the kept sponge grows in again";
}

TEST_F(UnloadFixture, TheHandHintIgnoresTouchesInItsFirstSecond) {
  Seconds(1.35f);  // the "Unload" hint has just appeared
  ASSERT_TRUE(hand->GetNode().ActiveSelf());
  // The finger goes down early and stays down, so one touch shows both sides of the limit: ignored
  // at first, then obeyed without a new press.
  Feed().PointerDown(0, {100, 100});
  Seconds(0.5f);
  EXPECT_TRUE(hand->GetNode().ActiveSelf());
  EXPECT_FLOAT_EQ(hand->GetNode().LocalScale().x, 1.f);
  Seconds(0.6f);  // past its first second, with the finger still down
  // Leaves time for the shrink to finish, after which the node is switched off.
  Seconds(0.25f);
  EXPECT_FALSE(hand->GetNode().ActiveSelf());
  EXPECT_FLOAT_EQ(hand->GetNode().LocalScale().x, 1.f) << "hidden at full scale for next time";
  Feed().PointerUp(0, {100, 100});
  engine.Frame();
}

TEST_F(UnloadFixture, AnUntouchedHandHintShrinksElevenSecondsAfterItAppeared) {
  Seconds(1.0f);
  // The hint appears once the last of the three groceries has dropped.
  int frames = 0;
  // Stepping frame by frame finds the moment the hint appears to within one frame, which the
  // narrow limits below need. The cap of 120 frames turns a hint that never comes into a failed
  // assertion instead of an endless loop.
  while (!hand->GetNode().ActiveSelf() && frames < 120) {
    engine.Frame();
    ++frames;
  }
  ASSERT_TRUE(hand->GetNode().ActiveSelf());
  // The shrink is due at 11 s: full size at 10.9 s, smaller at 11.1 s, hidden by 11.3 s.
  Seconds(10.9f);
  EXPECT_FLOAT_EQ(hand->GetNode().LocalScale().x, 1.f);
  Seconds(0.2f);
  EXPECT_LT(hand->GetNode().LocalScale().x, 1.f) << "shrinking";
  Seconds(0.2f);
  EXPECT_FALSE(hand->GetNode().ActiveSelf());
}

TEST_F(UnloadFixture, AGoneUnloadLevelGivesTheInputRulesBack) {
  Seconds(2.6f);
  UnloadAll();
  // Makes sure the cleaning rules are in force, so that the checks after the destruction see a
  // real change.
  ASSERT_FALSE(inputController->CanDragItem());
  // The unload node is a child of the level's node, so it is destroyed too, in the middle of its
  // cleaning phase.
  engine.GetScene().Destroy(built.level->GetNode());
  engine.Frame();
  EXPECT_TRUE(inputController->CanDragItem());
  EXPECT_TRUE(playerController->CanDrop());
  EXPECT_TRUE(playerController->ShowItemHold());
  EXPECT_TRUE(inputController->CanMovePlacedItem());
}

}  // namespace
}  // namespace chores_test
