#pragma once
// Input and player control: the input panel's pointer events, the virtual cursor that carries a
// held item over the movable surfaces, the player controller that holds and releases items, and
// the shared tuning record.
#include "game/core/player_data.h"
#include "game/input/event_controller.h"
#include "game/input/player_controller.h"
#include "game/input/player_input_controller.h"
#include "game/input/register_input.h"
