/*
 * Tests the animator's state machine, with controllers read from JSON or built in code. A
 * controller lists states and the transitions between them; the animator keeps the current state
 * and the triggers waiting to be used. Setting a trigger only marks it, and an engine frame then
 * takes a matching transition and clears it. The later tests cover controllers that are refused,
 * either with an error text or by leaving the animator as it was.
 */
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine {
namespace {

// The tests lean on details of this table: "*" matches whichever state is current, "run" is listed
// before "eat", Cry can be entered just from Walk, and Cry does not loop but goes on to Idle.
// Reordering the transitions changes which trigger wins.
std::shared_ptr<AnimatorController> PersonController() {
  std::string error;
  auto c = AnimatorController::FromJson(R"({
    "name": "Person",
    "states": [
      {"name": "Idle", "length": 2},
      {"name": "Walk", "length": 1},
      {"name": "Run", "length": 0.5},
      {"name": "Cry", "length": 1, "loop": false, "next": "Idle"},
      {"name": "Eat", "length": 1}
    ],
    "transitions": [
      {"from": "*", "trigger": "walk", "to": "Walk"},
      {"from": "*", "trigger": "run", "to": "Run"},
      {"from": "*", "trigger": "idle", "to": "Idle"},
      {"from": "Walk", "trigger": "cry", "to": "Cry"},
      {"from": "*", "trigger": "eat", "to": "Eat"}
    ]})",
                                        "person.json", error);
  EXPECT_TRUE(c) << error;
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    animator = &engine.GetScene().CreateNode("person").AddComponent<Animator>();
    animator->SetController(PersonController());
  }
  Engine engine;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StartsInFirstStateAndTriggerMovesOnNextUpdate) {
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  animator->SetTrigger("walk");
  // No frame has run yet, so the trigger is waiting and the state must be unchanged.
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  engine.Frame();
  EXPECT_EQ(animator->CurrentStateName(), "Walk");
  EXPECT_FALSE(animator->IsTriggerSet("walk"));  // consumed
}

TEST_F(AnimatorTest, TriggerStaysSetUntilATransitionConsumesIt) {
  animator->SetTrigger("cry");  // only Walk leads to Cry
  // Ten frames without a matching transition show that a waiting trigger does not expire.
  engine.Frames(10);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_TRUE(animator->IsTriggerSet("cry"));
  animator->SetTrigger("walk");
  // Both triggers are waiting, but from Idle just "walk" has a transition. One transition is taken
  // per frame, so Cry has to wait for the next one.
  engine.Frame();
  EXPECT_EQ(animator->CurrentStateName(), "Walk");
  engine.Frame();  // the old trigger fires as soon as a transition can take it
  EXPECT_EQ(animator->CurrentStateName(), "Cry");
  EXPECT_FALSE(animator->IsTriggerSet("cry"));
}

TEST_F(AnimatorTest, ResetTriggerWithdrawsAPendingTrigger) {
  // The previous-trigger rule: reset the last one, then set the new one, in one frame.
  animator->SetTrigger("run");
  animator->ResetTrigger("run");
  animator->SetTrigger("eat");
  EXPECT_FALSE(animator->IsTriggerSet("run"));
  engine.Frame();
  EXPECT_EQ(animator->CurrentStateName(), "Eat");
  // More frames would let "run" fire late if the reset had merely postponed it.
  engine.Frames(5);
  EXPECT_EQ(animator->CurrentStateName(), "Eat");
}

TEST_F(AnimatorTest, WithoutResetBothTriggersFireOneAfterAnother) {
  animator->SetTrigger("run");
  animator->SetTrigger("eat");
  engine.Frame();
  EXPECT_EQ(animator->CurrentStateName(), "Run");  // the first listed transition wins
  // "eat" was not used up by the first frame, and its transition starts from any state, so it now
  // leads from Run to Eat.
  engine.Frame();
  EXPECT_EQ(animator->CurrentStateName(), "Eat");
}

TEST_F(AnimatorTest, HashAndNameAddressTheSameTrigger) {
  // The second text is joined at run time and has its own storage, so equal hashes must come from
  // the characters and not from the address.
  EXPECT_EQ(Animator::StringToHash("walk"), Animator::StringToHash(std::string("wa") + "lk"));
  EXPECT_NE(Animator::StringToHash("walk"), Animator::StringToHash("Walk"));
  static_assert(Animator::StringToHash("") == static_cast<int32_t>(2166136261u));
  // Set by hash and read by name, then reset by name and read by hash, so both forms must reach
  // the same trigger.
  animator->SetTrigger(Animator::StringToHash("walk"));
  EXPECT_TRUE(animator->IsTriggerSet("walk"));
  animator->ResetTrigger("walk");
  EXPECT_FALSE(animator->IsTriggerSet(Animator::StringToHash("walk")));
  animator->SetTrigger("walk");
  engine.Frame();
  EXPECT_EQ(animator->CurrentStateHash(), Animator::StringToHash("Walk"));
}

TEST_F(AnimatorTest, NormalizedTimeLoopsAndOneShotStateGoesOn) {
  animator->SetTrigger("walk");
  engine.Frame();
  engine.Frames(89);  // 1.5 s in the 1 s Walk state, the first frame's step included
  // The time is divided by the state's length and keeps counting across loops: 90 frames at 60 a
  // second are 1.5 s, or 1.5 rounds of a 1 s state.
  EXPECT_NEAR(animator->NormalizedTime(), 1.5f, 1e-3f);
  animator->SetTrigger("cry");
  // The frame that enters Cry counts too, so 30 frames give 0.5 s of its 1 s length.
  engine.Frames(30);
  EXPECT_EQ(animator->CurrentStateName(), "Cry");
  EXPECT_NEAR(animator->NormalizedTime(), 0.5f, 1e-3f);
  // This makes 61 frames in total, one more than the length of Cry, so the result does not hang on
  // rounding at exactly 1 s.
  engine.Frames(31);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
}

TEST_F(AnimatorTest, UnknownTriggerIsIgnored) {
  animator->SetTrigger("dance");
  EXPECT_FALSE(animator->IsTriggerSet("dance"));
  engine.Frame();
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
}

TEST(AnimatorController, BadRecordsAreRefusedWithTheirPath) {
  // The expected text is a fragment of the message: either the JSON path of the bad value or the
  // words that name the problem.
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"[]", "expected a JSON object"},
      {R"({"states": []})", "has no states"},
      {R"({"states": [{"length": 1}]})", "$.states[0].name"},
      {R"({"states": [{"name": "A", "length": "x"}]})", "$.states[0].length"},
      {R"({"states": [{"name": "A", "length": 0}]})", "length above 0"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})", "defined twice"},
      {R"({"states": [{"name": "A"}], "transitions": [{"trigger": "t", "to": "B"}]})",
       "unknown state 'B'"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "C", "trigger": "t", "to": "A"}]})",
       "unknown state 'C'"},
      {R"({"states": [{"name": "A"}], "transitions": [{"trigger": "", "to": "A"}]})", "no trigger"},
      {R"({"states": [{"name": "A", "next": "Z"}]})", "unknown state 'Z'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(AnimatorController::FromJson(c.text, "anim.json", error)) << c.text;
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    // The name passed to FromJson must appear in each message too, so that a bad record can be
    // traced to its source.
    EXPECT_NE(error.find("anim.json"), std::string::npos) << error;
  }
}

TEST(AnimatorController, ControllerInCodeIsValidatedWhenGiven) {
  Engine engine;
  auto& a = engine.GetScene().CreateNode("hand").AddComponent<Animator>();
  auto c = std::make_shared<AnimatorController>();
  c->states = {{"Hidden", 1.f, true, ""}, {"Unload", 1.f, true, ""}, {"Clean", 1.f, true, ""}};
  c->transitions = {{"*", "Unload", "Unload"}, {"*", "Clean", "Clean"}};
  // The controller is complete before it is handed over, as this call is where it gets validated.
  a.SetController(c);
  EXPECT_TRUE(c->IsValid());
  a.SetTrigger("Clean");
  engine.Frame();
  EXPECT_EQ(a.CurrentStateName(), "Clean");

  auto broken = std::make_shared<AnimatorController>();
  broken->states = {{"A", 1.f, true, ""}};
  // The target is not among the states, which makes the controller invalid.
  broken->transitions = {{"*", "go", "Nowhere"}};
  a.SetController(broken);  // refused: the animator keeps its controller
  // Comparing the shared pointers shows that the very same controller object is still in place,
  // not an equal copy.
  EXPECT_EQ(a.Controller(), c);
}

}  // namespace
}  // namespace engine
