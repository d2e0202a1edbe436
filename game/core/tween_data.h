#pragma once
// TweenData: the duration and easing that an authored animation carries.
#include "engine/tween/ease.h"

namespace Utils {

struct TweenData {
  float duration = 0.f;                       // seconds
  engine::Ease ease = engine::Ease::OutQuad;  // unauthored: the tweens' default curve
};

}  // namespace Utils
