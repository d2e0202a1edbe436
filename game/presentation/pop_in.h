#pragma once
// PopIn: a node that grows into view with a little overshoot each time it is shown (a star of the
// pop-up, a badge). Its authored scale is where it ends.
#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace MonoObjects {

class PopIn final : public engine::Component {
 public:
  float durationSeconds = 0.3f;
  float delaySeconds = 0.f;
  float fromScale = 0.2f;  // share of the authored scale it starts from

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  glm::vec3 _scale{1.f};
};

}  // namespace MonoObjects
