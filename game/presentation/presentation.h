#pragma once
// Presentation: the UI manager (panels, money, level number, multiplier, music toggle), the
// section progress display, the star pop-up, the screen fader and the camera rig controller.
#include "game/presentation/held_item_feedback.h"
#include "game/presentation/level_summary.h"
#include "game/presentation/player_camera_controller.h"
#include "game/presentation/pop_in.h"
#include "game/presentation/pop_up_canvas.h"
#include "game/presentation/progress_stage_object.h"
#include "game/presentation/register_presentation.h"
#include "game/presentation/screen_fader.h"
#include "game/presentation/ui_manager.h"
