#pragma once
// The game's core framework: the event bus and its action IDs, the two singleton kinds, delayed
// calls and shared waits, the object pool, and the geometry helpers.
#include "game/core/action_data.h"
#include "game/core/action_delegate_with_data.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/helper.h"
#include "game/core/hx_behaviour.h"
#include "game/core/hx_singleton.h"
#include "game/core/listener_object.h"
#include "game/core/mono_pooled.h"
#include "game/core/mono_singleton.h"
#include "game/core/object_pool_manager.h"
#include "game/core/path.h"
#include "game/core/tween_data.h"
#include "game/core/vector_helper.h"
#include "game/core/wait.h"
