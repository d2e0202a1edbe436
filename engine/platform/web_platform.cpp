// The browser's platform layer; the desktop build has desktop_platform.cpp instead.
#ifdef __EMSCRIPTEN__
#include "engine/platform/web_platform.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/platform/dom_key_map.h"
#include "engine/render/render_system.h"
#include "engine/time/time.h"

namespace engine {
namespace {

// Looks the current Input up on each call instead of keeping a pointer to it. The result is null
// while there is no Input, so callers test it first.
InputFeed* Feed() {
  Input* input = Input::Current();
  return input ? &input->Feed() : nullptr;
}

// The page keeps its AudioContexts suspended until a user gesture. Emscripten resumes them on
// the first touchstart, which browsers do not count as one; touchend, mousedown and keydown
// inside their handlers do.
// (clang-format would split JavaScript's === apart.)
// clang-format off
void ResumeAudio() {
  // AL is the object of Emscripten's OpenAL library. The typeof test matters because naming an
  // undeclared variable directly would throw in a build without audio.
  EM_ASM({
    if (typeof AL === 'undefined' || !AL.contexts) return;
    for (var id in AL.contexts) {
      var c = AL.contexts[id];
      if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
    }
  });
}

// The counterpart of ResumeAudio for a page going out of view. Only running contexts are touched,
// so calling it again does nothing.
void SuspendAudio() {
  EM_ASM({
    if (typeof AL === 'undefined' || !AL.contexts) return;
    for (var id in AL.contexts) {
      var c = AL.contexts[id];
      if (c && c.audioCtx && c.audioCtx.state === 'running') c.audioCtx.suspend();
    }
  });
}
// clang-format on

int MouseButtonIndex(unsigned short domButton) {
  // The DOM numbers the buttons left, middle, right. Further ones, such as back and forward, give
  // -1, and the mouse callback leaves them to the browser.
  switch (domButton) {
    case 0:
      return MOUSE_LEFT;
    case 1:
      return MOUSE_MIDDLE;
    case 2:
      return MOUSE_RIGHT;
    default:
      return -1;
  }
}

// One notch of a wheel as the browser reports it in each delta mode (pixels, lines, pages).
float WheelNotches(const EmscriptenWheelEvent& e) {
  // 100 pixels, 3 lines or 1 page each make one notch, so a deltaY of -250 pixels gives -2.5. The
  // sign stays the browser's here.
  switch (e.deltaMode) {
    case DOM_DELTA_PIXEL:
      return float(e.deltaY / 100.0);
    case DOM_DELTA_LINE:
      return float(e.deltaY / 3.0);
    default:
      return float(e.deltaY);
  }
}

}  // namespace

// Each callback gets the platform back from its user data. For input events the return value tells
// the browser whether the event was consumed: EM_TRUE suppresses its default action, EM_FALSE lets
// it happen.
struct WebPlatform::Callbacks {
  static WebPlatform& Self(void* p) { return *static_cast<WebPlatform*>(p); }

  static EM_BOOL Touch(int type, const EmscriptenTouchEvent* e, void* p) {
    WebPlatform& self = Self(p);
    InputFeed* feed = Feed();
    if (!feed || self._hidden) return EM_TRUE;
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      // The event lists the other fingers on the screen too; only those that changed have
      // something to report.
      if (!t.isChanged) continue;
      // CSS coordinates count down from the top, the engine's pixels up from the bottom. On a
      // canvas 400 CSS pixels high with 800 drawable rows, a touch at y 100 becomes (400 - 100) *
      // 2 = 600.
      glm::vec2 at{float(t.targetX) * self.PixelsPerCssX(),
                   float(self._cssHeight - double(t.targetY)) * self.PixelsPerCssY()};
      // Only a touchstart may take a new slot. A finger still down after ReleaseAll therefore
      // stays ignored until it is lifted and put down again, so no move or up arrives without its
      // down.
      int id = self._fingers.IdFor(t.identifier, type == EMSCRIPTEN_EVENT_TOUCHSTART);
      if (id < 0) continue;
      switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART:
          feed->PointerDown(id, at);
          break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE:
          feed->PointerMove(id, at);
          break;
        case EMSCRIPTEN_EVENT_TOUCHEND:
          feed->PointerUp(id, at);
          self._fingers.Release(t.identifier);
          break;
        // The one type left is touchcancel, where the browser takes the touch away: the pointer is
        // cancelled, not lifted, and its slot is freed just the same.
        default:
          feed->PointerCancel(id);
          self._fingers.Release(t.identifier);
          break;
      }
    }
    if (type == EMSCRIPTEN_EVENT_TOUCHEND) ResumeAudio();
    return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
  }

  static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* e, void* p) {
    WebPlatform& self = Self(p);
    InputFeed* feed = Feed();
    if (!feed || self._hidden) return EM_FALSE;
    glm::vec2 at{float(e->targetX) * self.PixelsPerCssX(),
                 float(self._cssHeight - double(e->targetY)) * self.PixelsPerCssY()};
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
      feed->MouseMove(at);
      return EM_FALSE;
    }
    int button = MouseButtonIndex(e->button);
    if (button < 0) return EM_FALSE;
    feed->MouseButton(button, type == EMSCRIPTEN_EVENT_MOUSEDOWN, at);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) ResumeAudio();
    return EM_TRUE;
  }

  static EM_BOOL Wheel(int, const EmscriptenWheelEvent* e, void*) {
    InputFeed* feed = Feed();
    float notches = WheelNotches(*e);
    if (feed && notches != 0.f) feed->Scroll(-notches);  // the browser counts downwards
    return EM_TRUE;
  }

  static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void* p) {
    WebPlatform& self = Self(p);
    InputFeed* feed = Feed();
    // Comes before the early returns, so a key the engine ignores still counts as the gesture that
    // starts the sound.
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) ResumeAudio();
    // Browser shortcuts (reload, tabs, zoom) stay the browser's.
    if (!feed || self._hidden || e->ctrlKey || e->metaKey) return EM_FALSE;
    engine::Key key = KeyFromDomCode(e->code);
    if (key == engine::Key::None) return EM_FALSE;
    // Auto-repeat is not passed on, as the engine has already been told the key is down, but it is
    // still consumed below, or a held arrow would scroll the page.
    if (!e->repeat) feed->Key(key, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE;  // arrows and space do not scroll the page
  }

  // Serves both the window's resize and the orientation change, whose event types differ; the
  // event is not read, so it is taken as an untyped pointer.
  static EM_BOOL Resize(int, const void*, void* p) {
    Self(p).UpdateDrawableSize();
    return EM_FALSE;
  }

  static EM_BOOL Visibility(int, const EmscriptenVisibilityChangeEvent* e, void* p) {
    Self(p).SetHidden(e->hidden);
    return EM_FALSE;
  }

  // Setting the flag makes Paused() true, which stops frames from the next tick on. Held keys and
  // pointers are let go so that none stays pressed through the wait.
  static EM_BOOL ContextLost(int, const void*, void* p) {
    WebPlatform& self = Self(p);
    self._contextLost = true;
    self._fingers.ReleaseAll();
    if (InputFeed* feed = Feed()) feed->ReleaseAll();
    LogWarning("the WebGL context was lost: the game waits until the browser restores it");
    return EM_TRUE;  // asks the browser to restore it
  }

  static EM_BOOL ContextRestored(int, const void*, void* p) {
    Self(p).RestoreContext();
    return EM_FALSE;
  }
};

// Creates the context first, since the renderer query needs it current, then registers the
// callbacks and takes the first size. The callbacks hold the raw address of the object, which
// stays put when the unique_ptr is moved to the caller.
Expected<std::unique_ptr<WebPlatform>> WebPlatform::Open(const WebPageOptions& options) {
  std::unique_ptr<WebPlatform> p(new WebPlatform());
  p->_canvas = options.canvas;
  const char* canvas = p->_canvas.c_str();

  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;             // the GL backend multisamples itself where it pays
  attributes.preserveDrawingBuffer = EM_TRUE;  // captures read the frame after it is shown
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvas, &attributes);
  // Handles are positive and errors are not. `_context` is still 0 on this path, so the destructor
  // has no context to destroy.
  if (context <= 0)
    return Unexpected{fmt::format("this browser gives no WebGL2 context on '{}' (error {})",
                                  options.canvas, int(context))};
  p->_context = context;
  emscripten_webgl_make_context_current(context);

  // stringToUTF8 is given the buffer's size and cuts a longer name to fit, terminator included.
  char renderer[256] = {};
  EM_ASM(
      {
        var info = GLctx.getExtension('WEBGL_debug_renderer_info');
        var name = info ? GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL)
                        : GLctx.getParameter(GLctx.RENDERER);
        stringToUTF8(String(name), $0, $1);
      },
      renderer, int(sizeof renderer));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  p->_glRenderer = fmt::format("{} ({})", renderer, version ? version : "?");

  void* self = p.get();
  emscripten_set_touchstart_callback(canvas, self, EM_FALSE, Callbacks::Touch);
  emscripten_set_touchmove_callback(canvas, self, EM_FALSE, Callbacks::Touch);
  emscripten_set_touchend_callback(canvas, self, EM_FALSE, Callbacks::Touch);
  emscripten_set_touchcancel_callback(canvas, self, EM_FALSE, Callbacks::Touch);
  emscripten_set_mousedown_callback(canvas, self, EM_FALSE, Callbacks::Mouse);
  emscripten_set_mouseup_callback(canvas, self, EM_FALSE, Callbacks::Mouse);
  emscripten_set_mousemove_callback(canvas, self, EM_FALSE, Callbacks::Mouse);
  emscripten_set_wheel_callback(canvas, self, EM_FALSE, Callbacks::Wheel);
  // Keys are listened for on the window, so they arrive without the canvas having the focus.
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_FALSE, Callbacks::Key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_FALSE, Callbacks::Key);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_FALSE,
                                 reinterpret_cast<em_ui_callback_func>(Callbacks::Resize));
  emscripten_set_orientationchange_callback(
      self, EM_FALSE, reinterpret_cast<em_orientationchange_callback_func>(Callbacks::Resize));
  emscripten_set_visibilitychange_callback(self, EM_FALSE, Callbacks::Visibility);
  emscripten_set_webglcontextlost_callback(canvas, self, EM_FALSE, Callbacks::ContextLost);
  emscripten_set_webglcontextrestored_callback(canvas, self, EM_FALSE, Callbacks::ContextRestored);

  // A page may be opened in a background tab, and no change event tells of the state it started
  // in, so it is asked for once.
  EmscriptenVisibilityChangeEvent visibility;
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
    p->_hidden = visibility.hidden;
  p->UpdateDrawableSize();
  LogInfo("page canvas {}x{} pixels, {}", p->_drawableWidth, p->_drawableHeight, p->_glRenderer);
  return p;
}

WebPlatform::~WebPlatform() {
  // Removes the html5 listeners before the context goes, so no event reaches a callback with a
  // pointer to the destroyed platform.
  emscripten_html5_remove_all_event_listeners();
  if (_context > 0) emscripten_webgl_destroy_context(_context);
}

// Also the way back after a lost context. The new backend is made before anything is replaced, so
// a failure leaves the RenderSystem as it was, and an existing RenderSystem is reused with only
// its backend exchanged.
Expected<void> WebPlatform::AttachRenderer(Engine& engine, const GLBackendOptions& options) {
  emscripten_webgl_make_context_current(_context);
  auto backend = GLBackend::Create(options);
  if (!backend) return Unexpected{backend.Error()};
  _backendOptions = options;
  RenderSystem* system = engine.Get<RenderSystem>();
  if (!system) system = &engine.AddSystem(std::make_unique<RenderSystem>());
  system->SetBackend(std::move(*backend));
  return {};
}

// Measured from the two sizes instead of taken from the device pixel ratio, because the drawable
// size is rounded. It is 1 until the canvas has been laid out.
float WebPlatform::PixelsPerCssX() const {
  return _cssWidth > 0 ? float(double(_drawableWidth) / _cssWidth) : 1.f;
}
float WebPlatform::PixelsPerCssY() const {
  return _cssHeight > 0 ? float(double(_drawableHeight) / _cssHeight) : 1.f;
}

// Derives the drawing buffer's size from the laid-out size: 333.3 CSS pixels at a ratio of 1.5 are
// 499.95, rounded to 500.
void WebPlatform::UpdateDrawableSize() {
  double cssWidth = 0, cssHeight = 0;
  if (emscripten_get_element_css_size(_canvas.c_str(), &cssWidth, &cssHeight) !=
          EMSCRIPTEN_RESULT_SUCCESS ||
      cssWidth <= 0 || cssHeight <= 0)
    return;  // not laid out (yet): keep the last size
  double ratio = emscripten_get_device_pixel_ratio();
  if (!(ratio > 0)) ratio = 1;
  int width = std::max(1, int(std::lround(cssWidth * ratio)));
  int height = std::max(1, int(std::lround(cssHeight * ratio)));
  // Stored before the early return because it can change alone: 800 CSS pixels at ratio 1 and 400
  // at ratio 2 both make 800 pixels, yet pointer positions scale differently.
  _cssWidth = cssWidth;
  _cssHeight = cssHeight;
  // Setting a canvas's size clears it even when the numbers are the same, so an unchanged size
  // must not get that far.
  if (width == _drawableWidth && height == _drawableHeight) return;
  _drawableWidth = width;
  _drawableHeight = height;
  emscripten_set_canvas_element_size(_canvas.c_str(), width, height);
  if (InputFeed* feed = Feed())
    feed->ScreenSize(width, height);
  else
    Screen::SetSize(width, height);
}

void WebPlatform::SetHidden(bool hidden) {
  if (hidden == _hidden) return;
  _hidden = hidden;
  if (hidden) {
    // The touch callback drops events while the page is hidden, so a finger lifted meanwhile would
    // otherwise keep its slot.
    _fingers.ReleaseAll();
    if (InputFeed* feed = Feed()) feed->ReleaseAll();
    SuspendAudio();
  } else {
    _renewClock = true;  // the time away is no frame's time
    ResumeAudio();
    UpdateDrawableSize();
  }
}

// The GL objects died with the old context, so a new backend is made from the options kept by
// AttachRenderer.
void WebPlatform::RestoreContext() {
  if (_engine) {
    if (auto attached = AttachRenderer(*_engine, _backendOptions); !attached) {
      LogError("the WebGL context came back but drawing cannot start again: {}", attached.Error());
      // `_contextLost` stays true on this path, so the loop goes on ticking without drawing, and
      // the page is told so that it can react.
      EM_ASM(
          {
            if (Module['onContextFailed']) Module['onContextFailed'](UTF8ToString($0));
          },
          attached.Error().c_str());
      return;
    }
  }
  _contextLost = false;
  _renewClock = true;
  LogInfo("the WebGL context was restored");
}

void WebPlatform::Run(Engine& engine) {
  _engine = &engine;
  engine.SetClock(std::make_unique<RealClock>());
  // A rate of 0 means the browser's animation frames, and EM_FALSE makes the call return instead
  // of never coming back to the caller.
  emscripten_set_main_loop_arg(&WebPlatform::Tick, this, 0, EM_FALSE);
}

void WebPlatform::Tick(void* self) { static_cast<WebPlatform*>(self)->Frame(); }

void WebPlatform::Frame() {
  if (Paused()) return;
  // Done at the first frame that really runs, not when the pause ends: the page may be visible
  // again while the context is still lost, and that wait must not count either.
  if (_renewClock) {
    _engine->SetClock(std::make_unique<RealClock>());
    _renewClock = false;
  }
  _engine->Frame();
}

}  // namespace engine
#endif  // __EMSCRIPTEN__
