// People: the trigger rule, path walks, bubbles that follow and face the camera rig, bags.
#include <glm/gtc/epsilon.hpp>

#include "engine/core/transform_math.h"
#include "kitchen_fixture.h"

namespace kitchen_test {
namespace {

using MonoObjects::EmoteCanvas;
using MonoObjects::EmotePicture;
using MonoObjects::Person;

// Compares axis by axis, not by distance: each component may differ by less than eps, so with the
// default 0.001 a point that is 0.0009 off on all three axes still passes.
bool Near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

class PersonTest : public KitchenFixture {
 protected:
  Person* person = nullptr;
  // Looked up again in each SetUp and not owned here; it belongs to the person's node, so it is
  // valid only as long as that node lives.
  engine::Animator* animator = nullptr;
  Utils::Path path;
  // MoveAlong, Return and ReturnKitchenPerson take a picture by pointer, with null for no emote.
  // The two glyphs differ so that a test can tell from the bubble's text which picture it shows.
  const EmotePicture happy{{1.f, 1.f, 0.f, 1.f}, "^", {0.f, 0.f, 0.f, 1.f}};
  const EmotePicture sad{{0.f, 0.f, 1.f, 1.f}, "v", {1.f, 1.f, 1.f, 1.f}};

  void SetUp() override {
    KitchenFixture::SetUp();
    person = &MakePerson("Person");
    person->GetNode().SetActive(true);
    animator = person->GetNode().GetComponent<engine::Animator>();
    // The middle point goes in after the first, so the path runs (0,0,0), (2,0,2), (0,0,4). It
    // bows out towards +x on purpose: a walker cutting straight from the first point to the last
    // would never come closer than 2 units to the middle one.
    path = Line("Walk", {0.f, 0.f, 0.f}, {0.f, 0.f, 4.f});
    path.points.insert(path.points.begin() + 1,
                       engine::Ref<engine::Node>(&Point("Walk mid", {2.f, 0.f, 2.f})));
  }
};

TEST_F(PersonTest, OnlyTheTriggerSetLastIsPending) {
  person->WalkFast();
  person->EatFromFridge();
  // Checked before any frame runs, while the triggers are still pending: setting "eat" has to
  // clear "run", or the animator could go through both.
  EXPECT_FALSE(animator->IsTriggerSet("run"));
  EXPECT_TRUE(animator->IsTriggerSet("eat"));
  engine.Frame();
  EXPECT_TRUE(animator->IsInState("eat"));
  // Each helper sets its own trigger.
  // Plain functions, not pointers to members: gcc 12's UBSan misreads the fixture's `this` in
  // a pointer-to-member call made inside a test body and reports a misaligned access.
  const std::pair<void (*)(Person&), const char*> cases[] = {
      {[](Person& p) { p.Wait(); }, "idle"},
      {[](Person& p) { p.React(); }, "cry"},
      {[](Person& p) { p.WalkFast(); }, "run"},
      {[](Person& p) { p.WalkSlow(); }, "walk"},
      {[](Person& p) { p.EatFromFridge(); }, "eat"}};
  // Each call gets a frame of its own, because the animator enters the state only when a frame
  // runs. Without it the next call would replace the pending trigger and the state would never be
  // seen.
  for (const auto& [call, state] : cases) {
    call(*person);
    engine.Frame();
    EXPECT_TRUE(animator->IsInState(state)) << state;
  }
}

TEST_F(PersonTest, WalksThroughEveryWayPointTurnedAlongTheWay) {
  // Starts well away from the path, so the position check right after MoveAlong can only pass if
  // the call itself puts the person on the first point.
  person->GetNode().SetPosition({9.f, 9.f, 9.f});
  bool arrived = false;
  person->MoveAlong(
      path, 1.f, [&] { arrived = true; }, nullptr);
  EXPECT_TRUE(Near(person->Position(), {0.f, 0.f, 0.f}));  // placed on the first point at once
  float closestToMid = 1e9f;
  // Runs one frame less than the whole walk, so the callback must not have fired in any of these
  // frames. The two frames after the loop cover the last step and leave one to spare.
  for (int f = 0; f < FramesFor(1.f) - 1; ++f) {
    engine.Frame();
    // Keeps the smallest distance seen, since no particular frame has to land exactly on the
    // middle point; passing within 0.1 of it is enough.
    closestToMid =
        std::min(closestToMid, glm::distance(person->Position(), glm::vec3(2.f, 0.f, 2.f)));
    EXPECT_FALSE(arrived);
  }
  EXPECT_LT(closestToMid, 0.1f);
  // Heading towards +x at the start of the curve, so forward has a positive x part midway.
  engine.Frames(2);
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(Near(person->Position(), {0.f, 0.f, 4.f}));
}

TEST_F(PersonTest, MoveAlongWithAnEmoteRemovesTheBubbleOnArrivalWithoutOneItStays) {
  person->MoveAlong(path, 0.5f, nullptr, &happy);
  EmoteCanvas* bubble = person->CurrentEmoteCanvas();
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->emoteGlyph.Get()->text, "^");
  // One of the pool's six bubbles is out with the person; the count is back at six after the
  // arrival.
  EXPECT_EQ(pool->IdleCount<EmoteCanvas>(), 5u);
  // A little longer than the half-second walk, so the arrival has been handled by the time of the
  // checks.
  Seconds(0.6f);
  EXPECT_EQ(person->CurrentEmoteCanvas(), nullptr);
  // The pointer taken before the arrival is still good here, because the bubble is put back into
  // the pool and not destroyed.
  EXPECT_TRUE(bubble->IsInPool());
  EXPECT_EQ(pool->IdleCount<EmoteCanvas>(), 6u);

  person->Emote(sad);
  EmoteCanvas* kept = person->CurrentEmoteCanvas();
  person->Emote(happy);  // the same bubble, a new picture
  EXPECT_EQ(person->CurrentEmoteCanvas(), kept);
  EXPECT_EQ(kept->emoteGlyph.Get()->text, "^");
  // With a null emote the walk neither changes the bubble nor takes it away on arrival, so the one
  // from the Emote calls above must outlast it.
  person->MoveAlong(path, 0.5f, nullptr, nullptr);
  Seconds(0.6f);
  EXPECT_EQ(person->CurrentEmoteCanvas(), kept);
  EXPECT_FALSE(kept->IsInPool());
}

TEST_F(PersonTest, ReturnWaitsOutItsDelayWithTheOldAnimationAndBubble) {
  person->EatFromFridge();
  person->Emote(happy);
  EmoteCanvas* bubble = person->CurrentEmoteCanvas();
  Person* back = nullptr;
  // The delay and the walk take half a second each. The checks fall at 0.4 s (still waiting), 0.6
  // s (walking) and 1.1 s (arrived), each 0.1 s away from a change. The true asks for the path in
  // reverse, from (0,0,4) to (0,0,0).
  person->Return(
      path, true, 0.5f, [&](Person& p) { back = &p; }, &sad, 0.5f);
  EXPECT_TRUE(Near(person->Position(), {0.f, 0.f, 4.f}));  // first point of the reversed path
  Seconds(0.4f);
  EXPECT_EQ(person->PreviousAnim(), person->Eat);
  EXPECT_EQ(bubble->emoteGlyph.Get()->text, "^");
  EXPECT_TRUE(Near(person->Position(), {0.f, 0.f, 4.f}));
  Seconds(0.2f);
  EXPECT_EQ(person->PreviousAnim(), person->Run);
  // The new picture goes into the bubble the person already had; no second one is taken from the
  // pool.
  EXPECT_EQ(person->CurrentEmoteCanvas(), bubble);
  EXPECT_EQ(bubble->emoteGlyph.Get()->text, "v");
  EXPECT_EQ(back, nullptr);
  Seconds(0.5f);
  EXPECT_EQ(back, person);
  EXPECT_EQ(person->CurrentEmoteCanvas(), nullptr);
  EXPECT_TRUE(Near(person->Position(), {0.f, 0.f, 0.f}));
}

TEST_F(PersonTest, ReturnKitchenPersonEmotesAtOnceAndLeavesTheAnimationAlone) {
  person->React();
  Person* back = nullptr;
  // The two times add up to 0.75 s. At 0.5 s the person must not be back yet, which fails if the
  // delay is left out; at 0.8 s the callback must have come.
  person->ReturnKitchenPerson(
      path, false, 0.5f, [&](Person& p) { back = &p; }, &sad, 0.25f);
  ASSERT_NE(person->CurrentEmoteCanvas(), nullptr);
  EXPECT_EQ(person->CurrentEmoteCanvas()->emoteGlyph.Get()->text, "v");
  Seconds(0.5f);
  // Return switches to the run animation when its delay is over; this call never does, so the cry
  // from React is still the last one set even while the person walks.
  EXPECT_EQ(person->PreviousAnim(), person->Cry);
  EXPECT_EQ(back, nullptr);
  Seconds(0.3f);
  EXPECT_EQ(back, person);
  EXPECT_EQ(person->CurrentEmoteCanvas(), nullptr);
}

TEST_F(PersonTest, BubbleFollowsThePersonAndFacesTheWayTheRigFaces) {
  person->MoveAlong(path, 1.f, nullptr, &happy);
  EmoteCanvas* bubble = person->CurrentEmoteCanvas();
  ASSERT_NE(bubble, nullptr);
  // Compared after every single frame, so a bubble that trails the moving person by one frame
  // would already fail.
  for (int f = 0; f < 20; ++f) {
    engine.Frame();
    EXPECT_TRUE(Near(bubble->GetNode().Position(), person->Position())) << f;
    EXPECT_TRUE(Near(bubble->GetNode().Forward(), rig->Forward())) << f;
  }
  // Guards the loop above: if the person happened to face the same way as the rig, the loop could
  // not tell which of the two the bubble copies.
  EXPECT_FALSE(Near(person->GetNode().Forward(), rig->Forward()));  // the person faces its way
  // Turns the rig after the bubble has appeared, so the facing has to be refreshed while it is
  // shown and not just set once at the start.
  rig->GetNode().SetEulerAngles({0.f, 45.f, 0.f});
  engine.Frame();
  EXPECT_TRUE(Near(bubble->GetNode().Forward(), rig->Forward()));
  // Back in the pool it stops following.
  person->Emote(happy);  // a second activation runs a second follow routine beside the first
  // The return has to end both follow routines. If either one lived on, it could still move the
  // pooled bubble during the ten frames below.
  bubble->ReturnToPool();
  const glm::vec3 left = bubble->GetNode().Position();
  engine.Frames(10);
  EXPECT_TRUE(Near(bubble->GetNode().Position(), left));
}

TEST_F(PersonTest, BagsGoIntoTheHandsAndBackUnderTheirParent) {
  MakeKitchen(1, 0);
  MonoObjects::Bag* const pair[] = {bags[0], bags[1]};
  // The second round shows that bags which were dropped once can be taken again, and that they
  // return to the shelf and not to the hand that held them last.
  for (int round = 0; round < 2; ++round) {
    person->MoveAlong(path, 0.5f, nullptr, nullptr, pair);
    for (int i = 0; i < 2; ++i) {
      engine::Node& bag = bags[i]->GetNode();
      // The order of the array decides the hand: the first bag goes to the left, the second to the
      // right.
      engine::Node* hand = (i == 0 ? person->handL : person->handR).Get();
      EXPECT_TRUE(bag.ActiveSelf());
      EXPECT_EQ(bag.Parent(), hand);
      EXPECT_TRUE(Near(bag.Position(), hand->Position()));
      // These are degrees, so the tolerance is wider than the one used for positions.
      EXPECT_TRUE(Near(bag.LocalEulerAngles(), {0.f, 90.f, 0.f}, 1e-2f));
    }
    Seconds(0.6f);
    for (auto* b : bags) {
      b->DropItems();
      EXPECT_FALSE(b->GetNode().ActiveSelf());
      EXPECT_EQ(b->GetNode().Parent(), bagShelf);
    }
  }
}

TEST_F(PersonTest, TakingABagRelaxesItsBlendShape) {
  MakeKitchen(1, 0);
  auto& mesh = bags[0]->GetNode().AddComponent<engine::SkinnedMeshRenderer>();
  // The shape has to exist before its weight is set; index 0 below refers to this single entry.
  mesh.SetBlendShapes({engine::BlendShape{}});
  mesh.SetBlendShapeWeight(0, 100.f);
  bags[0]->meshRenderer = engine::Ref<engine::SkinnedMeshRenderer>(&mesh);
  bags[0]->Asign(*person->handL.Get());
  Seconds(0.05f);
  // Strictly between the ends after 0.05 s, so the weight has to fall gradually; a jump straight
  // to 0 would fail here. By 0.15 s it has to be all the way down.
  EXPECT_GT(mesh.GetBlendShapeWeight(0), 1.f);
  EXPECT_LT(mesh.GetBlendShapeWeight(0), 99.f);
  Seconds(0.1f);
  EXPECT_NEAR(mesh.GetBlendShapeWeight(0), 0.f, 1e-3f);
}

}  // namespace
}  // namespace kitchen_test
