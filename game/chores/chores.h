#pragma once
// The chore levels: the unload level (drop into a box, unload into the basket, scrub the
// spots, load), its cleanup phase, and the garage storing level with its objects and box trigger.
#include "game/chores/auto_trigger.h"
#include "game/chores/chore_level.h"
#include "game/chores/cleanup_level.h"
#include "game/chores/effect_lifetime.h"
#include "game/chores/garage_item.h"
#include "game/chores/garage_level.h"
#include "game/chores/hand_hint.h"
#include "game/chores/node_factory.h"
#include "game/chores/register_chores.h"
