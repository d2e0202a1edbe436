/*
 * Draws the scene once per Render stage and serves screen captures from the drawn frame. Run
 * collects the world, hands it to the backend and then fulfils the queued captures; with drawing
 * on demand it only notes the skipped frame, which DrawSkippedFrame can still draw later.
 * CaptureToFile checks its arguments and queues a request, so the PNG is written and the callback
 * run during a later Render stage.
 */
#include "engine/render/render_system.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FOPEN_WARNINGS
#include <stb/stb_image_write.h>

#include "engine/core/engine.h"
#include "engine/log/log.h"

namespace engine {

// A null backend becomes the headless one here and in SetBackend, because Run uses _backend
// without a null check.
RenderSystem::RenderSystem(std::unique_ptr<RenderBackend> backend) : _backend(std::move(backend)) {
  if (!_backend) _backend = std::make_unique<HeadlessBackend>();
}

void RenderSystem::SetBackend(std::unique_ptr<RenderBackend> backend) {
  _backend = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
}

void RenderSystem::Run(FrameStage stage, float) {
  if (stage != FrameStage::Render) return;
  // Headless, gathering was most of a frame's cost, for a world nothing draws.
  const bool draws = _backend->DrawsFrames();
  // A waiting capture forces a draw even when headless or on demand, so that the pixels read
  // afterwards belong to this frame.
  if ((draws && !_drawOnDemand) || !_captures.empty()) {
    _world.Collect(Engine::Current().GetScene());
    _backend->DrawFrame(_world);
    _skipped = false;
  } else {
    // Stays false for a backend that does not draw, which makes DrawSkippedFrame do nothing there.
    _skipped = draws;
  }
  if (!_captures.empty()) FulfilCaptures();
}

void RenderSystem::DrawSkippedFrame() {
  if (!_skipped || !Engine::HasCurrent()) return;
  _world.Collect(Engine::Current().GetScene());
  _backend->DrawFrame(_world);
  _skipped = false;
}

void RenderSystem::RequestCapture(std::filesystem::path path, CaptureCallback done) {
  _captures.push_back({std::move(path), std::move(done)});
}

// The swap leaves _captures empty, so a callback that queues another request does not disturb the
// loop over _fulfilling.
void RenderSystem::FulfilCaptures() {
  // Callbacks may ask for more captures; those wait for the next frame.
  _fulfilling.swap(_captures);
  FrameSource* source = _backend->Pixels();
  // The frame is read once and shared by all waiting requests.
  bool havePixels = source && source->ReadFrame(_image);
  for (auto& r : _fulfilling) {
    CaptureResult result{r.path, false, {}};
    if (!source) {
      result.message = "no frame source (headless): nothing captured";
    } else if (!havePixels) {
      result.message = "the frame source gave no pixels: nothing captured";
    } else {
      result.written = ScreenCapture::WritePng(_image, r.path, result.message);
    }
    if (result.written)
      LogInfo("screen capture written to {}", r.path.string());
    else
      LogInfo("screen capture {}: {}", r.path.string(), result.message);
    // Runs on failure too, with written false and the reason in message.
    if (r.done) r.done(result);
  }
  _fulfilling.clear();
}

bool ScreenCapture::IsSafeFileName(std::string_view name) {
  constexpr std::string_view ext = ".png";
  // The first test refuses a bare ".png" and keeps the substr below in range. The limit of 200
  // counts bytes, not characters.
  if (name.size() <= ext.size() || name.size() > 200) return false;
  if (name.substr(name.size() - ext.size()) != ext) return false;
  if (name.front() == '.' || name.front() == ' ') return false;  // hidden files, "..", odd names
  for (char c : name) {
    // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would fail the
    // control-character test without this cast.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|')
      return false;
  }
  return true;
}

// True means queued, not written; the callback brings the outcome. A refusal calls it before
// returning, with the folder as the path. The callback is moved only on the last step, since
// refuse still needs it until then.
bool ScreenCapture::CaptureToFile(const std::filesystem::path& folder, std::string_view fileName,
                                  CaptureCallback done) {
  auto refuse = [&](std::string message) {
    LogWarning("screen capture refused: {}", message);
    if (done) done({folder, false, std::move(message)});
    return false;
  };
  if (!IsSafeFileName(fileName))
    return refuse(fmt::format("'{}' is not a plain .png file name", fileName));
  if (folder.empty()) return refuse("no folder given");
  RenderSystem* system = Engine::HasCurrent() ? Engine::Current().Get<RenderSystem>() : nullptr;
  if (!system) return refuse("no render system is running");
  system->RequestCapture(folder / std::string(fileName), std::move(done));
  return true;
}

bool ScreenCapture::WritePng(const FrameImage& image, const std::filesystem::path& path,
                             std::string& error) {
  // Widened before multiplying so large sizes do not overflow int. A 1920 by 1080 image has 7680
  // bytes a row and needs 8294400 in all.
  size_t rowBytes = static_cast<size_t>(image.width) * 4;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < rowBytes * static_cast<size_t>(image.height)) {
    error = "the frame image is empty or short";
    return false;
  }
  // PNG rows run top to bottom; a bottom-up image is flipped into a copy (captures are rare).
  const uint8_t* pixels = image.rgba.data();
  std::vector<uint8_t> flipped;
  if (image.bottomUp) {
    flipped.resize(rowBytes * static_cast<size_t>(image.height));
    // With three rows, output rows 0, 1 and 2 come from input rows 2, 1 and 0.
    for (int y = 0; y < image.height; ++y)
      std::copy_n(image.rgba.data() + rowBytes * static_cast<size_t>(image.height - 1 - y),
                  rowBytes, flipped.data() + rowBytes * static_cast<size_t>(y));
    pixels = flipped.data();
  }
  // Written as "shot.png.tmp" beside the target and then renamed, so a failed write leaves no
  // partial file under the final name.
  std::filesystem::path temp = path;
  temp += ".tmp";
  if (!stbi_write_png(temp.c_str(), image.width, image.height, 4, pixels,
                      static_cast<int>(rowBytes))) {
    error = fmt::format("cannot write {}", temp.string());
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // The message is built before the cleanup, because remove overwrites ec.
    error = fmt::format("cannot move {} into place: {}", temp.string(), ec.message());
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace engine
