#pragma once
// ContainerParticle: the pooled particle burst of a filled container, sized to its grid.
#include <cstdint>
#include <glm/vec3.hpp>

#include "engine/render/particle_system.h"
#include "game/core/mono_pooled.h"

namespace MonoObjects {

class ContainerParticle : public Core::MonoPooled {
 public:
  engine::Ref<engine::ParticleSystem> particleSystem;
  int32_t baseRateOverTime = 100;  // particles per second before the per-cell addition
  float sizeWeight = 0.7f;         // extra particles per second per cell

  static constexpr float BURST_SECONDS = 2.f;

  // Sizes the burst for a `row` x `column` container at `position`, fires it at the end of this
  // frame, and goes back to the pool two seconds later.
  void Activate(int32_t row, int32_t column, const glm::vec3& position);

 protected:
  void Awake() override;  // the burst's particle buffer is made with the pool, not when it fires

 private:
  engine::Routine Fire();
};

}  // namespace MonoObjects
