#include "engine/ui/ui_rect.h"

#include <algorithm>
#include <glm/common.hpp>
#include <vector>

#include "engine/core/node.h"
#include "engine/ui/canvas.h"

namespace engine {

namespace {
// Every rect that exists, in no order. Never freed: a rect may outlive static destruction.
std::vector<UIRect*>& LiveRects() {
  static auto* list = new std::vector<UIRect*>();
  return *list;
}
bool g_rectsAddedOrRemoved = true;
}  // namespace

UIRect::UIRect() {
  auto& list = LiveRects();
  _liveIndex = list.size();
  list.push_back(this);
  g_rectsAddedOrRemoved = true;
}

UIRect::~UIRect() {
  auto& list = LiveRects();
  list[_liveIndex] = list.back();
  list[_liveIndex]->_liveIndex = _liveIndex;
  list.pop_back();
  g_rectsAddedOrRemoved = true;
}

bool UIRect::AnyChangedSinceLayoutPass() {
  if (g_rectsAddedOrRemoved) return true;
  for (const UIRect* r : LiveRects())
    if (r->InputsChanged()) return true;
  return false;
}

void UIRect::LayoutPassDone() {
  for (UIRect* r : LiveRects()) {
    r->_seenAnchorMin = r->anchorMin;
    r->_seenAnchorMax = r->anchorMax;
    r->_seenPivot = r->pivot;
    r->_seenSizeDelta = r->sizeDelta;
  }
  g_rectsAddedOrRemoved = false;
}

glm::vec2 UIRect::AnchoredPosition() const {
  if (!_laidOut) return _anchoredPosition;
  glm::vec2 local(GetNode().LocalPosition());
  return _anchoredPosition + (local - _lastWritten);
}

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
  if (_laidOut) _anchoredPosition += glm::vec2(local) - _lastWritten;  // moved by someone else
  glm::vec2 parentMin(parent.x, parent.y), parentSize(parent.width, parent.height);
  _size = parentSize * (anchorMax - anchorMin) + sizeDelta;
  _anchorRef = parentMin + parentSize * glm::mix(anchorMin, anchorMax, pivot);
  glm::vec2 want = _anchorRef + _anchoredPosition;
  if (glm::vec2(local) != want) n.SetLocalPosition({want.x, want.y, local.z});
  _lastWritten = want;
  _laidOut = true;
}

void UIRect::SetCanvasRect(const Rect& canvasRect) {
  _size = {canvasRect.width, canvasRect.height};
  _lastWritten = glm::vec2(GetNode().LocalPosition());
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
    lo = i == 0 ? p : glm::min(lo, p);
    hi = i == 0 ? p : glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Rect ChildAreaOf(const Node& node) {
  if (const auto* rect = node.GetComponent<UIRect>()) return rect->LocalRect();
  if (const auto* canvas = node.GetComponent<Canvas>()) return canvas->LocalRect();
  return {};
}

}  // namespace engine
