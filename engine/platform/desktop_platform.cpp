// SDL2 is the desktop's platform layer; the browser build has web_platform.cpp instead.
#ifndef __EMSCRIPTEN__
#include "engine/platform/desktop_platform.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/platform/key_map.h"
#include "engine/render/render_system.h"
#include "engine/time/time.h"

namespace engine {
namespace {

SDL_Window* AsWindow(void* w) { return static_cast<SDL_Window*>(w); }

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

int MouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return MOUSE_LEFT;
    case SDL_BUTTON_RIGHT:
      return MOUSE_RIGHT;
    case SDL_BUTTON_MIDDLE:
      return MOUSE_MIDDLE;
    default:
      return -1;
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define CC_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CC_LEAK_CHECKED 1
#endif
#endif

// The leak check runs at exit, after SDL has unloaded the GL driver: the driver's own data, which
// still points at what it allocated, would be gone by then, and those blocks reported as leaks
// from an unknown module. So in sanitizer builds every library loaded by now stays loaded, and
// what the driver keeps stays reachable.
void KeepLibrariesForLeakCheck() {
#ifdef CC_LEAK_CHECKED
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0])
          (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
#endif
}

}  // namespace

Expected<std::unique_ptr<DesktopPlatform>> DesktopPlatform::Open(const WindowOptions& options) {
#if defined(__GLIBC__)
  // glibc maps blocks of 128 KB and more and unmaps them when freed, but raises that bound to the
  // size of each mapped block freed, up to 32 MB. A software GL driver frees large blocks at start
  // (its compiler's) and allocates and frees 64 KB ones every frame (its binned passes): past the
  // raised bound they all come from the heap, whose freed pages stay resident (about 4 MB in the
  // window at 1080 x 1920). A fixed bound just below them keeps them mapped only while in use.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
  if (options.offscreen) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  } else if (!HasEnv("SDL_VIDEODRIVER") && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) {
    return Unexpected{
        "no display: DISPLAY and WAYLAND_DISPLAY are unset (run with --headless, or set "
        "SDL_VIDEODRIVER=offscreen)"};
  }
  // Touch screens deliver touches; the mouse stays the mouse (no synthetic events either way).
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return Unexpected{fmt::format(
        "no display: SDL cannot start its video ({}); run with --headless", SDL_GetError())};

  std::unique_ptr<DesktopPlatform> p(new DesktopPlatform());
  p->_driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";

  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // No depth buffer for the window: the GL backend draws the scene into a framebuffer of its own
  // with one, so the window's would go unused (8 MB at 1080 x 1920 on a software renderer).
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int w = options.width > 0 ? options.width : 540, h = options.height > 0 ? options.height : 960;
  p->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!p->_window) {
    std::string why = SDL_GetError();
    return Unexpected{
        fmt::format("cannot open a window on the '{}' video driver: {}", p->_driver, why)};
  }
  p->_fullscreen = options.fullscreen;
  p->_context = SDL_GL_CreateContext(AsWindow(p->_window));
  if (!p->_context) {
    std::string why = SDL_GetError();
    return Unexpected{fmt::format("cannot create an OpenGL ES 3.0 context: {}", why)};
  }
  SDL_GL_MakeCurrent(AsWindow(p->_window), p->_context);
  p->_vsync = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  p->_glRenderer = fmt::format("{} ({})", renderer ? renderer : "?", version ? version : "?");
  LogInfo("window {}x{} on '{}', {}", w, h, p->_driver, p->_glRenderer);
  p->UpdateDrawableSize();
  return p;
}

DesktopPlatform::~DesktopPlatform() {
  KeepLibrariesForLeakCheck();
  if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
  if (_window) SDL_DestroyWindow(AsWindow(_window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Expected<void> DesktopPlatform::AttachRenderer(Engine& engine, const GLBackendOptions& options) {
  SDL_GL_MakeCurrent(AsWindow(_window), _context);
  auto backend = GLBackend::Create(options);
  if (!backend) return Unexpected{backend.Error()};
  RenderSystem* system = engine.Get<RenderSystem>();
  if (!system) system = &engine.AddSystem(std::make_unique<RenderSystem>());
  system->SetBackend(std::move(*backend));
  return {};
}

void DesktopPlatform::UpdateDrawableSize() {
  SDL_GetWindowSize(AsWindow(_window), &_windowWidth, &_windowHeight);
  SDL_GL_GetDrawableSize(AsWindow(_window), &_drawableWidth, &_drawableHeight);
  if (_drawableWidth <= 0 || _drawableHeight <= 0) return;  // minimised
  if (Input* input = Input::Current())
    input->Feed().ScreenSize(_drawableWidth, _drawableHeight);
  else
    Screen::SetSize(_drawableWidth, _drawableHeight);
}

void DesktopPlatform::SetFullscreen(bool on) {
  if (SDL_SetWindowFullscreen(AsWindow(_window), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
    _fullscreen = on;
  else
    LogWarning("cannot switch fullscreen: {}", SDL_GetError());
  UpdateDrawableSize();
}

glm::vec2 DesktopPlatform::WindowToPixels(float x, float y) const {
  float sx = _windowWidth > 0 ? float(_drawableWidth) / float(_windowWidth) : 1.f;
  float sy = _windowHeight > 0 ? float(_drawableHeight) / float(_windowHeight) : 1.f;
  return {x * sx,
          (float(_windowHeight) - y) * sy};  // SDL's origin is top-left, the engine's lower-left
}

bool DesktopPlatform::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(&e);
  return !_quit;
}

void DesktopPlatform::HandleEvent(const void* event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  Input* input = Input::Current();
  InputFeed* feed = input ? &input->Feed() : nullptr;
  switch (e.type) {
    case SDL_QUIT:
      _quit = true;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          _quit = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          UpdateDrawableSize();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          _focused = false;
          _fingers.ReleaseAll();
          if (feed) feed->ReleaseAll();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
          _focused = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      if (down && e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
        if (!e.key.repeat) SetFullscreen(!_fullscreen);
        break;
      }
      if (e.key.repeat) break;  // the engine tracks held keys itself
      Key key = KeyFromSdl(e.key.keysym.scancode, e.key.keysym.sym);
      if (feed && key != Key::None) feed->Key(key, down);
      break;
    }
    case SDL_MOUSEMOTION:
      if (feed && e.motion.which != SDL_TOUCH_MOUSEID)
        feed->MouseMove(WindowToPixels(float(e.motion.x), float(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = MouseButtonIndex(e.button.button);
      if (feed && button >= 0 && e.button.which != SDL_TOUCH_MOUSEID)
        feed->MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN,
                          WindowToPixels(float(e.button.x), float(e.button.y)));
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (!feed || e.wheel.which == SDL_TOUCH_MOUSEID) break;
      float dy = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      if (dy != 0.f) feed->Scroll(dy);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (!feed || e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      // Finger positions are 0..1 across the window, top-left origin.
      glm::vec2 p{e.tfinger.x * float(_drawableWidth),
                  (1.f - e.tfinger.y) * float(_drawableHeight)};
      int id = _fingers.IdFor(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      if (e.type == SDL_FINGERDOWN)
        feed->PointerDown(id, p);
      else if (e.type == SDL_FINGERMOTION)
        feed->PointerMove(id, p);
      else {
        feed->PointerUp(id, p);
        _fingers.Release(e.tfinger.fingerId);
      }
      break;
    }
    default:
      break;
  }
}

void DesktopPlatform::Present() { SDL_GL_SwapWindow(AsWindow(_window)); }

void DesktopPlatform::Run(Engine& engine, const std::function<bool()>& keepGoing) {
  engine.SetClock(std::make_unique<RealClock>());
  const double frequency = double(SDL_GetPerformanceFrequency());
  auto now = [&] { return double(SDL_GetPerformanceCounter()) / frequency; };
  SDL_DisplayMode mode{};
  int refresh = SDL_GetWindowDisplayMode(AsWindow(_window), &mode) == 0 ? mode.refresh_rate : 0;
  double next = now();
  bool wasPaused = false;
  while (PumpEvents()) {
    if (keepGoing && !keepGoing()) break;
    if (Paused()) {
      wasPaused = true;
      SDL_WaitEventTimeout(nullptr, 100);
      continue;
    }
    if (wasPaused) {
      engine.SetClock(std::make_unique<RealClock>());
      wasPaused = false;
      next = now();
    }
    engine.Frame();
    Present();
    int target = Time::TargetFrameRate();
    if (target <= 0 || (_vsync && refresh > 0 && target >= refresh - 1)) continue;  // vsync paces
    double period = 1.0 / target;
    next += period;
    double t = now();
    if (t > next + period)
      next = t;  // fell behind: do not rush to catch up
    else if (next > t)
      SDL_Delay(static_cast<uint32_t>((next - t) * 1000.0));
  }
}

}  // namespace engine

#endif  // __EMSCRIPTEN__
