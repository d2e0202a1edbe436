#pragma once
// ScreenShotController: the keyboard-and-mouse tool on the game camera's node for taking
// screenshots. F4 freezes the game and flies the camera freely (keyboard axes move it, mouse
// drags turn, pan and zoom it as rates from the press point); F4 again puts the camera back under
// its rig at its earlier local pose and lets time run. F3 switches slow motion (the wheel steps
// the time scale), F11 lets a frozen game run one frame, F12 writes a PNG of the screen to
// Screenshots/ below the working directory.
//
// Every frame, in this order: F11, F4, F3, F12, slow motion (wheel, or a right or middle press
// that switches to the free camera), then, in free-camera mode only, keyboard flying and drags.
// Keyboard and drag steps are per frame, not per second, so they work while time stands still.
//
// Authored fields (content type "ScreenShotController"):
//   turnSpeed, panSpeed, zoomSpeed   float  per frame, for a drag across the whole screen
//   cameraScriptToDisable  [#component]    switched off while the camera flies freely
//   toggleScreenshotModeKey, nextFrameKey, takeScreenShot, toggleSlowMotionModeKey  Key
#include <ctime>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/key.h"

namespace Controllers {

class ScreenShotController : public engine::Component {
 public:
  static constexpr const char* SCREENSHOT_FOLDER = "Screenshots";
  static constexpr float KEY_MOVE_STEP = 0.035f;        // distance per frame of a held axis key
  static constexpr float SCROLL_THRESHOLD = 0.1f;       // the wheel counts beyond this, either way
  static constexpr float SLOW_MOTION_STEP = 0.35f;      // time scale per wheel frame
  static constexpr float MIN_SLOW_MOTION_SCALE = 0.1f;  // the wheel never stops time
  static constexpr float ONE_FRAME_TIME_SCALE = 0.9f;   // the single frame that F11 lets run

  float turnSpeed = 2.f;
  float panSpeed = 1.f;
  float zoomSpeed = 1.f;
  std::vector<engine::Ref<engine::Component>> cameraScriptToDisable;
  engine::Key toggleScreenshotModeKey = engine::Key::F4;
  engine::Key nextFrameKey = engine::Key::F11;
  engine::Key takeScreenShot = engine::Key::F12;
  engine::Key toggleSlowMotionModeKey = engine::Key::F3;

  // Run-time state that tests read.
  bool isRotating = false;
  bool usingPauseFreeCamera = false;
  bool usingSlowMotion = false;
  engine::Ref<engine::Node> originalParent;

  // "{width}x{height}-{yyyy-MM-dd HH-mm-ss}.png" for a screen size and a local time.
  static std::string ScreenshotFileName(int width, int height, const std::tm& localTime);
  // `folder / fileName` when no such file exists and none is being written; else the first free
  // "<stem> (2).png", "<stem> (3).png"... so a second shot in the same second keeps the first.
  static std::filesystem::path FreeScreenshotPath(const std::filesystem::path& folder,
                                                  const std::string& fileName);

  // The app switches the tool off for a run (--no-dev-tools): tools made while it is off
  // disable themselves when they wake.
  static void SetAvailable(bool available) { _available = available; }
  static bool Available() { return _available; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  void SwitchCameraMode();
  engine::Routine AdvanceOneFrame();
  void TakeScreenShot();
  void Fly();

  glm::vec3 mouseOrigin{0.f};  // where the current drags began, in pixels
  bool isPanning = false;
  bool isZooming = false;
  glm::vec3 originalCameraPos{0.f};
  glm::quat originalCameraRotation{1.f, 0.f, 0.f, 0.f};
  bool _hadParent = false;  // originalParent was a node, not the scene root
  static inline bool _available = true;
  static inline std::vector<std::filesystem::path> _writing;  // requested, not yet written
};

}  // namespace Controllers
