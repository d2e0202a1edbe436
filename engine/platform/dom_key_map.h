#pragma once
// Browser key codes to engine keys. `KeyboardEvent.code` names the key's place on the keyboard
// ("KeyW", "Digit1", "ArrowUp"), the same on every layout.
#include <string_view>

#include "engine/input/key.h"

namespace engine {

Key KeyFromDomCode(std::string_view code);  // Key::None for keys the engine ignores

}  // namespace engine
