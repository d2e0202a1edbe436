/*
 * Checks two helpers that turn outside input identifiers into engine values: DOM key codes into
 * keys, and arbitrary finger ids into small reusable slots. Both answer unknown input with a fixed
 * value, Key::None or -1. The slot test is one sequence on one object, so its steps depend on
 * their order.
 */
#include "engine/platform/dom_key_map.h"

#include <gtest/gtest.h>

#include "engine/platform/finger_slots.h"

namespace engine {
namespace {

TEST(KeyFromDomCode, MapsKeyPlacesAndIgnoresTheRest) {
  struct Case {
    const char* code;
    Key key;
  };
  const Case cases[] = {
      {"KeyA", Key::A},
      {"KeyW", Key::W},
      {"KeyZ", Key::Z},
      {"Digit0", Key::Alpha0},
      {"Digit9", Key::Alpha9},
      {"Numpad7", Key::Alpha7},
      {"F1", Key::F1},
      {"F12", Key::F12},
      {"ArrowUp", Key::UpArrow},
      {"ArrowLeft", Key::LeftArrow},
      {"Space", Key::Space},
      {"Enter", Key::Return},
      {"NumpadEnter", Key::Return},
      {"Escape", Key::Escape},
      {"ShiftRight", Key::RightShift},
      {"AltRight", Key::RightAlt},
      // Not keys the engine reports, or not codes at all.
      {"F13", Key::None},
      {"F0", Key::None},
      {"Keya", Key::None},
      {"KeyAB", Key::None},
      {"Digit10", Key::None},
      {"NumpadAdd", Key::None},
      {"MetaLeft", Key::None},
      {"", Key::None},
      {"F", Key::None},
  };
  // The near misses in the table, such as F0, F13 and KeyAB, need the whole code to be checked,
  // not just its prefix.
  for (const Case& c : cases) EXPECT_EQ(KeyFromDomCode(c.code), c.key) << c.code;
}

TEST(FingerSlots, GivesTheLowestFreeIdAndForgetsReleasedFingers) {
  FingerSlots slots;
  EXPECT_EQ(slots.IdFor(1001, true), 0);
  EXPECT_EQ(slots.IdFor(-7, true), 1);
  EXPECT_EQ(slots.IdFor(1001, false), 0) << "a known finger keeps its id";
  EXPECT_EQ(slots.IdFor(55, false), -1) << "an unknown finger that is not going down";
  slots.Release(1001);
  EXPECT_EQ(slots.IdFor(1001, false), -1);
  EXPECT_EQ(slots.IdFor(9, true), 0) << "the freed id is reused first";
  // Fingers -7 and 9 hold two slots, so this fills exactly the rest and the next new finger must
  // be refused.
  for (int i = 0; i < FingerSlots::MAX_FINGERS - 2; ++i) EXPECT_GE(slots.IdFor(100 + i, true), 0);
  EXPECT_EQ(slots.IdFor(999, true), -1) << "more fingers than tracked are ignored";
  slots.ReleaseAll();
  EXPECT_EQ(slots.IdFor(999, true), 0);
}

}  // namespace
}  // namespace engine
