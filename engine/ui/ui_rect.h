#pragma once
// UIRect: an anchored rectangle inside the parent's rectangle (the parent's UIRect, its canvas,
// or a zero-size rectangle at a plain parent's origin). The node's local origin is the pivot.
//   size          = parentSize * (anchorMax - anchorMin) + sizeDelta
//   localPosition = parentMin + parentSize * lerp(anchorMin, anchorMax, pivot) + anchoredPosition
// The node's transform stays the truth for where the element is: a move made by someone else
// (a tween of the node's position) is taken into anchoredPosition at the next layout, so
// tweens and anchors agree, and a screen resize keeps the element at its anchors.
// Layout runs at the Input and Render stages; RefreshLayout() brings one rect up to date now.
// Rotation of UI nodes is not supported: ScreenRect is the bounding box of the corners.
#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/geometry.h"

namespace engine {

class UIRect final : public Component {
 public:
  UIRect();
  ~UIRect() override;
  UIRect(const UIRect&) = delete;
  UIRect& operator=(const UIRect&) = delete;

  // What places the rect. A write that changes one tells the layout that a pass is due.
  glm::vec2 AnchorMin() const { return _anchorMin; }
  glm::vec2 AnchorMax() const { return _anchorMax; }
  glm::vec2 Pivot() const { return _pivot; }
  glm::vec2 SizeDelta() const { return _sizeDelta; }
  void SetAnchorMin(glm::vec2 anchorMin);
  void SetAnchorMax(glm::vec2 anchorMax);
  void SetAnchors(glm::vec2 anchorMin, glm::vec2 anchorMax);
  void SetPivot(glm::vec2 pivot);
  void SetSizeDelta(glm::vec2 sizeDelta);

  glm::vec2 AnchoredPosition() const;  // includes moves of the node since the last layout
  void SetAnchoredPosition(glm::vec2 position);

  glm::vec2 Size() const { return _size; }  // canvas units, as of the last layout
  Rect LocalRect() const { return {-_pivot.x * _size.x, -_pivot.y * _size.y, _size.x, _size.y}; }
  Rect ScreenRect() const;  // world (= screen pixels under a screen-space canvas), last layout
  void RefreshLayout();     // lays out the parents and then this rect, now

  // Layout side, called by Canvas.
  void Layout(const Rect& parentRect);
  void SetCanvasRect(const Rect& canvasRect);  // this rect is a canvas's own: keep the transform

 private:
  friend class Canvas;
  // Whether any rect was made, destroyed or had its anchors, pivot or size changed since the last
  // full layout pass.
  static bool AnyChangedSinceLayoutPass();
  static void LayoutPassDone();
  static void Changed(glm::vec2& field, glm::vec2 value);

  glm::vec2 _anchorMin{0.5f, 0.5f};
  glm::vec2 _anchorMax{0.5f, 0.5f};
  glm::vec2 _pivot{0.5f, 0.5f};
  glm::vec2 _sizeDelta{100.f, 100.f};
  glm::vec2 _anchoredPosition{0.f};
  glm::vec2 _size{100.f, 100.f};
  glm::vec2 _anchorRef{0.f};
  glm::vec2 _lastWritten{0.f};  // local position this rect last gave its node
  bool _laidOut = false;
};

// The rectangle a node offers its UIRect children: its UIRect's or canvas's, else zero-size.
Rect ChildAreaOf(const Node& node);

}  // namespace engine
