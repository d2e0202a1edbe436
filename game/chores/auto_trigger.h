#pragma once
// AutoTrigger: a trigger volume that tells its subscribers which node entered or left it. Put it
// on a node with a trigger collider (the garage's box). With no subscriber nothing happens.
#include "engine/core/core.h"
#include "game/core/hx_behaviour.h"

namespace Halvex {

class AutoTrigger : public HXBehaviour {
 public:
  engine::Event<engine::Node&> OnEnter;  // the other collider's node
  engine::Event<engine::Node&> OnExit;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};

}  // namespace Halvex
