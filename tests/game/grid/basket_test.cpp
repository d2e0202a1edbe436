// The basket: drop points in turn, the slide back, moving between sections, fireworks, and the
// catch volume.
#include "grid_fixture.h"

namespace grid_test {
namespace {

using BasketTest = GridFixture;

TEST_F(BasketTest, SpawnsTakeTheDropPointsInTurnStartingWithTheSecond) {
  Basket& basket = AddBasket({0, 0, 0});
  ASSERT_EQ(basket.points.size(), 3u);
  // The index is raised before it is used and taken modulo the three points, so the first spawn
  // lands on point 1 and the third wraps to 0. The counter itself does not wrap, which is why it
  // reads 5 after five spawns.
  const int expected[] = {1, 2, 0, 1, 2};
  for (int k : expected) {
    Item& item = AddItem(1, 1);
    // Both the cells and the node are switched off, so Spawn has to bring both back.
    item.DeActivate();
    item.GetNode().SetActive(false);
    basket.Spawn(item);
    EXPECT_TRUE(item.GetNode().ActiveSelf());
    EXPECT_TRUE(item.IsActive());
    EXPECT_FALSE(Kinematic(item));
    EXPECT_TRUE(Near(item.GetNode().Position(), basket.points[static_cast<size_t>(k)]->Position()))
        << k;
  }
  EXPECT_EQ(basket.lastPointIndex, 5);
}

TEST_F(BasketTest, ABasketWithoutDropPointsSpawnsAtItselfInsteadOfFailing) {
  Basket& basket = AddBasket({0, 1, 0});
  // With no points there is nothing to take the index modulo of, so the basket's own position
  // serves instead.
  basket.points.clear();
  Item& item = AddItem(1, 1);
  basket.Spawn(item);
  EXPECT_TRUE(Near(item.GetNode().Position(), {0, 1, 0}));
  EXPECT_FALSE(Kinematic(item));
}

TEST_F(BasketTest, TakeSlidesAlongZAloneThenLetsTheItemFall) {
  Basket& basket = AddBasket({0, 0, 0});
  Item& item = AddItem(1, 1, "milk", {2, 3, 3});
  // The slide runs from z = 3 to the basket's z = 0 in one second, with the item kinematic so that
  // physics cannot pull it off its line.
  basket.Take(item, 1.f);
  Seconds(0.5f);
  EXPECT_TRUE(Near(item.GetNode().Position(), {2, 3, 1.5f}, 0.06f));  // linear: halfway
  EXPECT_TRUE(Kinematic(item));
  Seconds(0.5f);
  engine.Frame();
  // Only x and z are checked, since the item is falling again and its height is changing.
  EXPECT_NEAR(item.GetNode().Position().x, 2.f, 1e-3f);
  EXPECT_NEAR(item.GetNode().Position().z, 0.f, 1e-3f);
  EXPECT_FALSE(Kinematic(item));
}

TEST_F(BasketTest, AnItemPickedUpDuringTheSlideIsNotDropped) {
  Basket& basket = AddBasket({0, 0, 0});
  Item& item = AddItem(1, 1, "milk", {2, 3, 3});
  basket.Take(item, 1.f);
  Seconds(0.5f);
  // Hold must end the slide halfway, at z = 1.5. A slide left running would carry the item on to z
  // = 0 and then make it fall out of the player's hand.
  item.Hold(*playerData);
  Seconds(1.f);
  EXPECT_TRUE(Kinematic(item));
  EXPECT_NEAR(item.GetNode().Position().z, 1.5f, 0.06f);
}

TEST_F(BasketTest, MoveGoesToThePointsPoseAndANewMoveReplacesARunningOne) {
  Basket& basket = AddBasket({0, 0, 0});
  engine::Node& far = engine.GetScene().CreateNode("Far");
  far.SetPosition({10, 0, 0});
  engine::Node& near = engine.GetScene().CreateNode("Near");
  near.SetPosition({0, 0, 4});
  near.SetEulerAngles({0, 90, 0});
  basket.Move(far, 2.f);
  Seconds(0.5f);
  basket.Move(near, 0.5f);
  Seconds(2.f);  // the first move would have ended at x = 10 by now
  EXPECT_TRUE(Near(basket.GetNode().Position(), {0, 0, 4}));
  EXPECT_NEAR(basket.GetNode().EulerAngles().y, 90.f, 0.1f);
}

TEST_F(BasketTest, FireworksStartAfterTwoSecondsAndFollowEveryHalfSecond) {
  Basket& basket = AddBasket({0, 0, 0});
  ASSERT_EQ(basket.fireworks.size(), 4u);
  basket.Fireworks();
  auto playing = [&] {
    int n = 0;
    for (const auto& f : basket.fireworks) n += f->IsPlaying() ? 1 : 0;
    return n;
  };
  const struct {
    float at;
    int playing;
  } timeline[] = {{1.95f, 0}, {2.05f, 1}, {2.55f, 2}, {3.05f, 3}, {3.55f, 4}};
  // The table holds absolute times while Seconds takes a duration, so the loop waits only for the
  // difference. The samples lie 0.05 s past the starts at 2, 2.5, 3 and 3.5 s, clear of frame
  // rounding.
  float now = 0.f;
  for (const auto& t : timeline) {
    Seconds(t.at - now);
    now = t.at;
    EXPECT_EQ(playing(), t.playing) << "at " << t.at;
  }
  // At 3.55 s all four are playing, but the routine still has its last half-second wait to finish.
  EXPECT_EQ(engine.Routines().CountNamed(&basket, "Fireworks"), 1u);
  Seconds(0.5f);  // over at 4 s
  EXPECT_EQ(engine.Routines().CountNamed(&basket, "Fireworks"), 0u);
}

TEST_F(BasketTest, TheCatchVolumePutsFallenItemsBackAndIgnoresOtherBodies) {
  engine::Node& catchVolume = Load("templates/basket_catch.json", level);
  catchVolume.SetPosition({0, -10, 0});
  Item& item = AddItem(1, 1, "milk", {0, 5, 20});
  // Not an item: a falling box whose grandparent carries no Item.
  engine::Node& holder = engine.GetScene().CreateNode("Holder");
  engine::Node& mid = engine.GetScene().CreateNode("Mid", &holder);
  engine::Node& box = engine.GetScene().CreateNode("Box", &mid);
  box.AddComponent<engine::Rigidbody>();
  box.AddComponent<engine::BoxCollider>();
  box.SetPosition({3, -8, 0});
  item.GetNode().SetPosition({0, -8, 0});
  item.BackToBasket();
  bool reset = false;
  // Stops at the first frame that finds the item above zero, before it can fall again; 90 frames,
  // or 1.5 s, is the limit if it is not put back.
  for (int f = 0; f < 90 && !reset; ++f) {
    engine.Frame();
    reset = item.GetNode().Position().y > 0.f;
  }
  EXPECT_TRUE(reset);
  EXPECT_LT(box.Position().y, -8.f);  // fell on, untouched
}

}  // namespace
}  // namespace grid_test
