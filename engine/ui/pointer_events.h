#pragma once
// Pointer events that the UI event system sends to components. A component takes an event by
// deriving from the handler interface; the event goes to the nearest node, from the element
// under the pointer up through its parents, with an active, enabled component that has it.
#include <climits>
#include <glm/vec2.hpp>

namespace engine {

constexpr int MOUSE_POINTER_ID = -1;  // the mouse itself (the left button is also touch 0)
constexpr int NO_POINTER = INT_MIN;

struct PointerEventData {
  int pointerId = 0;             // touch finger id; 0 for the mouse on desktop
  glm::vec2 position{0.f};       // screen pixels, origin lower-left, y up
  glm::vec2 delta{0.f};          // motion since the previous event of this pointer
  glm::vec2 pressPosition{0.f};  // where the pointer went down
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& data) = 0;
};

// Drag and up go to the handlers found when the pointer went down, wherever it is now.
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(const PointerEventData& data) = 0;
};

class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& data) = 0;
};

// After the up, when the pointer is released over the same click handler it went down on.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& data) = 0;
};

}  // namespace engine
