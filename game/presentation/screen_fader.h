#pragma once
// ScreenFader: a full-screen image whose alpha is animated to cover the screen (FadeOut) and to
// clear it again (FadeIn). It registers itself as the one fader; a second one destroys its node.
// A request made while a fade runs is dropped, not queued. Fades count scaled game time.
//
// Authored: a node with this component and an Image on it or below it (the first one found is
// the one faded); give the image a full-screen UIRect and a colour, its alpha is replaced.
#include "engine/core/core.h"
#include "engine/ui/graphic.h"
#include "game/core/hx_singleton.h"

namespace Halvex {

class ScreenFader : public HXSingleton<ScreenFader> {
 public:
  static constexpr float FADE_SECONDS = 0.5f;

  void FadeOut();  // to alpha 1 (covered) over 0.5 s, unless a fade runs
  void FadeIn();   // to alpha 0 (clear) over 0.5 s, unless a fade runs
  bool IsFading() const { return _fading; }
  engine::Image* GetImage() const { return _image.Get(); }

 protected:
  void Awake() override;
  void Start() override;
  void OnDisable() override;

 private:
  engine::Routine FadeProcess(float target, float duration);
  void SetAlpha(float alpha);  // keeps red, green and blue
  float Alpha() const;

  engine::Ref<engine::Image> _image;
  bool _fading = false;
};

}  // namespace Halvex
