/*
 * Finds the garage level through the current engine's scene; without a current engine it answers
 * null.
 */
#include "game/presentation/garage_link.h"

#include "engine/core/core.h"

namespace Managers {

GarageLevelLink* GarageLevelLink::Find() {
  if (!engine::Engine::HasCurrent()) return nullptr;
  return engine::Engine::Current().GetScene().FindObjectOfType<GarageLevelLink>();
}

}  // namespace Managers
