#pragma once
// SDL key codes to engine keys. Layout-independent keys (arrows, function keys, modifiers) map
// from the scancode; letters and digits from the key code, so "W" is W on any layout.
#include <cstdint>

#include "engine/input/key.h"

namespace engine {

// `scancode` is an SDL_Scancode, `keycode` an SDL_Keycode; Key::None for keys the engine ignores.
Key KeyFromSdl(int32_t scancode, int32_t keycode);

}  // namespace engine
