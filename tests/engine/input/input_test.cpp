/*
 * Checks input as the game reads it, frame by frame. Events go into an InputFeed, Engine::Frame
 * applies them, and the static Input queries then report the state of that frame, so a test feeds,
 * runs a frame and only then reads. A second change to the same key or pointer in one batch is put
 * off to a later frame, so that a short press or tap is not lost. Edges such as key down last one
 * frame, while held state lasts until a release.
 */
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"

namespace engine {
namespace {

// The order of the fields matters: input is installed on engine and feed is taken from input, and
// C++ initialises them in the order they are declared.
class InputTest : public ::testing::Test {
 protected:
  Engine engine;
  Input& input = Input::Install(engine);
  InputFeed& feed = input.Feed();
};

TEST_F(InputTest, KeyDownOnlyInTheFramePressedAndHeldUntilReleased) {
  feed.Key(Key::F4, true);
  EXPECT_FALSE(Input::GetKeyDown(Key::F4)) << "fed events wait for the next frame";
  engine.Frame();
  EXPECT_TRUE(Input::GetKeyDown(Key::F4));
  EXPECT_TRUE(Input::GetKey(Key::F4));
  engine.Frame();
  EXPECT_FALSE(Input::GetKeyDown(Key::F4));
  EXPECT_TRUE(Input::GetKey(Key::F4));
  feed.Key(Key::F4, true);  // auto-repeat while held is not a new press
  // The key was already held, so the repeated event must not raise the down edge again; only a
  // release followed by a press may do that.
  engine.Frame();
  EXPECT_FALSE(Input::GetKeyDown(Key::F4));
  feed.Key(Key::F4, false);
  engine.Frame();
  EXPECT_TRUE(Input::GetKeyUp(Key::F4));
  EXPECT_FALSE(Input::GetKey(Key::F4));
  engine.Frame();
  EXPECT_FALSE(Input::GetKeyUp(Key::F4));
}

// Applying both Space events in one frame would leave the key up and hide the press from code that
// polls. The release therefore shows one frame late, while Return goes through at once.
TEST_F(InputTest, PressAndReleaseBetweenTwoFramesAreSeenInTwoFrames) {
  feed.Key(Key::Space, true);
  feed.Key(Key::Space, false);
  feed.Key(Key::Return, true);  // another key is another channel: not held back
  engine.Frame();
  EXPECT_TRUE(Input::GetKeyDown(Key::Space));
  EXPECT_TRUE(Input::GetKey(Key::Space));
  EXPECT_FALSE(Input::GetKeyUp(Key::Space));
  EXPECT_TRUE(Input::GetKeyDown(Key::Return));
  engine.Frame();
  EXPECT_TRUE(Input::GetKeyUp(Key::Space));
  EXPECT_FALSE(Input::GetKey(Key::Space));
  EXPECT_TRUE(Input::GetKey(Key::Return));
}

// Key::Count and the mouse button numbers 7 and -1 are outside the valid ranges, so the queries
// must check their argument before using it as an index.
TEST_F(InputTest, BadKeysAndButtonsReadFalseAndTheirEventsAreDropped) {
  EXPECT_FALSE(Input::GetKey(Key::None));
  EXPECT_FALSE(Input::GetKey(Key::Count));
  EXPECT_FALSE(Input::GetMouseButton(7));
  EXPECT_FALSE(Input::GetMouseButtonDown(-1));
  feed.Key(static_cast<Key>(200), true);  // bad script data: warned and dropped
  feed.MouseButton(9, true, {1, 1});
  engine.Frame();
  EXPECT_FALSE(Input::AnyKey());
}

// Uses TEST and not the fixture, so no Input is installed on this engine and the static queries
// have nothing to read from.
TEST(InputWithoutSystem, ReadsDefaults) {
  Engine engine;
  engine.Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_FALSE(Input::GetKey(Key::A));
  EXPECT_EQ(Input::GetAxis("Vertical"), 0.f);
  EXPECT_EQ(Input::MousePosition(), glm::vec2(0.f));
}

TEST_F(InputTest, TouchPhasesOverFrames) {
  feed.PointerDown(3, {100, 200});
  feed.PointerMove(3, {110, 200});  // after Began in one batch: waits for the next frame
  engine.Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.fingerId, 3);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_EQ(t.position, glm::vec2(100, 200));
  EXPECT_EQ(t.deltaPosition, glm::vec2(0, 0));

  engine.Frame();
  // GetTouch is read into t again after the frame, as t is a copy and keeps the values of the
  // earlier one.
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.deltaPosition, glm::vec2(10, 0));

  engine.Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(0, 0));

  feed.PointerMove(3, {120, 205});
  feed.PointerMove(3, {125, 210});  // moves in one frame add up
  engine.Frame();
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  // The delta is measured from the previous frame's position, not from the press: (125, 210) less
  // (110, 200) is (15, 10).
  EXPECT_EQ(t.deltaPosition, glm::vec2(15, 10));
  EXPECT_EQ(t.pressPosition, glm::vec2(100, 200));

  // The release carries a position of its own, so the Ended touch still reports the last step, 130
  // - 125 = 5. It stays readable for that one frame and is then removed.
  feed.PointerUp(3, {130, 210});
  engine.Frame();
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Ended);
  EXPECT_EQ(t.deltaPosition, glm::vec2(5, 0));
  engine.Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

// Down and up share a batch, so the up waits a frame. Code that looks for Began and Ended sees
// both, even when the tap was shorter than a frame.
TEST_F(InputTest, TapBetweenTwoFramesBeginsAndEndsInSeparateFrames) {
  feed.PointerDown(0, {5, 5});
  feed.PointerUp(0, {5, 5});
  engine.Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  engine.Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  engine.Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

// An index is only a place in this frame's list. Finger 1 keeps index 0 while it is Canceled, and
// once it is gone finger 2 moves from index 1 to 0, so a finger must be followed by its fingerId.
TEST_F(InputTest, SeveralFingersKeepTheirIdsAndOrder) {
  feed.PointerDown(1, {10, 10});
  feed.PointerDown(2, {20, 20});
  engine.Frame();
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
  feed.PointerCancel(1);
  feed.PointerMove(2, {25, 20});
  feed.PointerMove(7, {1, 1});  // not down: ignored
  engine.Frame();
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
  engine.Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 2);
}

TEST_F(InputTest, LeftMouseButtonActsAsTouchZero) {
  feed.MouseMove({50, 60});
  feed.MouseButton(MOUSE_LEFT, true, {50, 60});
  engine.Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(MOUSE_LEFT));
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(50, 60));

  feed.MouseMove({58, 66});
  engine.Frame();
  EXPECT_TRUE(Input::GetMouseButton(MOUSE_LEFT));
  EXPECT_FALSE(Input::GetMouseButtonDown(MOUSE_LEFT));
  // The mouse went from (50, 60) to (58, 66), and the touch made from it must report the same
  // step.
  EXPECT_EQ(Input::MouseDelta(), glm::vec2(8, 6));
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(8, 6));

  feed.MouseButton(MOUSE_LEFT, false, {58, 66});
  engine.Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(MOUSE_LEFT));
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  engine.Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, OtherMouseButtonsAndDisabledSimulationMakeNoTouch) {
  feed.MouseButton(MOUSE_RIGHT, true, {1, 1});
  engine.Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(MOUSE_RIGHT));
  EXPECT_EQ(Input::TouchCount(), 0);
  // Switched off only after the right button has been checked with simulation on, so each half of
  // the test has a single reason for the missing touch.
  input.simulateTouchWithMouse = false;
  feed.MouseButton(MOUSE_LEFT, true, {1, 1});
  engine.Frame();
  EXPECT_TRUE(Input::GetMouseButton(MOUSE_LEFT));
  EXPECT_EQ(Input::TouchCount(), 0);
}

// The two touches are finger 4 and the one made from the left button. Both end as Canceled and not
// as Ended, while the key and the button get a normal up edge.
TEST_F(InputTest, ReleaseAllCancelsTouchesAndReleasesKeysAndButtons) {
  feed.Key(Key::W, true);
  feed.PointerDown(4, {1, 1});
  feed.MouseButton(MOUSE_LEFT, true, {2, 2});
  engine.Frame();
  feed.ReleaseAll();
  engine.Frame();
  EXPECT_TRUE(Input::GetKeyUp(Key::W));
  EXPECT_FALSE(Input::GetKey(Key::W));
  EXPECT_TRUE(Input::GetMouseButtonUp(MOUSE_LEFT));
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
  engine.Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

struct AxisCase {
  std::vector<Key> held;
  float horizontal, vertical;
};

TEST_F(InputTest, AxesFromHeldKeys) {
  const AxisCase cases[] = {
      {{}, 0, 0},
      {{Key::W}, 0, 1},
      {{Key::UpArrow}, 0, 1},
      {{Key::S}, 0, -1},
      {{Key::DownArrow, Key::D}, 1, -1},
      {{Key::A}, -1, 0},
      {{Key::LeftArrow, Key::RightArrow}, 0, 0},  // opposite keys cancel
      {{Key::W, Key::UpArrow}, 0, 1},             // two keys of one side do not add up
  };
  for (const AxisCase& c : cases) {
    // Clears the keys of the case before. Without it W would still be held in the case for S, and
    // the axis would read 0 instead of -1.
    feed.ReleaseAll();
    engine.Frame();
    for (Key k : c.held) feed.Key(k, true);
    engine.Frame();
    // Exact values after a single frame also show that GetAxis does not ease towards its target.
    // The key count is printed to help find the failing case.
    EXPECT_EQ(Input::GetAxis("Horizontal"), c.horizontal) << c.held.size();
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), c.vertical) << c.held.size();
  }
}

// Scroll steps within a frame add up, 1 + 0.5 = 1.5, and the sum starts again from zero in the
// next frame. An unknown axis name reads 0.
TEST_F(InputTest, ScrollAxisIsTheWheelOfThisFrameOnly) {
  feed.Scroll(1.f);
  feed.Scroll(0.5f);
  engine.Frame();
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 1.5f);
  engine.Frame();
  EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.f);
  EXPECT_EQ(Input::GetAxis("No Such Axis"), 0.f);
}

TEST_F(InputTest, ScreenSizeIsAppliedAtTheNextFrame) {
  feed.ScreenSize(540, 960);
  engine.Frame();
  EXPECT_EQ(Input::ScreenWidth(), 540);
  EXPECT_EQ(Screen::Height(), 960);
  // Screen's size is static and outlives this test's engine, so it is set back for the tests that
  // follow.
  feed.ScreenSize(1080, 1920);
  engine.Frame();
}

// Each key needs a name of its own that parses back: if two keys shared a name, one of them would
// come back as the other. Parsing is case-sensitive, so "f4" is refused.
TEST(KeyNames, RoundTrip) {
  for (int i = 0; i < KEY_COUNT; ++i) {
    Key k = static_cast<Key>(i);
    auto parsed = ParseKey(KeyName(k));
    ASSERT_TRUE(parsed.has_value()) << i;
    EXPECT_EQ(*parsed, k);
  }
  EXPECT_EQ(KeyName(Key::F12), "F12");
  EXPECT_FALSE(ParseKey("f4").has_value());
}

}  // namespace
}  // namespace engine
