/*
 * Translates a browser key code string into an engine Key by trying letters, digits, function keys
 * and then a fixed table of names, with Key::None when nothing fits. The first three groups are
 * computed as a distance from the first key of a run, so A to Z, Alpha0 to Alpha9 and F1 to F12
 * must stay consecutive and ascending in Key.
 */
#include "engine/platform/dom_key_map.h"

#include <array>
#include <utility>

namespace engine {
namespace {

Key Offset(Key first, int by) { return static_cast<Key>(static_cast<int>(first) + by); }

// A digit after `prefix` ("Digit7", "Numpad7", "F12"): its value, or -1.
int NumberAfter(std::string_view code, std::string_view prefix) {
  if (code.size() <= prefix.size() || code.substr(0, prefix.size()) != prefix) return -1;
  int value = 0;
  for (char c : code.substr(prefix.size())) {
    // Testing the value before adding a digit caps the result at 109, so a long run of digits
    // cannot overflow.
    if (c < '0' || c > '9' || value > 10) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

Key KeyFromDomCode(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return Offset(Key::A, code[3] - 'A');
  // Keypad digits count as digits, as on the desktop.
  for (std::string_view prefix : {"Digit", "Numpad"}) {
    int digit = NumberAfter(code, prefix);
    // The length test refuses padded forms: "Digit07" also parses to 7 but is one character too
    // long.
    if (digit >= 0 && digit <= 9 && code.size() == prefix.size() + 1)
      return Offset(Key::Alpha0, digit);
  }
  if (int f = NumberAfter(code, "F"); f >= 1 && f <= 12) return Offset(Key::F1, f - 1);
  static constexpr std::array<std::pair<std::string_view, Key>, 17> NAMED = {{
      {"ArrowUp", Key::UpArrow},
      {"ArrowDown", Key::DownArrow},
      {"ArrowLeft", Key::LeftArrow},
      {"ArrowRight", Key::RightArrow},
      {"Space", Key::Space},
      {"Escape", Key::Escape},
      {"Enter", Key::Return},
      {"NumpadEnter", Key::Return},
      {"Backspace", Key::Backspace},
      {"Tab", Key::Tab},
      {"Delete", Key::Delete},
      {"ShiftLeft", Key::LeftShift},
      {"ShiftRight", Key::RightShift},
      {"ControlLeft", Key::LeftControl},
      {"ControlRight", Key::RightControl},
      {"AltLeft", Key::LeftAlt},
      {"AltRight", Key::RightAlt},
  }};
  for (const auto& [name, key] : NAMED)
    if (name == code) return key;
  return Key::None;
}

}  // namespace engine
