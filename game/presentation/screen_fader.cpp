#include "game/presentation/screen_fader.h"

#include <algorithm>
#include <cmath>

#include "engine/log/log.h"
#include "engine/time/time.h"

namespace Halvex {

void ScreenFader::Awake() {
  HXSingleton<ScreenFader>::Awake();
  if (IsDuplicate()) return;
  // The engine has one scene for the whole run, so staying alive across loads needs nothing.
  _image = engine::Ref<engine::Image>(GetNode().GetComponentInChildren<engine::Image>(true));
  if (!_image.Get())
    engine::LogWarning("ScreenFader on '{}' has no image to fade", GetNode().Name());
}

void ScreenFader::Start() { SetAlpha(0.f); }

void ScreenFader::OnDisable() {
  // Routines end with the node's deactivation; without this the fader would stay busy for good.
  _fading = false;
}

void ScreenFader::FadeOut() {
  if (_fading || !IsActiveAndEnabled()) return;
  StartRoutine(FadeProcess(1.f, FADE_SECONDS), "FadeProcess");
}

void ScreenFader::FadeIn() {
  if (_fading || !IsActiveAndEnabled()) return;
  StartRoutine(FadeProcess(0.f, FADE_SECONDS), "FadeProcess");
}

float ScreenFader::Alpha() const {
  engine::Image* image = _image.Get();
  return image ? image->color.a : 0.f;
}

void ScreenFader::SetAlpha(float alpha) {
  if (engine::Image* image = _image.Get()) image->color.a = alpha;
}

engine::Routine ScreenFader::FadeProcess(float target, float duration) {
  _fading = true;
  float t = 0.f;
  float alpha = Alpha();
  float speed = duration > 0.f ? std::fabs(alpha - target) / duration : 0.f;
  // The first step runs in the frame of the call, with that frame's time step.
  while (t < duration) {
    float dt = engine::Time::DeltaTime();
    float step = speed * dt;
    alpha = alpha < target ? std::min(alpha + step, target) : std::max(alpha - step, target);
    SetAlpha(alpha);
    t += dt;
    co_await engine::NextFrame{};
  }
  SetAlpha(target);
  _fading = false;
}

}  // namespace Halvex
