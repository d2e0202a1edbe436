#pragma once
// Graphics of the user interface: Image (a sprite or a primitive look) and Text. Both draw in
// their node's UIRect, in node order (later siblings on top), and can take pointer events.
// Drawing itself belongs to the render backend; these are data.
#include <glm/vec2.hpp>
#include <string>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/geometry.h"

namespace engine {

class UIRect;

class UIGraphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;  // takes pointer events inside its rect

  UIRect* Rect() const;          // the node's UIRect, or null (then nothing is drawn or hit)
  bool TakesPointer() const;     // active, enabled, raycastTarget, with a rect
  Color EffectiveColor() const;  // colour with the alpha of the canvas groups above
};

// Star: five points, one up. The icons are drawn as vector shapes in the largest square of the
// rect, in the image's colour: Gear (settings), Speaker (sound), Coin (money, with its edge),
// Strike (a stroke from corner to corner, laid over another icon to say "off"), Play (a play
// mark in a ring: watch a video) and Bell (sound effects).
enum class ImageShape { Rect, RoundedRect, Circle, Star, Gear, Speaker, Coin, Strike, Play, Bell };

class Image final : public UIGraphic {
 public:
  std::string sprite;  // sprite name, tinted by colour; empty: the shape below
  ImageShape shape = ImageShape::Rect;
  float cornerRadius = 0.f;  // canvas units, for RoundedRect
  bool preserveAspect = false;
  // Canvas units the shape stands above the screen: it is drawn again that far lower and darker
  // as its side. On a pressed control the shape and everything below it sink onto the side.
  float depth = 0.f;
  static constexpr float PRESSED_SINK = 0.7f;  // of the depth
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

class Text final : public UIGraphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  int32_t fontSize = 40;  // canvas units per line of type
  TextAnchor alignment = TextAnchor::MiddleCenter;
  std::string font;  // font name; empty: the default font
  // Drawn under the words, for titles over a busy picture: every stroke grown by outlineEm of
  // the font size (up to MAX_OUTLINE_EM) in outlineColor, and the words once more shadowOffset
  // canvas units away in shadowColor. A transparent colour draws nothing of its layer.
  Color outlineColor{0.f, 0.f, 0.f, 0.f};
  float outlineEm = 0.f;
  Color shadowColor{0.f, 0.f, 0.f, 0.f};
  glm::vec2 shadowOffset{0.f, 0.f};
  static constexpr float MAX_OUTLINE_EM = 0.11f;  // what the glyphs' distance fields reach

  // Rough size of the text, in canvas units, until glyph layout exists: an average advance of
  // ADVANCE_EM per character (UTF-8 code points), LINE_EM per line.
  glm::vec2 PreferredSize() const;
  static constexpr float ADVANCE_EM = 0.55f;
  static constexpr float LINE_EM = 1.2f;

  // Screen pixels its glyphs covered when it was last drawn (empty: nothing drawn, or never),
  // written by the drawing backend: where a check of the screen sees the words.
  const engine::Rect& DrawnInk() const { return _drawnInk; }
  void SetDrawnInk(const engine::Rect& ink) const { _drawnInk = ink; }

 private:
  mutable engine::Rect _drawnInk{};
};

}  // namespace engine
