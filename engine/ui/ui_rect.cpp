/*
 * Places nodes from their anchors and notices when something else has moved them. Each placement
 * records the position it wrote, and any difference found later is outside motion to be added to
 * the anchored position. A parent must be laid out before its children, since they read its size.
 * Setters for anchors, pivot and size only raise a shared flag, which stays up until a full pass
 * is done.
 */
#include "engine/ui/ui_rect.h"

#include <glm/common.hpp>

#include "engine/core/node.h"
#include "engine/ui/canvas.h"

namespace engine {

namespace {
// Rects are laid out in full passes, so one flag for all of them is enough: the inputs are
// written through setters, and the content loader sets them through the same setters.
bool g_rectsChanged = true;
}  // namespace

UIRect::UIRect() { g_rectsChanged = true; }

UIRect::~UIRect() { g_rectsChanged = true; }

bool UIRect::AnyChangedSinceLayoutPass() { return g_rectsChanged; }

void UIRect::LayoutPassDone() { g_rectsChanged = false; }

void UIRect::Changed(glm::vec2& field, glm::vec2 value) {
  // Writing the same value again asks for no layout pass.
  if (field == value) return;
  field = value;
  g_rectsChanged = true;
}

void UIRect::SetAnchorMin(glm::vec2 anchorMin) { Changed(_anchorMin, anchorMin); }
void UIRect::SetAnchorMax(glm::vec2 anchorMax) { Changed(_anchorMax, anchorMax); }
void UIRect::SetAnchors(glm::vec2 anchorMin, glm::vec2 anchorMax) {
  Changed(_anchorMin, anchorMin);
  Changed(_anchorMax, anchorMax);
}
void UIRect::SetPivot(glm::vec2 pivot) { Changed(_pivot, pivot); }
void UIRect::SetSizeDelta(glm::vec2 sizeDelta) { Changed(_sizeDelta, sizeDelta); }

glm::vec2 UIRect::AnchoredPosition() const {
  if (!_laidOut) return _anchoredPosition;
  glm::vec2 local(GetNode().LocalPosition());
  // Written at (50, 0) with an anchored position of (10, 0), a node since moved to (53, 0) reports
  // (13, 0).
  return _anchoredPosition + (local - _lastWritten);
}

// Moves the node at once from the last layout's anchor reference, without raising the flag.
// Outside motion not yet taken in is overwritten, not added.
void UIRect::SetAnchoredPosition(glm::vec2 position) {
  _anchoredPosition = position;
  if (!_laidOut) return;  // the first layout places the node
  Node& n = GetNode();
  glm::vec2 want = _anchorRef + position;
  const glm::vec3& local = n.LocalPosition();
  if (glm::vec2(local) != want) n.SetLocalPosition({want.x, want.y, local.z});
  _lastWritten = want;
}

void UIRect::Layout(const Rect& parent) {
  Node& n = GetNode();
  const glm::vec3 local = n.LocalPosition();
  // Must run before _lastWritten is replaced, or the outside motion would be lost.
  if (_laidOut) _anchoredPosition += glm::vec2(local) - _lastWritten;  // moved by someone else
  glm::vec2 parentMin(parent.x, parent.y), parentSize(parent.width, parent.height);
  // Anchors 0 to 1 in a parent 1000 wide with a size delta of -40 give a width of 960.
  _size = parentSize * (_anchorMax - _anchorMin) + _sizeDelta;
  _anchorRef = parentMin + parentSize * glm::mix(_anchorMin, _anchorMax, _pivot);
  glm::vec2 want = _anchorRef + _anchoredPosition;
  if (glm::vec2(local) != want) n.SetLocalPosition({want.x, want.y, local.z});
  _lastWritten = want;
  _laidOut = true;
}

void UIRect::SetCanvasRect(const Rect& canvasRect) {
  _size = {canvasRect.width, canvasRect.height};
  _lastWritten = glm::vec2(GetNode().LocalPosition());
  // Solved backwards from where the node stands, so the anchored position keeps its value.
  _anchorRef = _lastWritten - _anchoredPosition;
  _laidOut = true;
}

void UIRect::RefreshLayout() {
  Node& n = GetNode();
  if (auto* canvas = n.GetComponent<Canvas>();
      canvas && canvas->Enabled() && canvas->IsRootCanvas()) {
    canvas->RefreshOwnRect();
    return;
  }
  Node* parent = n.Parent();
  if (parent) {
    // The walk up ends at the first parent without a UIRect, whose area depends on nothing above
    // it.
    if (auto* parentRect = parent->GetComponent<UIRect>())
      parentRect->RefreshLayout();
    else if (auto* parentCanvas = parent->GetComponent<Canvas>())
      parentCanvas->RefreshOwnRect();
  }
  Layout(parent ? ChildAreaOf(*parent) : Rect{});
}

Rect UIRect::ScreenRect() const {
  const glm::mat4& m = GetNode().LocalToWorld();
  Rect r = LocalRect();
  glm::vec2 lo(0.f), hi(0.f);
  for (int i = 0; i < 4; ++i) {
    glm::vec4 corner(r.x + ((i & 1) ? r.width : 0.f), r.y + ((i & 2) ? r.height : 0.f), 0.f, 1.f);
    glm::vec2 p(m * corner);
    // The first corner seeds both bounds; starting from zero would stretch the box to the origin.
    lo = i == 0 ? p : glm::min(lo, p);
    hi = i == 0 ? p : glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Rect ChildAreaOf(const Node& node) {
  // On a node with both, the UIRect wins over the canvas.
  if (const auto* rect = node.GetComponent<UIRect>()) return rect->LocalRect();
  if (const auto* canvas = node.GetComponent<Canvas>()) return canvas->LocalRect();
  return {};
}

}  // namespace engine
