#pragma once
// RenderSystem: the engine system that draws. At the Render stage of each frame (after
// LateUpdate) it gathers the RenderWorld, hands it to the backend, then fulfils screen capture
// requests from the backend's pixels. The headless backend draws nothing and has no pixels, so
// with it the world is gathered only in a frame with a capture pending.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/system.h"
#include "engine/render/render_world.h"

namespace engine {

struct FrameImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
  bool bottomUp = true;       // first row is the bottom one (as glReadPixels gives it)
};

// Where captured pixels come from: the GL backend reads its frame buffer.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual bool ReadFrame(FrameImage& out) = 0;  // false: no pixels this frame
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual void DrawFrame(const RenderWorld& world) = 0;
  virtual FrameSource* Pixels() { return nullptr; }  // null: captures write nothing
  // False: DrawFrame ignores the world, so it is not gathered unless a capture is pending.
  virtual bool DrawsFrames() const { return true; }
};

class HeadlessBackend final : public RenderBackend {
 public:
  void DrawFrame(const RenderWorld&) override {}
  bool DrawsFrames() const override { return false; }
};

struct CaptureResult {
  std::filesystem::path path;
  bool written = false;
  std::string message;  // why nothing was written, or empty
};
using CaptureCallback = std::function<void(const CaptureResult&)>;

class RenderSystem final : public System {
 public:
  explicit RenderSystem(
      std::unique_ptr<RenderBackend> backend = std::make_unique<HeadlessBackend>());
  void Run(FrameStage stage, float fixedDeltaSeconds) override;

  RenderBackend& Backend() { return *_backend; }
  void SetBackend(std::unique_ptr<RenderBackend> backend);
  const RenderWorld& World() const { return _world; }

  // On demand, frames run without drawing (a capture requested in a frame still draws it) and
  // DrawSkippedFrame draws the scene as it stands when read between frames: for runs that look
  // at only a few frames, on a software renderer where drawing is most of a frame.
  void SetDrawOnDemand(bool onDemand) { _drawOnDemand = onDemand; }
  // Gathers and draws the current scene when the last frame ran without drawing.
  void DrawSkippedFrame();

  // Queues a capture for the end of this frame. ScreenCapture checks the path first.
  void RequestCapture(std::filesystem::path path, CaptureCallback done);
  size_t PendingCaptures() const { return _captures.size(); }

 private:
  void FulfilCaptures();
  struct Request {
    std::filesystem::path path;
    CaptureCallback done;
  };
  std::unique_ptr<RenderBackend> _backend;
  RenderWorld _world;
  std::vector<Request> _captures;
  std::vector<Request> _fulfilling;
  FrameImage _image;
  bool _drawOnDemand = false;
  bool _skipped = false;  // the last Render stage drew nothing that the backend would draw
};

// Screen capture to a PNG file. The file goes only into the folder the caller gives, under a
// plain file name (no separators, no "..", ending in ".png"); anything else is refused.
class ScreenCapture {
 public:
  // Requests a PNG of this frame, written at its end. False (and `done` called at once) when the
  // name is refused or no RenderSystem runs. `done` reports what happened; may be empty.
  static bool CaptureToFile(const std::filesystem::path& folder, std::string_view fileName,
                            CaptureCallback done = {});
  static bool IsSafeFileName(std::string_view fileName);
  // Writes an image as PNG (atomically: a temporary file renamed into place).
  static bool WritePng(const FrameImage& image, const std::filesystem::path& path,
                       std::string& error);
};

}  // namespace engine
