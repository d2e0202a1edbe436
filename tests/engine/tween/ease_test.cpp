/*
 * Checks the easing curves through Evaluate, and their names through EaseName and ParseEase. A
 * table pairs curves with whether they may move backwards; the end-point test runs over all of its
 * rows and the monotonic test picks its rows by that flag. The remaining tests name their curves
 * directly or walk the enum by number.
 */
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct EaseCase {
  Ease ease;
  bool monotonic;  // never goes back (back and elastic curves overshoot on purpose)
};

constexpr EaseCase CASES[] = {
    {Ease::Linear, true},        {Ease::InSine, true},     {Ease::OutSine, true},
    {Ease::InOutSine, true},     {Ease::InQuad, true},     {Ease::OutQuad, true},
    {Ease::InOutQuad, true},     {Ease::InCubic, true},    {Ease::OutCubic, true},
    {Ease::InOutCubic, true},    {Ease::InExpo, true},     {Ease::OutExpo, true},
    {Ease::InOutExpo, true},     {Ease::InBack, false},    {Ease::OutBack, false},
    {Ease::InOutBack, false},    {Ease::InElastic, false}, {Ease::OutElastic, false},
    {Ease::InOutElastic, false},
};

// Compares counts only, so raising EASE_COUNT without adding a row fails here.
TEST(Ease, TableCoversEveryCurve) { EXPECT_EQ(std::size(CASES), static_cast<size_t>(EASE_COUNT)); }

TEST(Ease, EveryCurveStartsAtZeroEndsAtOneAndIsClampedOutside) {
  for (const auto& c : CASES) {
    SCOPED_TRACE(EaseName(c.ease));
    EXPECT_EQ(Evaluate(c.ease, 0.f), 0.f);
    EXPECT_EQ(Evaluate(c.ease, 1.f), 1.f);
    EXPECT_EQ(Evaluate(c.ease, -0.5f), 0.f);
    EXPECT_EQ(Evaluate(c.ease, 2.f), 1.f);
    // Continuous at the ends: a curve that jumps there would snap a tween at its start or end.
    EXPECT_NEAR(Evaluate(c.ease, 1e-4f), 0.f, 2e-3f);
    EXPECT_NEAR(Evaluate(c.ease, 1.f - 1e-4f), 1.f, 2e-3f);
  }
}

TEST(Ease, MonotonicCurvesNeverGoBack) {
  for (const auto& c : CASES) {
    if (!c.monotonic) continue;
    SCOPED_TRACE(EaseName(c.ease));
    float previous = 0.f;
    for (int i = 1; i <= 1000; ++i) {
      float v = Evaluate(c.ease, static_cast<float>(i) / 1000.f);
      // The small slack absorbs float rounding between neighbouring samples on flat stretches.
      EXPECT_GE(v, previous - 1e-6f) << "at " << i;
      previous = v;
    }
  }
}

TEST(Ease, OvershootingCurvesLeaveTheUnitRange) {
  auto range = [](Ease e, float& lo, float& hi) {
    // Starting from 0 and 1 means `lo` and `hi` move only when a sample leaves the unit range.
    lo = 0.f, hi = 1.f;
    for (int i = 0; i <= 1000; ++i) {
      float v = Evaluate(e, static_cast<float>(i) / 1000.f);
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  };
  float lo, hi;
  range(Ease::OutBack, lo, hi);
  EXPECT_GT(hi, 1.05f);
  range(Ease::InBack, lo, hi);
  EXPECT_LT(lo, -0.05f);
  range(Ease::OutElastic, lo, hi);
  EXPECT_GT(hi, 1.2f);
}

TEST(Ease, InOutCurvesPassTheMiddle) {
  for (Ease e :
       {Ease::InOutSine, Ease::InOutQuad, Ease::InOutCubic, Ease::InOutExpo, Ease::InOutBack})
    EXPECT_NEAR(Evaluate(e, 0.5f), 0.5f, 1e-5f) << EaseName(e);
}

TEST(Ease, NamesRoundTripAndUnknownNamesAreRefused) {
  for (int i = 0; i < EASE_COUNT; ++i) {
    // The cast relies on the enum values running from 0 to EASE_COUNT - 1 without gaps.
    Ease e = static_cast<Ease>(i);
    Ease parsed = Ease::Linear;
    ASSERT_TRUE(ParseEase(EaseName(e), parsed)) << EaseName(e);
    EXPECT_EQ(parsed, e);
  }
  EXPECT_EQ(EaseName(Ease::OutQuad), "OutQuad");
  // A refused name must leave the output as it was, and "outquad" shows that matching is
  // case-sensitive.
  Ease untouched = Ease::InCubic;
  EXPECT_FALSE(ParseEase("outquad", untouched));
  EXPECT_FALSE(ParseEase("", untouched));
  EXPECT_EQ(untouched, Ease::InCubic);
}

}  // namespace
}  // namespace engine
