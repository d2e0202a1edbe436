#pragma once
// The OpenGL ES 3.0 drawing backend: lit primitive meshes with a directional-light shadow map,
// sorted transparency, particles and the user interface on top, plus the frame pixels for
// screen captures. Shaders are GLSL ES 3.00, so they also run on WebGL2.
#include "engine/gl/gl_backend.h"
#include "engine/gl/renderer_kind.h"
