/*
 * Scales a pooled burst to a container's grid, lifts it one unit above the given point, plays it
 * at the end of the frame and returns it to its pool after BURST_SECONDS.
 */
#include "game/grid/container_particle.h"

#include "engine/core/node.h"
#include "game/core/wait.h"

namespace MonoObjects {

void ContainerParticle::Awake() {
  if (auto* ps = particleSystem.Get()) ps->Reserve();
}

void ContainerParticle::Activate(int32_t row, int32_t column, const glm::vec3& position) {
  if (auto* ps = particleSystem.Get()) {
    // With the default fields a 2x5 container emits 100 + 0.7 * 10 = 107 particles per second.
    ps->emission.SetRateOverTimeMultiplier(static_cast<float>(baseRateOverTime) +
                                           sizeWeight * static_cast<float>(row * column));
    ps->shape.scale = glm::vec3(static_cast<float>(column), static_cast<float>(row), 0.f);
  }
  GetNode().SetPosition(position + glm::vec3(0.f, 1.f, 0.f));
  StartRoutine(Fire(), "Fire");
}

engine::Routine ContainerParticle::Fire() {
  co_await Utils::Wait::EndOfFrame();
  if (auto* ps = particleSystem.Get()) ps->Play();
  co_await Utils::Wait::ForSeconds(BURST_SECONDS);
  ReturnToPool();
}

}  // namespace MonoObjects
