#pragma once
// The desktop platform: an SDL2 window with an OpenGL ES 3.0 context, its events fed into the
// engine's input, its size into Screen, and the paced frame loop that draws with the GL backend.
#include "engine/platform/desktop_platform.h"
#include "engine/platform/key_map.h"
