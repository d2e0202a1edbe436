#pragma once
// DESTROYER: a trigger volume that removes whatever enters it (the crowd's exit). The node of
// every collider that enters the trigger on the DESTROYER's node is destroyed at the end of the
// frame.
#include "engine/core/core.h"

class DESTROYER : public engine::Component {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
};
