#pragma once
// The special levels: the unload level (drop into a box, unload into the basket, scrub the
// spots, load), its cleanup phase, and the garage storing level with its objects and box trigger.
#include "game/special/auto_trigger.h"
#include "game/special/cleanup_level.h"
#include "game/special/effect_lifetime.h"
#include "game/special/garage_item.h"
#include "game/special/garage_level.h"
#include "game/special/hand_hint.h"
#include "game/special/node_factory.h"
#include "game/special/register_special.h"
#include "game/special/special_level.h"
