#pragma once
// EffectLifetime: an effect copy that removes itself after a while, so effects made during play
// (a stored grocery, a wiped spot, a finished phase) never pile up in the scene.
#include "engine/core/core.h"

namespace Halvex {

class EffectLifetime : public engine::Component {
 public:
  float seconds = 1.5f;  // game seconds from creation until the node is destroyed

 protected:
  void Update() override;

 private:
  float _age = 0.f;
};

}  // namespace Halvex
