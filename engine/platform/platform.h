#pragma once
// The platform layer: on the desktop an SDL2 window with an OpenGL ES 3.0 context, in the
// browser the page's canvas with a WebGL2 context; either feeds its events into the engine's
// input and its size into Screen, and runs the frame loop that draws with the GL backend.
#ifdef __EMSCRIPTEN__
#include "engine/platform/web_platform.h"
#else
#include "engine/platform/desktop_platform.h"
#include "engine/platform/key_map.h"
#endif
#include "engine/platform/dom_key_map.h"
