/*
 * Adds each frame's time to an age and destroys its node at the limit.
 */
#include "game/chores/effect_lifetime.h"

#include "engine/time/time.h"

namespace Halvex {

void EffectLifetime::Update() {
  _age += engine::Time::DeltaTime();
  if (_age >= seconds) GetScene().Destroy(GetNode());
}

}  // namespace Halvex
