/*
 * Computes the scale and rectangle of canvases and lays out the UIRect trees below them. Enabling
 * and disabling maintain a shared list, from which the root canvases of the running scene are
 * picked and sorted. A full pass first brings the roots' own transforms and rects up to date, then
 * walks their children from parent to child. State kept from the previous pass lets a frame in
 * which nothing relevant changed stop before that walk. Canvas groups are separate: their values
 * are gathered by climbing the parents on demand.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/ui/ui_rect.h"

namespace engine {

namespace {
// Enabled canvases in the order they were enabled. A canvas removes itself on disable, which
// the scene guarantees before it is destroyed, so no entry dangles.
std::vector<Canvas*>& EnabledCanvases() {
  static std::vector<Canvas*> list;
  return list;
}
uint64_t g_enableCounter = 0;

// What the last full layout pass saw.
struct LayoutPassState {
  const Scene* scene = nullptr;
  uint64_t hierarchyEpoch = 0;
  bool canvasesChanged = true;  // a canvas was enabled or disabled since
  // False only until the first call of UpdateAllLayouts.
  bool rootsKnown = false;      // UpdateAllLayouts's list of roots has been made
  uint64_t passes = 0;
};
LayoutPassState g_layoutPass;

bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Depth first, because a child's LocalRect() is the area for its own children and is read after
// its Layout(). A node without a UIRect passes on an empty area, not the one it was given.
void LayoutChildren(const Node& node, const Rect& area) {
  for (const auto& child : node.Children()) {
    Rect childArea{};
    if (auto* rect = child->GetComponent<UIRect>()) {
      rect->Layout(area);
      childArea = rect->LocalRect();
    }
    LayoutChildren(*child, childArea);
  }
}

// The tolerance is 1e-6 for targets up to 1 and grows with larger ones: for b = 4 it is 4e-6.
bool Near(float a, float b) { return std::abs(a - b) <= 1e-6f * std::max(1.f, std::abs(b)); }
}  // namespace

void Canvas::OnEnable() {
  _enableOrder = ++g_enableCounter;
  EnabledCanvases().push_back(this);
  g_layoutPass.canvasesChanged = true;
}

// The flag makes the next UpdateAllLayouts rebuild its kept list of roots before using it, so a
// canvas destroyed after this is not reached through an old pointer.
void Canvas::OnDisable() {
  g_layoutPass.canvasesChanged = true;
  _laidOut = false;
  _ownRectKnown = false;
  auto& list = EnabledCanvases();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

float Canvas::ScaleFactor() const {
  if (renderMode == CanvasRenderMode::WorldSpace) return 1.f;
  if (!scaleWithScreenSize) return scaleFactor > 0.f ? scaleFactor : 1.f;
  if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f) return 1.f;
  const float byWidth = float(Screen::Width()) / referenceResolution.x;
  const float byHeight = float(Screen::Height()) / referenceResolution.y;
  if (screenMatchMode == CanvasScreenMatchMode::Expand) return std::min(byWidth, byHeight);
  if (screenMatchMode == CanvasScreenMatchMode::Shrink) return std::max(byWidth, byHeight);
  // Blending logarithms gives a geometric mean. With ratios 2 and 1 and m = 0.5 the logs are 1 and
  // 0, so the result is 2^0.5, about 1.41, where a plain average would give 1.5.
  float logWidth = std::log2(float(Screen::Width()) / referenceResolution.x);
  float logHeight = std::log2(float(Screen::Height()) / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  return std::exp2(logWidth + (logHeight - logWidth) * m);
}

Rect Canvas::LocalRect() const {
  if (renderMode == CanvasRenderMode::ScreenSpace) {
    float s = ScaleFactor();
    return {0.f, 0.f, float(Screen::Width()) / s, float(Screen::Height()) / s};
  }
  // The node's origin is the pivot: size 200 x 100 with pivot (0.5, 0) gives x = -100, y = 0.
  // Without a UIRect the reference rectangle is centred on the node.
  if (const auto* rect = GetNode().GetComponent<UIRect>()) {
    const glm::vec2 pivot = rect->Pivot(), size = rect->SizeDelta();
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  }
  return {-referenceResolution.x * 0.5f, -referenceResolution.y * 0.5f, referenceResolution.x,
          referenceResolution.y};
}

// The search starts at the parent, so the canvas does not count itself, and disabled canvases
// above are passed over.
bool Canvas::IsRootCanvas() const {
  for (const Node* n = GetNode().Parent(); n; n = n->Parent())
    if (const Canvas* c = n->GetComponent<Canvas>(); c && c->Enabled()) return false;
  return true;
}

void Canvas::ApplyScreenTransform() {
  if (renderMode != CanvasRenderMode::ScreenSpace || !IsRootCanvas()) return;
  Node& n = GetNode();
  // Written only when different, so an unchanged canvas does not dirty every transform below.
  if (n.Position() != glm::vec3(0.f)) n.SetPosition(glm::vec3(0.f));
  if (n.Rotation() != glm::quat(1.f, 0.f, 0.f, 0.f)) n.SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
  float s = ScaleFactor();
  glm::vec3 parentScale = n.Parent() ? n.Parent()->LossyScale() : glm::vec3(1.f);
  // Dividing by the parent's scale cancels it: with s = 0.5 below a parent scaled by 2, the local
  // x and y become 0.25 and z becomes 0.5, for a total of 0.5, 0.5 and 1.
  glm::vec3 want(s / parentScale.x, s / parentScale.y, 1.f / parentScale.z);
  const glm::vec3& have = n.LocalScale();
  if (!Near(have.x, want.x) || !Near(have.y, want.y) || !Near(have.z, want.z))
    n.SetLocalScale(want);
}

void Canvas::RefreshOwnRect() {
  ApplyScreenTransform();
  if (auto* rect = GetNode().GetComponent<UIRect>()) rect->SetCanvasRect(LocalRect());
}

// Works unconditionally and leaves the records of the full pass alone, so UpdateAllLayouts still
// makes its own decision afterwards.
void Canvas::UpdateLayout() {
  RefreshOwnRect();
  LayoutChildren(GetNode(), LocalRect());
}

void Canvas::RootCanvases(std::vector<Canvas*>& out) {
  out.clear();
  // With no current engine there is no scene to filter by, and enabled roots of any scene are
  // taken.
  const Scene* scene = Engine::HasCurrent() ? &Engine::Current().GetScene() : nullptr;
  for (Canvas* c : EnabledCanvases())
    if ((!scene || &c->GetScene() == scene) && c->IsRootCanvas()) out.push_back(c);
  // Insertion sort: stable (ties keep enable order) and no allocation.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t j = i; j > 0 && out[j - 1]->sortOrder > out[j]->sortOrder; --j)
      std::swap(out[j - 1], out[j]);
}

bool Canvas::OwnRectUnchanged() const {
  if (!_ownRectKnown) return false;
  const OwnRectInputs& s = _ownRectSeen;
  const Node& n = GetNode();
  // Compared before s.parent is dereferenced below: once they are equal, the remembered pointer is
  // the node's present parent.
  if (n.Parent() != s.parent) return false;
  // World values matter only below a parent; without one, the local comparisons at the end cover
  // them.
  if (s.parent && (s.parentScale != s.parent->LossyScale() || s.position != n.Position() ||
                   s.rotation != n.Rotation()))
    return false;
  return s.screenWidth == Screen::Width() && s.screenHeight == Screen::Height() &&
         s.renderMode == renderMode && s.scaleWithScreenSize == scaleWithScreenSize &&
         s.referenceResolution == referenceResolution && s.screenMatchMode == screenMatchMode &&
         s.matchWidthOrHeight == matchWidthOrHeight && s.scaleFactor == scaleFactor &&
         s.localPosition == n.LocalPosition() && s.localRotation == n.LocalRotation() &&
         s.localScale == n.LocalScale();
}

// Must follow RefreshOwnRect, which may write the node's transform. Values taken before that write
// would differ at the next check and cause another refresh.
void Canvas::RememberOwnRect() {
  const Node& n = GetNode();
  OwnRectInputs& s = _ownRectSeen;
  s.screenWidth = Screen::Width();
  s.screenHeight = Screen::Height();
  s.renderMode = renderMode;
  s.scaleWithScreenSize = scaleWithScreenSize;
  s.referenceResolution = referenceResolution;
  s.screenMatchMode = screenMatchMode;
  s.matchWidthOrHeight = matchWidthOrHeight;
  s.scaleFactor = scaleFactor;
  s.localPosition = n.LocalPosition();
  s.localScale = n.LocalScale();
  s.localRotation = n.LocalRotation();
  s.localRect = LocalRect();
  s.parent = n.Parent();
  if (s.parent) {
    s.parentScale = s.parent->LossyScale();
    s.position = n.Position();
    s.rotation = n.Rotation();
  }
  _ownRectKnown = true;
}

void Canvas::UpdateAllLayouts() {
  static std::vector<Canvas*> roots;
  const Scene* scene = Engine::HasCurrent() ? &Engine::Current().GetScene() : nullptr;
  LayoutPassState& last = g_layoutPass;
  // Which canvases are roots, and how their rects are laid out, changes only with these; the
  // roots of the last call are still the roots when none of them happened.
  const bool structureChanged = last.canvasesChanged || scene != last.scene ||
                                (scene && scene->HierarchyEpoch() != last.hierarchyEpoch) ||
                                UIRect::AnyChangedSinceLayoutPass();
  // The list is static so that it survives between calls; its pointers stay usable because
  // OnDisable forces a rebuild.
  if (structureChanged || !last.rootsKnown) RootCanvases(roots);
  last.rootsKnown = true;
  bool changed = structureChanged;
  for (Canvas* c : roots) {
    // The canvas's own transform follows the screen and its parents; it is refreshed when
    // anything it is made from differs from the last refresh (the screen, its fields, its node
    // or a parent moved by someone else).
    Rect own;
    if (!structureChanged && c->OwnRectUnchanged()) {
      own = c->_ownRectSeen.localRect;
    } else {
      c->RefreshOwnRect();
      c->RememberOwnRect();
      own = c->_ownRectSeen.localRect;
    }
    // One differing root is enough to lay out all of them. A screen going from 1080 x 1920 to 540
    // x 960 with the default settings halves the scale but keeps the rect at 1080 x 1920, so the
    // new node scale suffices and nothing below is laid out again.
    changed = changed || !c->_laidOut || !SameRect(own, c->_laidOutRect);
  }
  // Leaving here skips no bookkeeping: a structural change would have set `changed`, so the
  // remembered scene and epoch still hold.
  if (!changed) return;
  for (Canvas* c : roots) {
    LayoutChildren(c->GetNode(), c->LocalRect());
    c->_laidOutRect = c->LocalRect();
    c->_laidOut = true;
  }
  UIRect::LayoutPassDone();
  last.scene = scene;
  last.hierarchyEpoch = scene ? scene->HierarchyEpoch() : 0;
  last.canvasesChanged = false;
  ++last.passes;
}

uint64_t Canvas::LayoutPasses() { return g_layoutPass.passes; }

// The node's own group counts too. Nested groups multiply, so 0.5 inside 0.5 gives 0.25.
float CanvasGroup::AlphaAt(const Node& node) {
  float a = 1.f;
  for (const Node* n = &node; n; n = n->Parent())
    if (const auto* g = n->GetComponent<CanvasGroup>(); g && g->Enabled()) a *= g->alpha;
  return a;
}

// One enabled group with interactable off decides for everything below it; a nearer group cannot
// turn it back on.
bool CanvasGroup::InteractableAt(const Node& node) {
  for (const Node* n = &node; n; n = n->Parent())
    if (const auto* g = n->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->interactable)
      return false;
  return true;
}

}  // namespace engine
