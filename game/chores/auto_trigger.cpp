/*
 * Forwards the physics trigger callbacks as events carrying the other collider's node.
 */
#include "game/chores/auto_trigger.h"

#include "engine/physics/collider.h"

namespace Halvex {

void AutoTrigger::OnTriggerEnter(engine::Collider& other) { OnEnter(other.GetNode()); }

void AutoTrigger::OnTriggerExit(engine::Collider& other) { OnExit(other.GetNode()); }

}  // namespace Halvex
