/*
 * Destroys the node that carries the entering collider, not that node's parents.
 */
#include "game/tools/destroyer.h"

#include "engine/physics/collider.h"

void DESTROYER::OnTriggerEnter(engine::Collider& other) { GetScene().Destroy(other.GetNode()); }
