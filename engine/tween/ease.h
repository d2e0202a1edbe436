#pragma once
// Easing curves. OutQuad is the default of every tween.
#include <string_view>

namespace engine {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InExpo,
  OutExpo,
  InOutExpo,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
};
inline constexpr int EASE_COUNT =
    static_cast<int>(Ease::InOutElastic) + 1;  // curves are 0..count-1

float Evaluate(Ease ease, float t);    // t in [0, 1]; 0 -> 0 and 1 -> 1 for every curve
std::string_view EaseName(Ease ease);  // "OutQuad"
bool ParseEase(std::string_view name, Ease& out);

}  // namespace engine
