#pragma once
// The kitchen scene: the director of the story around every level, its people, bubbles and bags.
#include "game/kitchen/bag.h"
#include "game/kitchen/emote_canvas.h"
#include "game/kitchen/emote_type.h"
#include "game/kitchen/environment_controller.h"
#include "game/kitchen/person.h"
#include "game/kitchen/person_pose.h"
#include "game/kitchen/register_kitchen.h"
