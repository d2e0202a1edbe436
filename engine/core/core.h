#pragma once
// The engine core: objects and weak references, nodes and components, the scene, events,
// random numbers and the frame loop.
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/system.h"
#include "engine/log/log.h"
#include "engine/routine/routine.h"
#include "engine/time/time.h"
