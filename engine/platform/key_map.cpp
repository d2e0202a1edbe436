// SDL2 is the desktop's platform layer; the browser build has web_platform.cpp instead.
#ifndef __EMSCRIPTEN__
#include "engine/platform/key_map.h"

#include <SDL.h>

namespace engine {

// Tries the key code first, so a key that yields a letter or digit is decided by its character,
// and the scancode settles the rest. Keypad keys have key codes of their own in SDL, so they pass
// the first two tests.
Key KeyFromSdl(int32_t scancode, int32_t keycode) {
  // SDL's letter key codes are consecutive, so SDLK_c, 2 past SDLK_a, becomes Key::A + 2. This
  // needs the letters of Key to be consecutive too, and likewise the digits and function keys
  // below.
  if (keycode >= SDLK_a && keycode <= SDLK_z)
    return static_cast<Key>(static_cast<int>(Key::A) + (keycode - SDLK_a));
  if (keycode >= SDLK_0 && keycode <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (keycode - SDLK_0));
  switch (scancode) {
    case SDL_SCANCODE_UP:
      return Key::UpArrow;
    case SDL_SCANCODE_DOWN:
      return Key::DownArrow;
    case SDL_SCANCODE_LEFT:
      return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT:
      return Key::RightArrow;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Key::Return;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_DELETE:
      return Key::Delete;
    case SDL_SCANCODE_LSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
      return Key::LeftControl;
    case SDL_SCANCODE_RCTRL:
      return Key::RightControl;
    case SDL_SCANCODE_LALT:
      return Key::LeftAlt;
    case SDL_SCANCODE_RALT:
      return Key::RightAlt;
    default:
      break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (scancode - SDL_SCANCODE_F1));
  // Keypad digits count as digits: a player on a desktop keyboard expects both to work.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha1) + (scancode - SDL_SCANCODE_KP_1));
  // SDL orders the keypad scancodes 1 to 9 and then 0, so zero lies outside the range above.
  if (scancode == SDL_SCANCODE_KP_0) return Key::Alpha0;
  return Key::None;
}

}  // namespace engine

#endif  // __EMSCRIPTEN__
