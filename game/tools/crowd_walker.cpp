#include "game/tools/crowd_walker.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

namespace MonoObjects {

void CrowdWalker::Start() {
  _animator = engine::Ref<engine::Animator>(GetComponent<engine::Animator>());
  if (engine::Animator* a = _animator.Get(); a && !walkTrigger.empty()) a->SetTrigger(walkTrigger);
  if (engine::Node* b = body.Get()) _bodyBaseY = b->LocalPosition().y;
}

void CrowdWalker::Update() {
  engine::Node& node = GetNode();
  node.SetPosition(node.Position() + node.Forward() * (speed * engine::Time::DeltaTime()));
  engine::Node* b = body.Get();
  engine::Animator* a = _animator.Get();
  if (!b || !a) return;
  const float phase = a->NormalizedTime() - std::floor(a->NormalizedTime());
  glm::vec3 p = b->LocalPosition();
  p.y = _bodyBaseY + bobHeight * std::abs(std::sin(phase * glm::pi<float>()));
  b->SetLocalPosition(p);
}

}  // namespace MonoObjects
