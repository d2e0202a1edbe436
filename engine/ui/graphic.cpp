/*
 * Answers what drawing and hit testing ask of a graphic, and estimates text size without glyph
 * data.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"

namespace engine {

UIRect* UIGraphic::Rect() const { return GetComponent<UIRect>(); }

bool UIGraphic::TakesPointer() const {
  return raycastTarget && IsActiveAndEnabled() && Rect() != nullptr;
}

Color UIGraphic::EffectiveColor() const {
  Color c = color;
  c.a *= CanvasGroup::AlphaAt(GetNode());
  return c;
}

// "Hi\nyou" at size 40 has 2 lines, the widest of 3 characters: 3 * 40 * 0.55 = 66 wide, 2 * 40 *
// 1.2 = 96 high. A trailing newline adds a line.
glm::vec2 Text::PreferredSize() const {
  if (text.empty()) return {0.f, 0.f};
  int lines = 1, column = 0, widest = 0;
  for (unsigned char ch : text) {
    if (ch == '\n') {
      ++lines;
      column = 0;
      continue;
    }
    if ((ch & 0xC0) != 0x80) widest = std::max(widest, ++column);  // UTF-8 lead bytes only
  }
  float size = float(std::max(fontSize, 0));
  return {float(widest) * size * ADVANCE_EM, float(lines) * size * LINE_EM};
}

}  // namespace engine
