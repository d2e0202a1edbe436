#pragma once
// Bag: a shopping bag that hangs hidden under its authored parent, is put into a person's hand
// for the walk in and goes back (hidden) when the level starts.
//
// Authored fields (content type "Bag"):
//   meshRenderer  "#id"      SkinnedMeshRenderer whose blend shape 0 relaxes to 0 when taken
//   rotation      [x, y, z]  local Euler degrees of the bag in a hand
#include <glm/vec3.hpp>

#include "engine/core/core.h"
#include "engine/render/renderer.h"

namespace MonoObjects {

class Bag : public engine::Component {
 public:
  engine::Ref<engine::SkinnedMeshRenderer> meshRenderer;
  glm::vec3 rotation{0.f};

  static constexpr float TAKE_SECONDS = 0.1f;

  void Asign(engine::Node& hand);  // shown, in the hand, at `rotation`
  void DropItems();                // hidden, back under its original parent
  engine::Node* OriginalParent() const { return _originalParent.Get(); }

 protected:
  void Awake() override;

 private:
  engine::Ref<engine::Node> _originalParent;
};

}  // namespace MonoObjects
