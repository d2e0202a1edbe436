/*
 * Turns queued raw events into one frame's state for keys, mouse and touches, which the static
 * reads take from the current Input, g_input. UpdateFrame does the work once per frame: BeginFrame
 * clears what lasted one frame, Route passes each event to Apply or holds it back in _waiting, and
 * BuildTouchList assembles the touches the game sees. Apply marks the channel of each key, button
 * or pointer that changes state, and Route checks those marks, so the next event on that channel
 * waits a frame.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cassert>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/time/time.h"

namespace engine {

namespace {
Input* g_input = nullptr;

// A channel is one thing that changes state at most once a frame.
enum ChannelKind : int64_t { KEY_CHANNEL = 1, MOUSE_CHANNEL = 2, POINTER_CHANNEL = 3 };
// Packs the kind above the id: key 5 is (1 << 32) | 5. The cast to uint32_t keeps a negative id
// from spilling into the kind's bits. Kinds start at 1, so no channel is 0, which Route uses for
// "none".
int64_t Channel(ChannelKind kind, int id) { return (int64_t(kind) << 32) | uint32_t(id); }

bool IsHeld(const Touch& t) {
  return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
}

// Several moves in a frame add up: x going 10, 13, 18 gives a delta of 8. Only a Stationary touch
// becomes Moved, so Began is not overwritten.
void AddMotion(Touch& t, glm::vec2 position) {
  t.deltaPosition += position - t.position;
  t.position = position;
  if (t.phase == TouchPhase::Stationary && t.deltaPosition != glm::vec2(0.f))
    t.phase = TouchPhase::Moved;
}
}  // namespace

// The newest Input takes over the static reads and remembers the one before it, which the
// destructor puts back.
Input::Input() : _previous(g_input) {
  _feed._events.reserve(64);
  _waiting.reserve(64);
  _scratch.reserve(64);
  _changedChannels.reserve(32);
  g_input = this;
}

Input::~Input() {
  if (g_input == this) g_input = _previous;
}

Input* Input::Current() { return g_input; }

Input& Input::Install(Engine& engine) {
  if (Input* existing = engine.Get<Input>()) return *existing;
  return engine.AddSystem(std::make_unique<Input>());
}

void Input::Run(FrameStage stage, float) {
  if (stage == FrameStage::Input) UpdateFrame();
}

void Input::UpdateFrame() {
  // Time's frame count is what tells frames apart, so it must advance before this is called for a
  // new frame.
  if (_updatedFrame == Time::FrameCount()) return;
  _updatedFrame = Time::FrameCount();
  BeginFrame();
  // Events that waited go first, in order, then this frame's arrivals. The buffers swap rather
  // than reallocate, so steady state keeps its capacity.
  _scratch.clear();
  // _waiting must be empty before routing starts, because Route may push the same events back into
  // it for yet another frame.
  _scratch.swap(_waiting);
  for (const Event& e : _scratch) Route(e);
  for (const Event& e : _feed._events) Route(e);
  _scratch.clear();
  _feed._events.clear();
  BuildTouchList();
}

void Input::BeginFrame() {
  _changedChannels.clear();
  for (auto& k : _keys) k.down = k.up = false;
  for (auto& b : _mouse) b.down = b.up = false;
  _mouseDelta = {0.f, 0.f};
  _scroll = 0.f;
  // Touches that ended last frame go; the rest start the frame still.
  int out = 0;
  // Closes the gaps in place and keeps the order: touches 4, 7 and 9 with 7 ended become 4 and 9.
  // Writing is safe because out never passes i.
  for (int i = 0; i < _realCount; ++i) {
    Touch t = _real[i];
    if (!IsHeld(t)) continue;
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {0.f, 0.f};
    _real[out++] = t;
  }
  _realCount = out;
  if (_mouseTouchActive && !IsHeld(_mouseTouch)) _mouseTouchActive = false;
}

// Once a channel has changed, its later events in the frame all wait, which keeps their order. A
// key's down, up and down fed together take three frames. Mouse moves and buttons share one
// channel, so a move after a press waits too and the press keeps its own position; moves alone do
// not mark the channel.
void Input::Route(const Event& e) {
  int64_t channel = 0;
  switch (e.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
      channel = Channel(KEY_CHANNEL, e.id);
      break;
    case Kind::MouseDown:
    case Kind::MouseUp:
    case Kind::MouseMove:
      channel = Channel(MOUSE_CHANNEL, 0);
      break;
    case Kind::PointerDown:
    case Kind::PointerMove:
    case Kind::PointerUp:
    case Kind::PointerCancel:
      channel = Channel(POINTER_CHANNEL, e.id);
      break;
    case Kind::Scroll:
    case Kind::ScreenSize:
    case Kind::ReleaseAll:
      break;
  }
  bool blocked = channel != 0 && std::find(_changedChannels.begin(), _changedChannels.end(),
                                           channel) != _changedChannels.end();
  if (blocked) {
    _waiting.push_back(e);
    return;
  }
  Apply(e);
}

bool Input::SetButton(ButtonState& b, bool down) {
  if (b.held == down) return false;  // repeats (keyboard auto-repeat, a second up) change nothing
  b.held = down;
  (down ? b.down : b.up) = true;
  return true;
}

Touch* Input::FindTouch(int id) {
  for (int i = 0; i < _realCount; ++i)
    if (_real[i].fingerId == id) return &_real[i];
  return nullptr;
}

void Input::Apply(const Event& e) {
  switch (e.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp: {
      if (e.id <= 0 || e.id >= KEY_COUNT) {
        LogWarning("input: ignored an event for key value {}", e.id);
        return;
      }
      // Only a real change marks the channel, so a keyboard repeat does not delay the release that
      // follows it.
      if (SetButton(_keys[size_t(e.id)], e.kind == Kind::KeyDown))
        MarkChanged(Channel(KEY_CHANNEL, e.id));
      return;
    }
    case Kind::MouseDown:
    case Kind::MouseUp: {
      if (e.id < 0 || e.id >= MOUSE_BUTTON_COUNT) {
        LogWarning("input: ignored an event for mouse button {}", e.id);
        return;
      }
      _mouseDelta += e.value - _mousePosition;
      _mousePosition = e.value;
      if (SetButton(_mouse[size_t(e.id)], e.kind == Kind::MouseDown))
        MarkChanged(Channel(MOUSE_CHANNEL, 0));
      return;
    }
    case Kind::MouseMove:
      _mouseDelta += e.value - _mousePosition;
      _mousePosition = e.value;
      return;
    case Kind::Scroll:
      _scroll += e.value.x;
      return;
    case Kind::ScreenSize:
      Screen::SetSize(int(e.value.x), int(e.value.y));
      return;
    case Kind::ReleaseAll:
      ApplyReleaseAll();
      return;
    case Kind::PointerDown: {
      Touch* t = FindTouch(e.id);
      if (t) {
        LogDebug("input: pointer {} went down twice; the second down is ignored", e.id);
        return;
      }
      // A pointer refused here is never stored, so its later moves and its up find no touch and do
      // nothing.
      if (_realCount == MAX_TOUCHES) {
        LogWarning("input: more than {} touches at once; pointer {} is ignored", MAX_TOUCHES, e.id);
        return;
      }
      Touch& n = _real[size_t(_realCount++)];
      n = Touch{e.id, e.value, {0.f, 0.f}, e.value, TouchPhase::Began};
      MarkChanged(Channel(POINTER_CHANNEL, e.id));
      return;
    }
    case Kind::PointerMove: {
      if (Touch* t = FindTouch(e.id)) AddMotion(*t, e.value);
      return;  // a move of a pointer that is not down means nothing to touches
    }
    case Kind::PointerUp:
    case Kind::PointerCancel: {
      Touch* t = FindTouch(e.id);
      if (!t) return;
      // An up carries the final position; a cancel leaves the touch where it last was.
      if (e.kind == Kind::PointerUp) AddMotion(*t, e.value);
      t->phase = e.kind == Kind::PointerUp ? TouchPhase::Ended : TouchPhase::Canceled;
      MarkChanged(Channel(POINTER_CHANNEL, e.id));
      return;
    }
  }
}

// Goes through SetButton so that only held keys and buttons report a release. Key 0 is skipped
// because it is not a valid key. Marking the channels makes later events on them wait for the next
// frame.
void Input::ApplyReleaseAll() {
  for (size_t i = 1; i < _keys.size(); ++i)
    if (SetButton(_keys[i], false)) MarkChanged(Channel(KEY_CHANNEL, int(i)));
  for (auto& b : _mouse)
    if (SetButton(b, false)) MarkChanged(Channel(MOUSE_CHANNEL, 0));
  for (int i = 0; i < _realCount; ++i) {
    _real[size_t(i)].phase = TouchPhase::Canceled;
    MarkChanged(Channel(POINTER_CHANNEL, _real[size_t(i)].fingerId));
  }
  _mouseCanceled = true;
}

void Input::BuildTouchList() {
  // The left button as touch 0. The mouse channel changes at most once a frame, so a press
  // and its release are never in one frame and the touch sees Began and Ended apart.
  bool realZero = FindTouch(0) != nullptr;
  const ButtonState& left = _mouse[MOUSE_LEFT];
  // A real touch 0 takes precedence, so two touches never share finger id 0.
  if (!simulateTouchWithMouse || realZero) {
    _mouseTouchActive = false;
  } else if (left.down) {
    _mouseTouchActive = true;
    _mouseTouch = Touch{0, _mousePosition, {0.f, 0.f}, _mousePosition, TouchPhase::Began};
  } else if (_mouseTouchActive) {
    // The delta is measured from the position stored last frame, before that position is replaced.
    _mouseTouch.deltaPosition = _mousePosition - _mouseTouch.position;
    _mouseTouch.position = _mousePosition;
    if (_mouseCanceled)
      _mouseTouch.phase = TouchPhase::Canceled;
    else if (left.up)
      _mouseTouch.phase = TouchPhase::Ended;
    else
      _mouseTouch.phase =
          _mouseTouch.deltaPosition != glm::vec2(0.f) ? TouchPhase::Moved : TouchPhase::Stationary;
  }
  _mouseCanceled = false;

  // The mouse touch comes first, then the real ones in the order they began. _touches has one
  // place more than MAX_TOUCHES, so a full set plus the mouse fits.
  _touchCount = 0;
  if (_mouseTouchActive) _touches[size_t(_touchCount++)] = _mouseTouch;
  for (int i = 0; i < _realCount; ++i) _touches[size_t(_touchCount++)] = _real[size_t(i)];
}

// ---- reads -------------------------------------------------------------------------------

int Input::TouchCount() { return g_input ? g_input->_touchCount : 0; }

// A bad index stops a build with asserts; with NDEBUG it returns a default Touch.
Touch Input::GetTouch(int index) {
  assert(g_input && index >= 0 && index < g_input->_touchCount && "touch index out of range");
  if (!g_input || index < 0 || index >= g_input->_touchCount) return Touch{};
  return g_input->_touches[size_t(index)];
}

namespace {
bool ValidButton(int b) { return b >= 0 && b < MOUSE_BUTTON_COUNT; }
bool ValidKey(Key k) { return int(k) > 0 && int(k) < KEY_COUNT; }
}  // namespace

bool Input::GetMouseButton(int b) {
  return g_input && ValidButton(b) && g_input->_mouse[size_t(b)].held;
}
bool Input::GetMouseButtonDown(int b) {
  return g_input && ValidButton(b) && g_input->_mouse[size_t(b)].down;
}
bool Input::GetMouseButtonUp(int b) {
  return g_input && ValidButton(b) && g_input->_mouse[size_t(b)].up;
}
glm::vec2 Input::MousePosition() { return g_input ? g_input->_mousePosition : glm::vec2(0.f); }
glm::vec2 Input::MouseDelta() { return g_input ? g_input->_mouseDelta : glm::vec2(0.f); }
float Input::MouseScrollDelta() { return g_input ? g_input->_scroll : 0.f; }
bool Input::GetKey(Key k) { return g_input && ValidKey(k) && g_input->_keys[size_t(k)].held; }
bool Input::GetKeyDown(Key k) { return g_input && ValidKey(k) && g_input->_keys[size_t(k)].down; }
bool Input::GetKeyUp(Key k) { return g_input && ValidKey(k) && g_input->_keys[size_t(k)].up; }

bool Input::AnyKey() {
  if (!g_input) return false;
  for (const auto& k : g_input->_keys)
    if (k.held) return true;
  return false;
}

bool Input::AnyKeyDown() {
  if (!g_input) return false;
  for (const auto& k : g_input->_keys)
    if (k.down) return true;
  return false;
}

float Input::GetAxis(std::string_view name) { return g_input ? g_input->Axis(name) : 0.f; }

// Opposite keys cancel and doubled ones do not add up: A with D gives 0, D with the right arrow
// gives 1.
float Input::Axis(std::string_view name) const {
  auto pair = [this](Key negA, Key negB, Key posA, Key posB) {
    auto held = [this](Key k) { return _keys[size_t(k)].held; };
    float v = 0.f;
    if (held(posA) || held(posB)) v += 1.f;
    if (held(negA) || held(negB)) v -= 1.f;
    return v;
  };
  if (name == "Horizontal") return pair(Key::A, Key::LeftArrow, Key::D, Key::RightArrow);
  if (name == "Vertical") return pair(Key::S, Key::DownArrow, Key::W, Key::UpArrow);
  if (name == "Mouse ScrollWheel") return _scroll;
  // Names already warned about are kept, so an axis read each frame logs once. The list is mutable
  // because this method is const.
  if (std::find(_warnedAxes.begin(), _warnedAxes.end(), name) == _warnedAxes.end()) {
    _warnedAxes.emplace_back(name);
    LogWarning("input: unknown axis \"{}\" reads 0", name);
  }
  return 0.f;
}

}  // namespace engine
