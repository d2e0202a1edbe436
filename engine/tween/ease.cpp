/*
 * Maps a tween's linear progress to eased progress and converts curve names to and from enum
 * values. Evaluate settles both ends before its switch, so the formulas only see values strictly
 * between 0 and 1, while EaseName and ParseEase search one shared table. A new curve needs an
 * entry in both the table and the switch; without them its name reads "Unknown" and its progress
 * comes back unchanged.
 */
#include "engine/tween/ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float BACK_OVERSHOOT = 1.70158f;
constexpr float BACK_IN_OUT_OVERSHOOT = BACK_OVERSHOOT * 1.525f;

struct EaseEntry {
  Ease ease;
  std::string_view name;
};

constexpr EaseEntry EASE_NAMES[] = {
    {Ease::Linear, "Linear"},
    {Ease::InSine, "InSine"},
    {Ease::OutSine, "OutSine"},
    {Ease::InOutSine, "InOutSine"},
    {Ease::InQuad, "InQuad"},
    {Ease::OutQuad, "OutQuad"},
    {Ease::InOutQuad, "InOutQuad"},
    {Ease::InCubic, "InCubic"},
    {Ease::OutCubic, "OutCubic"},
    {Ease::InOutCubic, "InOutCubic"},
    {Ease::InExpo, "InExpo"},
    {Ease::OutExpo, "OutExpo"},
    {Ease::InOutExpo, "InOutExpo"},
    {Ease::InBack, "InBack"},
    {Ease::OutBack, "OutBack"},
    {Ease::InOutBack, "InOutBack"},
    {Ease::InElastic, "InElastic"},
    {Ease::OutElastic, "OutElastic"},
    {Ease::InOutElastic, "InOutElastic"},
};

}  // namespace

// The negated first test also sends NaN to 0. Between the ends, Back and Elastic curves can leave
// the 0 to 1 range.
float Evaluate(Ease ease, float t) {
  // Curves are exact at both ends (some formulas only come close, e.g. 2^-10 for InExpo at 0),
  // so a finished tween sits exactly on its end value whatever its curve.
  if (!(t > 0.f)) return 0.f;
  if (t >= 1.f) return 1.f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.f - std::cos(t * PI * 0.5f);
    case Ease::OutSine:
      return std::sin(t * PI * 0.5f);
    case Ease::InOutSine:
      return -0.5f * (std::cos(PI * t) - 1.f);
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.f - t);
    case Ease::InOutQuad:
      // Two mirrored parabolas that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
      return t < 0.5f ? 2.f * t * t : 1.f - 2.f * (1.f - t) * (1.f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      float u = 1.f - t;
      return 1.f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.f * t * t * t;
      float u = 1.f - t;
      return 1.f - 4.f * u * u * u;
    }
    case Ease::InExpo:
      return std::exp2(10.f * t - 10.f);
    case Ease::OutExpo:
      return 1.f - std::exp2(-10.f * t);
    case Ease::InOutExpo:
      return t < 0.5f ? 0.5f * std::exp2(20.f * t - 10.f)
                      : 1.f - 0.5f * std::exp2(-20.f * t + 10.f);
    case Ease::InBack:
      // Negative until t passes 1.70158 / 2.70158, about 0.63, which is the pull back before the
      // move.
      return t * t * ((BACK_OVERSHOOT + 1.f) * t - BACK_OVERSHOOT);
    case Ease::OutBack: {
      float u = t - 1.f;
      return 1.f + u * u * ((BACK_OVERSHOOT + 1.f) * u + BACK_OVERSHOOT);
    }
    case Ease::InOutBack: {
      constexpr float s = BACK_IN_OUT_OVERSHOOT;
      float u = 2.f * t;
      if (u < 1.f) return 0.5f * u * u * ((s + 1.f) * u - s);
      // Shifts the second half to -1..0, so the mirrored formula runs from 0.5 to 1.
      u -= 2.f;
      return 0.5f * (u * u * ((s + 1.f) * u + s) + 2.f);
    }
    case Ease::InElastic:
      return -std::exp2(10.f * t - 10.f) * std::sin((t * 10.f - 10.75f) * (2.f * PI / 3.f));
    case Ease::OutElastic:
      return std::exp2(-10.f * t) * std::sin((t * 10.f - 0.75f) * (2.f * PI / 3.f)) + 1.f;
    case Ease::InOutElastic: {
      constexpr float c = 2.f * PI / 4.5f;
      // At t = 0.5 the power is 2^0 = 1 and the sine's angle is -1.125 * c = -pi/2, so both halves
      // meet at 0.5.
      if (t < 0.5f) return -0.5f * std::exp2(20.f * t - 10.f) * std::sin((20.f * t - 11.125f) * c);
      return 0.5f * std::exp2(-20.f * t + 10.f) * std::sin((20.f * t - 11.125f) * c) + 1.f;
    }
  }
  return t;
}

std::string_view EaseName(Ease ease) {
  for (const auto& e : EASE_NAMES)
    if (e.ease == ease) return e.name;
  return "Unknown";
}

// The match is exact and case-sensitive. An unknown name leaves out untouched, so a caller can
// preset a default.
bool ParseEase(std::string_view name, Ease& out) {
  for (const auto& e : EASE_NAMES)
    if (e.name == name) {
      out = e.ease;
      return true;
    }
  return false;
}

}  // namespace engine
