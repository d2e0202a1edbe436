#pragma once
// The level flow: the game root and the level manager with the stored progress, the level with
// its section set-up, item lists and scoring, and the fridge with its fixed section order.
#include "game/level/fridge_controller.h"
#include "game/level/fridge_data.h"
#include "game/level/fridge_section.h"
#include "game/level/game_manager.h"
#include "game/level/level.h"
#include "game/level/level_links.h"
#include "game/level/level_manager.h"
#include "game/level/level_pool.h"
#include "game/level/register_level.h"
