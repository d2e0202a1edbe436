/*
 * Turns the touches of a frame into pointer events on nodes. A touch claims a slot at its start,
 * and the handlers found then stay with the slot until its end, so later motion over other
 * elements changes no target. Layout has to come before dispatch, because raycasts read the
 * rectangles the last layout left. Handlers run in the middle of dispatch and may change nodes, so
 * targets are weak references checked again at every send.
 */
#include "engine/ui/ui_event_system.h"

#include <cassert>
#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"

namespace engine {

namespace {
// The most recently constructed system; each one remembers its predecessor and puts it back when
// destroyed.
UIEventSystem* g_eventSystem = nullptr;

template <typename I>
bool HasHandler(const Node& node) {
  for (const auto& c : node.Components())
    if (c->IsActiveAndEnabled() && dynamic_cast<I*>(c.get())) return true;
  return false;
}

// The nearest node at or above `hit` with an active, enabled handler of I.
template <typename I>
Node* FindHandler(Node* hit) {
  for (Node* n = hit; n; n = n->Parent())
    if (HasHandler<I>(*n)) return n;
  return nullptr;
}

// Calls every active, enabled handler of I on the node. Handlers may change the node; the
// index walk re-reads the list, and destruction is deferred to the end of the frame.
template <typename I, typename Fn>
void Send(const Ref<Node>& target, Fn fn) {
  Node* node = target.Get();
  // The press may be many frames old: its node can have been destroyed or deactivated since.
  if (!node || !node->ActiveInHierarchy()) return;
  for (size_t i = 0; i < node->Components().size(); ++i) {
    Component* c = node->Components()[i].get();
    if (!c->IsActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<I*>(c)) fn(*h);
  }
}

// An enabled group with blocksRaycasts off hides its node and the whole subtree from pointers,
// since RaycastNode returns before it reaches the children.
bool BlocksNothing(const Node& node) {
  const auto* g = node.GetComponent<CanvasGroup>();
  return g && g->Enabled() && !g->blocksRaycasts;
}

// Depth first in draw order; the last hit is the topmost.
void RaycastNode(Node& node, glm::vec2 p, Node*& best) {
  if (!node.ActiveInHierarchy() || BlocksNothing(node)) return;
  for (const auto& c : node.Components()) {
    auto* g = dynamic_cast<UIGraphic*>(c.get());
    if (g && g->TakesPointer() && g->Rect()->ScreenRect().Contains(p)) {
      best = &node;
      break;
    }
  }
  // Children are tested even when the point misses this node, so one reaching outside its parent's
  // rectangle still takes pointers. A hit among them replaces the parent's.
  for (const auto& child : node.Children()) RaycastNode(*child, p, best);
}
}  // namespace

UIEventSystem::UIEventSystem() : _previous(g_eventSystem) {
  _canvases.reserve(16);
  g_eventSystem = this;
}

UIEventSystem::~UIEventSystem() {
  // A system destroyed while a newer one is current leaves the pointer alone.
  if (g_eventSystem == this) g_eventSystem = _previous;
}

UIEventSystem* UIEventSystem::Current() { return g_eventSystem; }

UIEventSystem& UIEventSystem::Install(Engine& engine) {
  Input::Install(engine);
  if (auto* existing = engine.Get<UIEventSystem>()) return *existing;
  return engine.AddSystem(std::make_unique<UIEventSystem>());
}

void UIEventSystem::Run(FrameStage stage, float) {
  if (stage == FrameStage::Input) {
    if (Input* input = Input::Current()) input->UpdateFrame();  // whichever system runs first
    Canvas::UpdateAllLayouts();
    Dispatch();
  } else if (stage == FrameStage::Render) {
    Canvas::UpdateAllLayouts();  // what is drawn reflects this frame's changes
  }
}

Node* UIEventSystem::Raycast(glm::vec2 p) const {
  // The list is a member so that its storage is reused from one raycast to the next. All canvases
  // share `best`, so a hit in a later canvas replaces one in an earlier canvas.
  Canvas::RootCanvases(_canvases);
  Node* best = nullptr;
  for (Canvas* c : _canvases)
    if (c->renderMode == CanvasRenderMode::ScreenSpace) RaycastNode(c->GetNode(), p, best);
  return best;
}

bool UIEventSystem::IsPointerOverUI(int pointerId) const {
  // The mouse is tested where it is now, button held or not; another id must belong to a listed
  // touch.
  if (pointerId == MOUSE_POINTER_ID) return Raycast(Input::MousePosition()) != nullptr;
  for (int i = 0; i < Input::TouchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    if (t.fingerId == pointerId) return Raycast(t.position) != nullptr;
  }
  return false;
}

Node* UIEventSystem::PressedNode(int pointerId) const {
  for (const PointerState& p : _pointers)
    if (p.id == pointerId) {
      // A control may handle only part of a press, so the click and then the up target stand in
      // when there is no down target.
      if (Node* n = p.down.Get()) return n;
      if (Node* n = p.click.Get()) return n;
      return p.up.Get();
    }
  return nullptr;
}

UIEventSystem::PointerState* UIEventSystem::Find(int id) {
  for (PointerState& p : _pointers)
    if (p.id == id) return &p;
  return nullptr;
}

PointerEventData UIEventSystem::DataFor(const PointerState& p, glm::vec2 position) const {
  // The delta runs from the last event sent, not the last frame: after an event at (100, 200), a
  // pointer at (104, 197) gives (4, -3).
  return {p.id, position, position - p.lastEventPosition, p.pressPosition};
}

void UIEventSystem::Dispatch() {
  for (PointerState& p : _pointers) p.seen = false;
  for (int i = 0; i < Input::TouchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    PointerState* p = Find(t.fingerId);
    if (t.phase == TouchPhase::Began) {
      // Ending the old press first frees its slot, so one id never holds two.
      if (p) End(*p, t, false);  // its earlier touch vanished without an end (mouse touch replaced)
      Begin(t);
      continue;
    }
    if (!p) continue;  // began before this system existed
    p->seen = true;
    if (t.phase == TouchPhase::Moved)
      Move(*p, t);
    else if (t.phase == TouchPhase::Ended)
      End(*p, t, true);
    else if (t.phase == TouchPhase::Canceled)
      End(*p, t, false);
  }
  // A pointer whose touch is gone without an end still gets its up, without a click.
  for (PointerState& p : _pointers)
    if (p.id != NO_POINTER && !p.seen) {
      // Placed at the last event's position, so End sees no motion and sends no extra drag.
      Touch gone{p.id, p.lastEventPosition, {0.f, 0.f}, p.pressPosition, TouchPhase::Canceled};
      End(p, gone, false);
    }
}

void UIEventSystem::Begin(const Touch& t) {
  // A free slot is one whose id is NO_POINTER.
  PointerState* p = Find(NO_POINTER);
  assert(p && "more pointers than touches");
  if (!p) return;
  Node* hit = Raycast(t.position);
  p->id = t.fingerId;
  // Each kind of event looks for its own handler, so a press can go down on a control while its
  // drags go to an ancestor. A press on nothing still takes a slot with empty targets, so sliding
  // onto a control later does not press it.
  p->down = FindHandler<IPointerDownHandler>(hit);
  p->drag = FindHandler<IDragHandler>(hit);
  p->up = FindHandler<IPointerUpHandler>(hit);
  p->click = FindHandler<IPointerClickHandler>(hit);
  p->pressPosition = t.position;
  p->lastEventPosition = t.position;
  p->dragging = false;
  p->seen = true;
  PointerEventData data = DataFor(*p, t.position);
  Send<IPointerDownHandler>(p->down, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
}

void UIEventSystem::Move(PointerState& p, const Touch& t) {
  if (!p.drag) return;
  // With a threshold of 10, a press at (0, 0) moved to (6, 7) is about 9.2 away and sends nothing;
  // at (6, 8) it is 10 away, and the first drag carries the whole (6, 8). Once dragging, the
  // distance no longer matters.
  if (!p.dragging && glm::length(t.position - p.pressPosition) < dragThresholdPixels) return;
  p.dragging = true;
  // Built before lastEventPosition moves on, or the delta would be zero.
  PointerEventData data = DataFor(p, t.position);
  p.lastEventPosition = t.position;
  Send<IDragHandler>(p.drag, [&](IDragHandler& h) { h.OnDrag(data); });
}

void UIEventSystem::End(PointerState& p, const Touch& t, bool released) {
  if (t.position != p.lastEventPosition) Move(p, t);  // the last motion is not lost
  // Taken after the final drag, so the up repeats no motion that a drag already carried.
  PointerEventData data = DataFor(p, t.position);
  Ref<Node> pressClick = p.click;
  Ref<Node> up = p.up;
  p = PointerState{};  // free the slot before handlers run: they may start new pointers' work
  Send<IPointerUpHandler>(up, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  if (!released || !pressClick) return;
  // The raycast is made after the up handlers, so it sees what they changed. Handlers are
  // compared, not the elements hit: release over another child of the same button still clicks.
  if (FindHandler<IPointerClickHandler>(Raycast(t.position)) != pressClick.Get()) return;
  Send<IPointerClickHandler>(pressClick, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
}

Rect UIEventSystem::ScreenRectOf(Node& node) {
  if (auto* rect = node.GetComponent<UIRect>()) {
    rect->RefreshLayout();
    return rect->ScreenRect();
  }
  if (auto* canvas = node.GetComponent<Canvas>()) {
    canvas->RefreshOwnRect();
    Rect r = canvas->LocalRect();
    // The canvas's rectangle is in canvas units: a width of 1080 at a scale factor of 0.5 covers
    // 540 pixels.
    float s = canvas->renderMode == CanvasRenderMode::ScreenSpace ? canvas->ScaleFactor() : 1.f;
    return {r.x * s, r.y * s, r.width * s, r.height * s};
  }
  glm::vec3 p = node.Position();
  return {p.x, p.y, 0.f, 0.f};
}

glm::vec2 UIEventSystem::ScreenCenterOf(Node& node) { return ScreenRectOf(node).Center(); }

}  // namespace engine
