/*
 * Turns key and mouse input into changes of the time scale, the camera node's pose and the set of
 * screenshots being written. SwitchCameraMode enters and leaves free flight, saving the pose on
 * entry and restoring it on exit, and Fly moves the node in between. TakeScreenShot picks a free
 * name and hands the capture to the engine, whose callback later releases that name.
 */
#include "game/tools/screen_shot_controller.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/time/time.h"

namespace Controllers {

using engine::Input;
using engine::Time;

std::string ScreenShotController::ScreenshotFileName(int width, int height,
                                                     const std::tm& localTime) {
  // The time is written with dashes because Windows file names cannot contain colons.
  return fmt::format("{}x{}-{:%Y-%m-%d %H-%M-%S}.png", width, height, localTime);
}

std::filesystem::path ScreenShotController::FreeScreenshotPath(const std::filesystem::path& folder,
                                                               const std::string& fileName) {
  // A name is also taken while its capture is pending, since the file may not be on disk yet. The
  // error_code overload of exists returns false on failure instead of throwing.
  auto taken = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) ||
           std::find(_writing.begin(), _writing.end(), p) != _writing.end();
  };
  std::filesystem::path path = folder / fileName;
  const std::string stem = std::filesystem::path(fileName).stem().string();
  // With "a.png" and "a (2).png" taken, n reaches 3 and the result is "a (3).png".
  for (int n = 2; taken(path); ++n) path = folder / fmt::format("{} ({}).png", stem, n);
  return path;
}

void ScreenShotController::Awake() {
  if (!_available) SetEnabled(false);
}

void ScreenShotController::Update() {
  if (Input::GetKeyDown(nextFrameKey)) StartRoutine(AdvanceOneFrame());
  if (Input::GetKeyDown(toggleScreenshotModeKey)) SwitchCameraMode();
  if (Input::GetKeyDown(toggleSlowMotionModeKey)) {
    usingSlowMotion = !usingSlowMotion;
    if (!usingSlowMotion) Time::SetTimeScale(1.f);
  }
  if (Input::GetKeyDown(takeScreenShot)) TakeScreenShot();

  if (usingSlowMotion) {
    if (Input::GetMouseButtonDown(engine::MOUSE_MIDDLE) ||
        Input::GetMouseButtonDown(engine::MOUSE_RIGHT)) {
      usingSlowMotion = false;
      if (!usingPauseFreeCamera) SwitchCameraMode();
    }
    // From 1, wheel steps down give 0.65, 0.3 and then 0.1, where the clamp holds; steps up from
    // there give 0.45, 0.8 and 1.
    const float scroll = Input::GetAxis("Mouse ScrollWheel");
    if (scroll > SCROLL_THRESHOLD)
      Time::SetTimeScale(
          std::clamp(Time::TimeScale() + SLOW_MOTION_STEP, MIN_SLOW_MOTION_SCALE, 1.f));
    else if (scroll < -SCROLL_THRESHOLD)
      Time::SetTimeScale(
          std::clamp(Time::TimeScale() - SLOW_MOTION_STEP, MIN_SLOW_MOTION_SCALE, 1.f));
  }

  // Runs in the same frame as a switch, so the right or middle press that left slow motion also
  // begins a pan or zoom.
  if (usingPauseFreeCamera) Fly();
}

void ScreenShotController::Fly() {
  engine::Node& node = GetNode();
  // The node has no parent during flight, so its local position is its world position and a world
  // direction can be added to it.
  if (float v = Input::GetAxisRaw("Vertical"); v != 0.f)
    node.SetLocalPosition(node.LocalPosition() + node.Forward() * v * KEY_MOVE_STEP);
  if (float h = Input::GetAxisRaw("Horizontal"); h != 0.f)
    node.SetLocalPosition(node.LocalPosition() + node.Right() * h * KEY_MOVE_STEP);

  const glm::vec2 mouse = Input::MousePosition();
  const bool pressed[] = {Input::GetMouseButtonDown(engine::MOUSE_LEFT),
                          Input::GetMouseButtonDown(engine::MOUSE_RIGHT),
                          Input::GetMouseButtonDown(engine::MOUSE_MIDDLE)};
  // The drags share one origin: pressing a second button during a drag restarts the first one's
  // distance from here.
  if (pressed[0] || pressed[1] || pressed[2]) mouseOrigin = glm::vec3(mouse, 0.f);
  if (pressed[0]) isRotating = true;
  if (pressed[1]) isPanning = true;
  if (pressed[2]) isZooming = true;
  if (!Input::GetMouseButton(engine::MOUSE_LEFT)) isRotating = false;
  if (!Input::GetMouseButton(engine::MOUSE_RIGHT)) isPanning = false;
  if (!Input::GetMouseButton(engine::MOUSE_MIDDLE)) isZooming = false;
  if (!isRotating && !isPanning && !isZooming) return;

  // The drag since the press, as fractions of the screen: applied again every frame, a rate.
  const glm::vec3 drag = glm::vec3(mouse, 0.f) - mouseOrigin;
  const engine::Camera* camera = engine::Camera::Main();
  // Without a main camera, a drag of 192 pixels on a screen 1920 wide gives 0.1, which at
  // turnSpeed 2 turns the view 0.2 degrees each frame.
  const glm::vec3 d = camera ? camera->ScreenToViewportPoint(drag)
                             : glm::vec3(drag.x / float(engine::Screen::Width()),
                                         drag.y / float(engine::Screen::Height()), 0.f);
  if (isRotating) {
    // About axes through the node's own position: a turn in place, pitch first, then yaw.
    const glm::quat pitch = glm::angleAxis(glm::radians(-d.y * turnSpeed), node.Right());
    node.SetRotation(glm::normalize(pitch * node.Rotation()));
    // Yaw turns about the world's up axis, not the node's own, so repeated turns do not roll the
    // horizon.
    const glm::quat yaw = glm::angleAxis(glm::radians(d.x * turnSpeed), glm::vec3(0, 1, 0));
    node.SetRotation(glm::normalize(yaw * node.Rotation()));
  }
  if (isPanning)
    node.SetPosition(node.Position() +
                     node.TransformDirection(glm::vec3(d.x * panSpeed, d.y * panSpeed, 0.f)));
  // Zooming moves the camera along its view direction and leaves its field of view alone.
  if (isZooming) node.SetPosition(node.Position() + node.Forward() * (d.y * zoomSpeed));
}

void ScreenShotController::SwitchCameraMode() {
  engine::Node& node = GetNode();
  if (!usingPauseFreeCamera) {
    for (const auto& c : cameraScriptToDisable)
      if (engine::Component* component = c.Get()) component->SetEnabled(false);
    originalParent = engine::Ref<engine::Node>(node.Parent());
    // Tells a camera that never had a parent from one whose parent was destroyed during flight:
    // the reference is null in both cases when it is read later.
    _hadParent = node.Parent() != nullptr;
    // Saved before detaching, because afterwards the local pose is the world pose and the place
    // under the rig would be lost.
    originalCameraPos = node.LocalPosition();
    originalCameraRotation = node.LocalRotation();
    node.SetParent(nullptr, /*keepWorldPose=*/true);
    Time::SetTimeScale(0.f);
    usingPauseFreeCamera = true;
    return;
  }
  usingPauseFreeCamera = false;
  Time::SetTimeScale(1.f);
  for (const auto& c : cameraScriptToDisable)
    if (engine::Component* component = c.Get()) component->SetEnabled(true);
  // A rig destroyed meanwhile leaves the camera where it was flown, rather than at rig-local
  // coordinates read as world ones.
  if (originalParent.Get() || !_hadParent) {
    // The world pose need not be kept here, as the saved local pose replaces it at once.
    node.SetParent(originalParent.Get(), /*keepWorldPose=*/false);
    node.SetLocalPosition(originalCameraPos);
    node.SetLocalRotation(originalCameraRotation);
  }
}

engine::Routine ScreenShotController::AdvanceOneFrame() {
  Time::SetTimeScale(ONE_FRAME_TIME_SCALE);
  // The wait lets a frame run at the raised scale; without it the scale would be back at 0 before
  // anything moved.
  co_await engine::NextFrame{};
  Time::SetTimeScale(0.f);
}

void ScreenShotController::TakeScreenShot() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec) / SCREENSHOT_FOLDER;
  // Skipped when current_path failed, since a successful call would clear that error.
  if (!ec) std::filesystem::create_directories(folder, ec);
  if (ec) {
    engine::LogError("screenshot not taken: cannot make the folder {}: {}", folder.string(),
                     ec.message());
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::filesystem::path path = FreeScreenshotPath(
      folder, ScreenshotFileName(engine::Screen::Width(), engine::Screen::Height(), local));
  // Reserved before the capture is requested, so another shot in the same second gets a different
  // name. The callback releases it on success and failure alike, and uses only its copy of the
  // path and static state, so it does not depend on this controller still existing.
  _writing.push_back(path);
  engine::ScreenCapture::CaptureToFile(
      folder, path.filename().string(), [path](const engine::CaptureResult& result) {
        std::erase(_writing, path);
        if (result.written)
          engine::LogInfo("screenshot written to {}", path.string());
        else
          engine::LogError("screenshot {} not written: {}", path.string(), result.message);
      });
}

}  // namespace Controllers
