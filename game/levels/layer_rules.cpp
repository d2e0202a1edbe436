/*
 * Switches off collisions in the physics world for each authored pair of layers when the component
 * wakes.
 */
#include "game/levels/layer_rules.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/physics_world.h"

namespace Levels {

void PhysicsLayerRules::Awake() {
  auto* world = engine::Engine::Current().Get<engine::PhysicsWorld>();
  if (!world) {
    engine::LogWarning("PhysicsLayerRules: no physics world; layer rules not applied");
    return;
  }
  for (const auto& p : ignored) {
    // A pair out of range is reported and skipped; the pairs after it are still applied.
    if (p.layerA < 0 || p.layerA > 31 || p.layerB < 0 || p.layerB > 31) {
      engine::LogWarning("PhysicsLayerRules: layers {} and {} are not both within 0..31", p.layerA,
                         p.layerB);
      continue;
    }
    world->SetLayerCollision(p.layerA, p.layerB, false);
  }
}

}  // namespace Levels
