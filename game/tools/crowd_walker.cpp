/*
 * Moves the node along its forward direction while Start's recorded height serves as the base for
 * every Update, so the bob never accumulates.
 */
#include "game/tools/crowd_walker.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

namespace MonoObjects {

void CrowdWalker::Start() {
  _animator = engine::Ref<engine::Animator>(GetComponent<engine::Animator>());
  if (engine::Animator* a = _animator.Get(); a && !walkTrigger.empty()) a->SetTrigger(walkTrigger);
  _groundY = GetNode().Position().y;
}

void CrowdWalker::Update() {
  engine::Node& node = GetNode();
  glm::vec3 p = node.Position() + node.Forward() * (speed * engine::Time::DeltaTime());
  p.y = _groundY;
  if (engine::Animator* a = _animator.Get()) {
    // The fraction runs 0 to 1 in each play, so the sine is 0 at both ends and highest at 0.5.
    const float phase = a->NormalizedTime() - std::floor(a->NormalizedTime());
    p.y += bobHeight * std::abs(std::sin(phase * glm::pi<float>()));
  }
  node.SetPosition(p);
}

}  // namespace MonoObjects
