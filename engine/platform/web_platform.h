#pragma once
// WebPlatform: the browser's page as the platform (emscripten's html5 API). A WebGL2 context on
// the page's canvas, whose drawing buffer follows the canvas's size on the page times the device
// pixel ratio (portrait or landscape as the phone is held); touches (several fingers), mouse,
// wheel and keys (by KeyboardEvent.code) go into the engine's Input; frames come from the
// browser's animation frames on the real clock. While the page is hidden the game and its sound
// are paused. A lost WebGL context pauses the game until the browser restores it, then the GL
// backend is made anew; when that fails the page is told (Module.onContextFailed).
#include <memory>
#include <string>

#include "engine/core/expected.h"
#include "engine/gl/gl_backend.h"
#include "engine/platform/finger_slots.h"

namespace engine {

class Engine;

struct WebPageOptions {
  std::string canvas = "#canvas";  // CSS selector of the canvas to draw on
};

class WebPlatform {
 public:
  static Expected<std::unique_ptr<WebPlatform>> Open(const WebPageOptions& options = {});
  ~WebPlatform();
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  // Puts a GL backend into the engine's RenderSystem (added when missing). The options are kept
  // to make the backend again after a lost context is restored.
  Expected<void> AttachRenderer(Engine& engine, const GLBackendOptions& options = {});

  // Starts the frame loop on the browser's animation frames and returns at once. `engine` (and
  // this platform) must live as long as the page: nothing stops the loop.
  void Run(Engine& engine);

  bool Paused() const { return _hidden || _contextLost; }
  bool ContextLost() const { return _contextLost; }
  int DrawableWidth() const { return _drawableWidth; }
  int DrawableHeight() const { return _drawableHeight; }
  // The renderer behind WebGL, unmasked where the browser tells it ("ANGLE (..., SwiftShader
  // driver)"), with its GL version.
  const std::string& GLRenderer() const { return _glRenderer; }

 private:
  WebPlatform() = default;
  static void Tick(void* self);
  void Frame();
  void UpdateDrawableSize();
  void SetHidden(bool hidden);
  void RestoreContext();
  float PixelsPerCssX() const;
  float PixelsPerCssY() const;

  struct Callbacks;  // the html5 API's event callbacks, given `this` as their user data
  friend struct Callbacks;

  std::string _canvas;
  intptr_t _context = 0;      // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
  Engine* _engine = nullptr;  // set by Run; lives as long as the page (see Run)
  GLBackendOptions _backendOptions;
  bool _hidden = false;
  bool _contextLost = false;
  bool _renewClock = false;
  int _drawableWidth = 0, _drawableHeight = 0;
  double _cssWidth = 0, _cssHeight = 0;
  std::string _glRenderer;
  FingerSlots _fingers;
};

}  // namespace engine
