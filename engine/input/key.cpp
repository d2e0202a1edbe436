/*
 * Converts between Key values and their names through one table indexed by the enum's value:
 * KeyName reads the entry at that index, and ParseKey searches for the text and returns the index
 * where it was found.
 */
#include "engine/input/key.h"

#include <array>

namespace engine {

namespace {
constexpr std::array<std::string_view, KEY_COUNT> NAMES = {
    "None",    "A",        "B",         "C",         "D",          "E",           "F",
    "G",       "H",        "I",         "J",         "K",          "L",           "M",
    "N",       "O",        "P",         "Q",         "R",          "S",           "T",
    "U",       "V",        "W",         "X",         "Y",          "Z",           "Alpha0",
    "Alpha1",  "Alpha2",   "Alpha3",    "Alpha4",    "Alpha5",     "Alpha6",      "Alpha7",
    "Alpha8",  "Alpha9",   "UpArrow",   "DownArrow", "LeftArrow",  "RightArrow",  "Space",
    "Escape",  "Return",   "Backspace", "Tab",       "Delete",     "F1",          "F2",
    "F3",      "F4",       "F5",        "F6",        "F7",         "F8",          "F9",
    "F10",     "F11",      "F12",       "LeftShift", "RightShift", "LeftControl", "RightControl",
    "LeftAlt", "RightAlt",
};
// With fewer names than keys the last entry would be an empty view, and the build stops here.
static_assert(NAMES.back() == "RightAlt", "key names out of step with the enum");
}  // namespace

std::string_view KeyName(Key key) {
  auto i = static_cast<size_t>(key);
  return i < NAMES.size() ? NAMES[i] : std::string_view{};
}

std::optional<Key> ParseKey(std::string_view name) {
  // "None" parses to Key::None, while an unknown or empty name gives nullopt.
  for (size_t i = 0; i < NAMES.size(); ++i)
    if (NAMES[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

}  // namespace engine
