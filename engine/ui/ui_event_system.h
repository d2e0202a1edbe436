#pragma once
// UIEventSystem: at the Input stage, after the frame's input state, it lays out the canvases
// and routes each touch (the mouse's left button is touch 0 on desktop) to the user interface.
// A pointer goes down on the topmost element under it that takes pointer events: the last one
// drawn among active nodes with an enabled graphic whose raycastTarget is set, inside its rect,
// canvases bottom first. Down, drag and up go to the nearest handler at or above that element
// found at the down, with the pointer id; drags carry the motion since the previous event, and
// a final drag is sent before the up when the pointer moved in its last frame. Click follows the
// up when the pointer is released over the same click handler.
#include <array>
#include <glm/vec2.hpp>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/input/input.h"
#include "engine/ui/pointer_events.h"

namespace engine {

class Canvas;
class Engine;
class Node;

class UIEventSystem final : public System {
 public:
  UIEventSystem();
  ~UIEventSystem() override;

  static UIEventSystem* Current();
  static UIEventSystem& Install(Engine& engine);  // with an Input system, each added if missing

  float dragThresholdPixels = 0.f;  // motion from the press before the first drag

  void Run(FrameStage stage, float fixedDeltaSeconds) override;

  // The topmost element taking pointer events at a screen point, or null.
  Node* Raycast(glm::vec2 screenPosition) const;
  // A touch with this id, or the mouse for MOUSE_POINTER_ID, is over such an element.
  bool IsPointerOverUI(int pointerId = MOUSE_POINTER_ID) const;
  Node* PressedNode(int pointerId) const;  // where that pointer's down went, or null

  // Screen rectangle and centre of a node's UIRect (laid out now), for scripts that tap a
  // control by name. A node without a rect gives its world position.
  static Rect ScreenRectOf(Node& node);
  static glm::vec2 ScreenCenterOf(Node& node);

 private:
  struct PointerState {
    int id = NO_POINTER;
    Ref<Node> down, drag, up, click;
    glm::vec2 pressPosition{0.f};
    glm::vec2 lastEventPosition{0.f};
    bool dragging = false;
    bool seen = false;  // its touch was listed this frame
  };
  void Dispatch();
  void Begin(const Touch& touch);
  void Move(PointerState& p, const Touch& touch);
  void End(PointerState& p, const Touch& touch, bool released);
  PointerState* Find(int id);
  PointerEventData DataFor(const PointerState& p, glm::vec2 position) const;

  std::array<PointerState, MAX_TOUCHES + 1> _pointers{};
  mutable std::vector<Canvas*> _canvases;
  UIEventSystem* _previous;
};

}  // namespace engine
