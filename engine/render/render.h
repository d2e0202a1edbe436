#pragma once
// Rendering as data: renderers (primitive meshes, materials, colour overrides, blend shapes),
// cameras, lights, particle systems and animators, scenery merged for drawing (StaticBatch), plus
// the system that hands them to a drawing backend each frame and fulfils screen captures. The
// headless backend draws nothing.
#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/register_render.h"
#include "engine/render/render_system.h"
#include "engine/render/render_world.h"
#include "engine/render/renderer.h"
#include "engine/render/static_batch.h"
