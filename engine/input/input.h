#pragma once
// Input: the engine system that turns queued raw input (InputFeed) into this frame's input
// state at the Input stage, and the game-facing static reads of that state: touches, mouse,
// keys, named axes and the screen size.
//
// Frame exactness: each key, mouse and touch pointer changes state at most once per frame. An
// event that would change it again (a press and release fed between two frames, a move after a
// touch began) waits for the next frame, so "down this frame" is always seen for one frame and
// a touch's Began and Ended frames are never merged.
#include <array>
#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/screen.h"
#include "engine/core/system.h"
#include "engine/input/input_feed.h"
#include "engine/input/key.h"

namespace engine {

class Engine;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.f};       // pixels, origin lower-left, y up
  glm::vec2 deltaPosition{0.f};  // motion since the previous frame
  glm::vec2 pressPosition{0.f};  // where it began
  TouchPhase phase = TouchPhase::Began;
};

constexpr int MOUSE_LEFT = 0;
constexpr int MOUSE_RIGHT = 1;
constexpr int MOUSE_MIDDLE = 2;
constexpr int MOUSE_BUTTON_COUNT = 3;
constexpr int MAX_TOUCHES = 16;

class Input final : public System {
 public:
  Input();
  ~Input() override;

  static Input* Current();                // the latest live Input system, or null
  static Input& Install(Engine& engine);  // the engine's Input system, added if missing

  InputFeed& Feed() { return _feed; }
  // On desktop the left mouse button also acts as touch 0 (unless a real touch 0 is down).
  bool simulateTouchWithMouse = true;

  void Run(FrameStage stage, float fixedDeltaSeconds) override;
  // Applies the queued events once per frame; later calls in the same frame do nothing. Systems
  // that read this frame's input at the Input stage call it so that system order cannot matter.
  void UpdateFrame();

  // Game-facing reads (defaults when no Input system exists).
  static int TouchCount();
  static Touch GetTouch(int index);            // 0 <= index < TouchCount()
  static bool GetMouseButton(int button);      // held
  static bool GetMouseButtonDown(int button);  // pressed this frame
  static bool GetMouseButtonUp(int button);    // released this frame
  static glm::vec2 MousePosition();
  static glm::vec2 MouseDelta();    // mouse motion this frame
  static float MouseScrollDelta();  // wheel this frame, up positive
  static bool GetKey(Key key);      // held
  static bool GetKeyDown(Key key);  // pressed this frame
  static bool GetKeyUp(Key key);    // released this frame
  static bool AnyKey();
  static bool AnyKeyDown();
  // "Horizontal" (A/D, left/right), "Vertical" (S/W, down/up): -1, 0 or 1 from the held keys;
  // "Mouse ScrollWheel": the wheel this frame. No smoothing: GetAxis equals GetAxisRaw.
  // An unknown name reads 0 (with one warning per name).
  static float GetAxis(std::string_view axisName);
  static float GetAxisRaw(std::string_view axisName) { return GetAxis(axisName); }
  static int ScreenWidth() { return Screen::Width(); }
  static int ScreenHeight() { return Screen::Height(); }

 private:
  struct ButtonState {
    bool held = false, down = false, up = false;
  };
  using Event = InputFeed::Event;
  using Kind = InputFeed::Kind;

  void BeginFrame();
  void Route(const Event& e);  // applies it, or holds it back for the next frame
  void Apply(const Event& e);
  void MarkChanged(int64_t channel) { _changedChannels.push_back(channel); }
  void ApplyReleaseAll();
  static bool SetButton(ButtonState& b, bool down);  // true when the state changed
  Touch* FindTouch(int id);
  void BuildTouchList();
  float Axis(std::string_view name) const;

  InputFeed _feed;
  std::vector<Event> _waiting;  // events held back for the next frame
  std::vector<Event> _scratch;
  std::vector<int64_t> _changedChannels;  // channels that changed state this frame
  int64_t _updatedFrame = -1;

  std::array<ButtonState, KEY_COUNT> _keys{};
  std::array<ButtonState, MOUSE_BUTTON_COUNT> _mouse{};
  glm::vec2 _mousePosition{0.f};
  glm::vec2 _mouseDelta{0.f};
  float _scroll = 0.f;

  std::array<Touch, MAX_TOUCHES> _real{};  // fed touch pointers, in the order they began
  int _realCount = 0;
  bool _mouseTouchActive = false;
  bool _mouseCanceled = false;  // released by ReleaseAll this frame
  Touch _mouseTouch{};
  std::array<Touch, MAX_TOUCHES + 1> _touches{};  // what the game sees
  int _touchCount = 0;

  mutable std::vector<std::string> _warnedAxes;
  Input* _previous;
};

}  // namespace engine
