#pragma once
// Developer tools: the screenshot and free-camera tool, and the crowd showcase's spawner,
// destroyer, walker and point markers.
#include "game/tools/crowd_walker.h"
#include "game/tools/destroyer.h"
#include "game/tools/point_gizmo.h"
#include "game/tools/register_tools.h"
#include "game/tools/screen_shot_controller.h"
#include "game/tools/spawner.h"
