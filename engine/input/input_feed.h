#pragma once
// InputFeed: the one way platform backends, tests and control scripts hand raw input to the
// engine. Events are queued in arrival order and take effect at the next frame's Input stage.
#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

#include "engine/input/key.h"

namespace engine {

class InputFeed {
 public:
  InputFeed() { _events.reserve(64); }

  // Touch pointers by id (finger ids). Positions in screen pixels, origin lower-left, y up.
  void PointerDown(int id, glm::vec2 position) { Push(Kind::PointerDown, id, position); }
  void PointerMove(int id, glm::vec2 position) { Push(Kind::PointerMove, id, position); }
  void PointerUp(int id, glm::vec2 position) { Push(Kind::PointerUp, id, position); }
  void PointerCancel(int id) { Push(Kind::PointerCancel, id, {}); }
  // Mouse: button 0 left, 1 right, 2 middle. A button event also moves the mouse to `position`.
  void MouseButton(int button, bool down, glm::vec2 position) {
    Push(down ? Kind::MouseDown : Kind::MouseUp, button, position);
  }
  void MouseMove(glm::vec2 position) { Push(Kind::MouseMove, 0, position); }
  void Scroll(float dy) { Push(Kind::Scroll, 0, {dy, 0.f}); }  // wheel up positive; one notch = 1
  void Key(engine::Key key, bool down) {
    Push(down ? Kind::KeyDown : Kind::KeyUp, static_cast<int>(key), {});
  }
  void ScreenSize(int width, int height) {
    Push(Kind::ScreenSize, 0, {float(width), float(height)});
  }
  // The window lost focus: every touch is cancelled, every key and button released.
  void ReleaseAll() { Push(Kind::ReleaseAll, 0, {}); }

  size_t PendingCount() const { return _events.size(); }

 private:
  friend class Input;
  enum class Kind : uint8_t {
    PointerDown,
    PointerMove,
    PointerUp,
    PointerCancel,
    MouseDown,
    MouseUp,
    MouseMove,
    Scroll,
    KeyDown,
    KeyUp,
    ScreenSize,
    ReleaseAll,
  };
  struct Event {
    Kind kind;
    int id;
    glm::vec2 value;
  };
  void Push(Kind kind, int id, glm::vec2 value) { _events.push_back({kind, id, value}); }
  std::vector<Event> _events;
};

}  // namespace engine
