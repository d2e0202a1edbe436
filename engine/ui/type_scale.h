#pragma once
// The interface's type scale: the few sizes every label takes, in canvas units of the
// 1080 x 1920 reference. Each step is about a third larger than the one below, so sizes read as
// distinct roles (a caption, a line of a panel, a button, a panel's title) instead of drifting
// by a few units from screen to screen; the display size is for the game's name alone.
#include <array>

namespace engine::TypeScale {

inline constexpr int CAPTION = 44;   // small print: the version, notes under a title
inline constexpr int BODY = 56;      // a panel's rows, the top bar, secondary buttons
inline constexpr int BUTTON = 72;    // captions of the main buttons, the money total
inline constexpr int TITLE = 96;     // panel titles and the flying money labels
inline constexpr int DISPLAY = 192;  // the game's name on the start screen

inline constexpr std::array<int, 5> SIZES = {CAPTION, BODY, BUTTON, TITLE, DISPLAY};

}  // namespace engine::TypeScale
