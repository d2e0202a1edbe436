#pragma once
// Easing curves. OutQuad is the default of every tween.
#include <string_view>

namespace engine {

enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InExpo, OutExpo, InOutExpo,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
};

float Evaluate(Ease ease, float t);              // t in [0, 1]; 0 -> 0 and 1 -> 1 for every curve
std::string_view EaseName(Ease ease);             // "OutQuad"
bool ParseEase(std::string_view name, Ease& out);

}  // namespace engine
