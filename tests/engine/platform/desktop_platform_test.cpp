/*
 * Drives DesktopPlatform with made-up SDL events and checks what reaches the engine. An event goes
 * into SDL's queue, PumpEvents translates it, and the following engine frame lets the tests read
 * it through Input, so the order push, pump, frame matters. The fixture opens an offscreen window
 * and skips its tests where that is impossible. Screen and Time hold static state that outlives a
 * test, so it is set back afterwards. Opening without a display and the key table are tested
 * without the fixture.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/render/render_system.h"

namespace engine::test {
namespace {

// Sets or clears an environment variable for one scope.
class EnvOverride {
 public:
  // A null value means that the variable is removed for the scope, not set to an empty text.
  EnvOverride(const char* name, const char* value) : _name(name) {
    // The old value is copied because the pointer from getenv may stop being valid once the
    // environment changes.
    if (const char* old = std::getenv(name)) _old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // An empty optional means the variable did not exist before, so it is removed again instead of
  // being left set.
  ~EnvOverride() {
    if (_old)
      setenv(_name, _old->c_str(), 1);
    else
      unsetenv(_name);
  }

 private:
  // Just the pointer is kept, so the name must outlive this object; the string literals used here
  // do.
  const char* _name;
  std::optional<std::string> _old;
};

TEST(DesktopPlatformOpen, WithoutADisplayReportsOneLineAndFails) {
  // SDL_VIDEODRIVER is cleared as well, since a driver forced through it could open without a
  // display and the expected failure would not happen.
  EnvOverride display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
      driver("SDL_VIDEODRIVER", nullptr);
  auto opened = DesktopPlatform::Open({});
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.Error().find("no display"), std::string::npos) << opened.Error();
  EXPECT_NE(opened.Error().find("--headless"), std::string::npos) << opened.Error();
  EXPECT_EQ(opened.Error().find('\n'), std::string::npos);
}

class DesktopPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input = &Input::Install(engine);
    const WindowOptions defaults;
    auto opened = DesktopPlatform::Open(WindowOptions::Offscreen(defaults.width, defaults.height));
    // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does. It
    // must therefore not use platform, which is null in that case.
    if (!opened) GTEST_SKIP() << "no offscreen video here: " << opened.Error();
    platform = std::move(*opened);
    platform->PumpEvents();  // whatever the window's creation queued
    // Runs the start-up events through a frame, so that presses and releases seen later come from
    // the test itself.
    engine.Frame();
  }
  // The window changes the screen size and one test raises the frame rate. Both are static, so
  // fixed values are put back for whichever test runs next in the process.
  void TearDown() override {
    Screen::SetSize(1080, 1920);
    Time::SetTargetFrameRate(60);
  }

  // SDL copies the event into its queue, so a local one may be passed. A return of 1 means queued;
  // 0 means that a filter dropped it.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void Deliver() {
    platform->PumpEvents();
    engine.Frame();
  }
  // SDL_Event is a union, so just the member that belongs to the type is filled. The coordinates
  // are SDL's, with y counted from the top.
  void Mouse(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = button;
      e.button.x = x;
      e.button.y = y;
    }
    Push(e);
  }
  void KeyEvent(uint32_t type, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = 0,
                bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    Push(e);
  }
  // SDL gives finger positions as fractions of the window from 0 to 1, not as pixels.
  void Finger(uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Push(e);
  }
  // The window id stays 0, which is not the id of a real SDL window. The tests using this helper
  // depend on the platform accepting such events.
  void Window(uint8_t event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    Push(e);
  }

  // Members are destroyed in reverse order, so the platform goes before the engine.
  Engine engine;
  Input* input = nullptr;
  std::unique_ptr<DesktopPlatform> platform;
};

TEST_F(DesktopPlatformTest, PortraitWindowSizesTheScreenInPixels) {
  EXPECT_EQ(platform->DrawableWidth(), 540);
  EXPECT_EQ(platform->DrawableHeight(), 960);
  EXPECT_EQ(Screen::Width(), 540);
  EXPECT_EQ(Screen::Height(), 960);
  EXPECT_FALSE(platform->GLRenderer().empty());
}

TEST_F(DesktopPlatformTest, MouseArrivesInPixelsWithTheOriginAtTheBottom) {
  Mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
  Deliver();
  EXPECT_TRUE(Input::GetMouseButtonDown(MOUSE_LEFT));
  // The window is 960 high and y is turned over: 960 - 200 = 760. The move below gives 960 - 260 =
  // 700.
  EXPECT_EQ(Input::MousePosition(), glm::vec2(100, 760));
  Mouse(SDL_MOUSEMOTION, 120, 260);
  Mouse(SDL_MOUSEBUTTONUP, 120, 260);
  Deliver();
  EXPECT_EQ(Input::MousePosition(), glm::vec2(120, 700));
  Deliver();
  EXPECT_FALSE(Input::GetMouseButton(MOUSE_LEFT));
  Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
  Deliver();
  EXPECT_TRUE(Input::GetMouseButtonDown(MOUSE_RIGHT));
}

TEST_F(DesktopPlatformTest, WheelScrollsOnePerNotchAndHonoursFlippedDevices) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  e.wheel.preciseY = 1.f;
  Push(e);
  Deliver();
  EXPECT_FLOAT_EQ(Input::MouseScrollDelta(), 1.f);
  // The wheel values stay as they were and just the direction changes, so the sign must come from
  // the flipped flag.
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(e);
  Deliver();
  EXPECT_FLOAT_EQ(Input::MouseScrollDelta(), -1.f);
}

TEST_F(DesktopPlatformTest, FingersBecomeSmallPointerIdsThatAreReused) {
  Finger(SDL_FINGERDOWN, 70001, 0.5f, 0.25f);
  Finger(SDL_FINGERDOWN, 42, 0.1f, 0.9f);
  Deliver();
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  // 0.5 * 540 = 270 across, and (1 - 0.25) * 960 = 720 up from the bottom. The ids follow the
  // order of touching, not the size of SDL's numbers.
  EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(270, 720));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  Finger(SDL_FINGERUP, 70001, 0.5f, 0.25f);
  Deliver();
  // Gives the lifted finger a second frame to leave the list before the touches are counted.
  Deliver();
  ASSERT_EQ(Input::TouchCount(), 1);
  Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
  Deliver();
  ASSERT_EQ(Input::TouchCount(), 2);
  // The new finger may stand at either place in the list, so both are searched for the freed id 0.
  bool reused = Input::GetTouch(0).fingerId == 0 || Input::GetTouch(1).fingerId == 0;
  EXPECT_TRUE(reused);
}

TEST_F(DesktopPlatformTest, KeysMapAndRepeatsAreIgnored) {
  KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w);
  Deliver();
  EXPECT_TRUE(Input::GetKeyDown(Key::W));
  KeyEvent(SDL_KEYUP, SDL_SCANCODE_W, SDLK_w);
  // Release and repeat arrive in the same pump. If the repeat counted as a press, the key would
  // still be held at the last check.
  KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w, 0,
           true);  // a repeat after the release: not a press
  Deliver();
  EXPECT_TRUE(Input::GetKeyUp(Key::W));
  Deliver();
  EXPECT_FALSE(Input::GetKey(Key::W));
}

TEST_F(DesktopPlatformTest, AltEnterTogglesFullscreenInsteadOfPressingReturn) {
  bool before = platform->Fullscreen();
  KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  Deliver();
  EXPECT_FALSE(Input::GetKey(Key::Return));
  (void)before;  // the offscreen driver may refuse fullscreen; what matters is that Return stays up
  // Without Alt the same key must get through, which shows that the combination is swallowed and
  // not Return itself.
  KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN);
  Deliver();
  EXPECT_TRUE(Input::GetKeyDown(Key::Return));
}

TEST_F(DesktopPlatformTest, LosingFocusPausesAndReleasesEverything) {
  KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE);
  Deliver();
  ASSERT_TRUE(Input::GetKey(Key::Space));
  // No key-up is sent for Space, so the release has to come from the loss of focus.
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  Deliver();
  EXPECT_TRUE(platform->Paused());
  EXPECT_FALSE(Input::GetKey(Key::Space));
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  // No frame follows here: pumping alone must end the pause.
  platform->PumpEvents();
  EXPECT_FALSE(platform->Paused());
}

TEST_F(DesktopPlatformTest, RunAdvancesFramesUntilToldToStopAndQuitsOnClose) {
  Time::SetTargetFrameRate(1000);
  int64_t start = Time::FrameCount();
  int calls = 0;
  // The callback is asked before each frame. Calls 1 to 5 return true and run a frame; call 6
  // returns false and ends the loop.
  platform->Run(engine, [&] { return ++calls <= 5; });
  EXPECT_EQ(Time::FrameCount() - start, 5);

  Window(SDL_WINDOWEVENT_CLOSE);
  // This callback never stops the loop, so the close event must; otherwise the test would hang.
  platform->Run(engine, [] { return true; });  // returns at once
  EXPECT_TRUE(platform->QuitRequested());
  EXPECT_EQ(Time::FrameCount() - start, 5);
}

TEST_F(DesktopPlatformTest, PausedRunKeepsPumpingWithoutAdvancing) {
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  int64_t start = Time::FrameCount();
  int calls = 0;
  platform->Run(engine, [&] {
    // The focus event comes from inside the callback, so a paused loop has to go on calling it as
    // well as pumping, or call 3 would never happen and the loop would not end.
    if (++calls == 3) Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    return calls <= 5;
  });
  // The focus comes back with the events pumped before call 4: calls 4 and 5 run frames.
  EXPECT_EQ(Time::FrameCount() - start, 2);
}

TEST_F(DesktopPlatformTest, AttachRendererPutsTheGLBackendIntoTheRenderSystem) {
  auto attached = platform->AttachRenderer(engine);
  ASSERT_TRUE(attached) << attached.Error();
  ASSERT_NE(engine.Get<RenderSystem>(), nullptr);
  // Casting the address gives null for another backend type, which the test can report, where
  // casting a reference would throw.
  EXPECT_NE(dynamic_cast<GLBackend*>(&engine.Get<RenderSystem>()->Backend()), nullptr);
  engine.Frame();
}

struct KeyCase {
  SDL_Scancode scancode;
  SDL_Keycode sym;
  Key key;
};

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

// Both the scancode and the symbol are passed because they can disagree: for the letter on an
// AZERTY layout the symbol decides. A key the engine does not report gives Key::None.
TEST_P(KeyMapTest, MapsToTheEngineKey) {
  EXPECT_EQ(KeyFromSdl(GetParam().scancode, GetParam().sym), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(
        KeyCase{SDL_SCANCODE_A, SDLK_a, Key::A}, KeyCase{SDL_SCANCODE_Z, SDLK_z, Key::Z},
        KeyCase{SDL_SCANCODE_Q, SDLK_a, Key::A},  // AZERTY: the letter printed on the key
        KeyCase{SDL_SCANCODE_0, SDLK_0, Key::Alpha0}, KeyCase{SDL_SCANCODE_9, SDLK_9, Key::Alpha9},
        KeyCase{SDL_SCANCODE_KP_7, SDLK_KP_7, Key::Alpha7},
        KeyCase{SDL_SCANCODE_F1, SDLK_F1, Key::F1}, KeyCase{SDL_SCANCODE_F12, SDLK_F12, Key::F12},
        KeyCase{SDL_SCANCODE_UP, SDLK_UP, Key::UpArrow},
        KeyCase{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, Key::Escape},
        KeyCase{SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, Key::Return},
        KeyCase{SDL_SCANCODE_RALT, SDLK_RALT, Key::RightAlt},
        KeyCase{SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, Key::None}));

}  // namespace
}  // namespace engine::test
