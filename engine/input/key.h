#pragma once
// Keyboard keys the engine reports, independent of the platform's key codes, and their names
// for authored data and control scripts ("F4", "W", "Alpha1", "UpArrow", "Space").
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

enum class Key : uint8_t {
  None,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  Space,
  Escape,
  Return,
  Backspace,
  Tab,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  LeftAlt,
  RightAlt,
  Count,  // not a key: the number of values
};

constexpr int KEY_COUNT = static_cast<int>(Key::Count);

std::string_view KeyName(Key key);                   // "" for Count or out of range
std::optional<Key> ParseKey(std::string_view name);  // exact, case-sensitive name

}  // namespace engine
