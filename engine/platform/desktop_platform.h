#pragma once
// DesktopPlatform: one SDL2 window with an OpenGL ES 3.0 context. It feeds mouse, touch and
// keyboard events into the engine's Input, keeps Screen at the drawable size in pixels, and
// runs the frame loop paced at Time::TargetFrameRate() (vsync where the driver gives it). While
// the window has lost focus the game is paused: events are still pumped, no frame advances.
//
// Without a display (no DISPLAY or WAYLAND_DISPLAY, or SDL cannot start its video) Open returns
// an error with one line saying so; SDL's offscreen driver (WindowOptions::offscreen or
// SDL_VIDEODRIVER=offscreen) needs no display and gives the same GL context.
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "engine/core/expected.h"
#include "engine/gl/gl_backend.h"
#include "engine/platform/finger_slots.h"

namespace engine {

class Engine;

struct WindowOptions {
  std::string title = "coldcells";
  int width = 540;  // window size in screen points; portrait by default
  int height = 960;
  bool resizable = true;
  bool fullscreen = false;
  bool hidden = false;     // no window on screen (tests, benchmarks)
  bool offscreen = false;  // SDL's offscreen video driver: no display needed
  bool vsync = true;

  // A hidden window on SDL's offscreen driver at a fixed size, presenting without waiting: what
  // headless drawing, the render tests and the benchmarks draw into.
  static WindowOptions Offscreen(int width, int height) {
    WindowOptions options;
    options.width = width;
    options.height = height;
    options.resizable = false;
    options.hidden = true;
    options.offscreen = true;
    options.vsync = false;
    return options;
  }
};

class DesktopPlatform {
 public:
  static Expected<std::unique_ptr<DesktopPlatform>> Open(const WindowOptions& options = {});
  ~DesktopPlatform();
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  // Puts a GL backend into the engine's RenderSystem (added when missing). The context is this
  // platform's, so the platform must outlive the engine's drawing.
  Expected<void> AttachRenderer(Engine& engine, const GLBackendOptions& options = {});

  // The frame loop: pumps events, runs a frame, presents, waits for the next frame's time.
  // Returns when the window is closed or `keepGoing` (checked once per frame) says false. The
  // engine is put on a real clock, renewed after a pause so the pause is not one long frame.
  void Run(Engine& engine, const std::function<bool()>& keepGoing = {});

  // Handles queued window events, feeding input to Input::Current(). False once quit is asked.
  bool PumpEvents();
  void Present();  // swaps the window's buffers

  bool QuitRequested() const { return _quit; }
  bool Paused() const { return !_focused; }
  bool Fullscreen() const { return _fullscreen; }
  void SetFullscreen(bool on);
  bool VsyncActive() const { return _vsync; }
  int DrawableWidth() const { return _drawableWidth; }
  int DrawableHeight() const { return _drawableHeight; }
  const std::string& VideoDriver() const { return _driver; }
  const std::string& GLRenderer() const { return _glRenderer; }  // GL_RENDERER and GL_VERSION

 private:
  DesktopPlatform() = default;
  void UpdateDrawableSize();
  void HandleEvent(const void* sdlEvent);
  glm::vec2 WindowToPixels(float x, float y) const;

  void* _window = nullptr;   // SDL_Window
  void* _context = nullptr;  // SDL_GLContext
  bool _quit = false;
  bool _focused = true;
  bool _fullscreen = false;
  bool _vsync = false;
  int _drawableWidth = 0, _drawableHeight = 0;
  int _windowWidth = 0, _windowHeight = 0;
  std::string _driver, _glRenderer;
  FingerSlots _fingers;
};

}  // namespace engine
