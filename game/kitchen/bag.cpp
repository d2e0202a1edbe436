/*
 * Moves a bag between its authored parent and a hand, showing it on the way out and hiding it on
 * the way back.
 */
#include "game/kitchen/bag.h"

#include "engine/tween/tween.h"

namespace MonoObjects {

// Remembered before Asign changes the parent, so DropItems can return to it.
void Bag::Awake() { _originalParent = engine::Ref<engine::Node>(GetNode().Parent()); }

void Bag::Asign(engine::Node& hand) {
  engine::Node& node = GetNode();
  node.SetActive(true);
  if (engine::SkinnedMeshRenderer* mesh = meshRenderer.Get(); mesh && mesh->BlendShapeCount() > 0) {
    // The tween outlives this call, so its callbacks check the reference each time.
    engine::Ref<engine::SkinnedMeshRenderer> ref(mesh);
    engine::Tween::To([ref] { return ref.Get() ? ref.Get()->GetBlendShapeWeight(0) : 0.f; },
                      [ref](float w) {
                        if (ref.Get()) ref.Get()->SetBlendShapeWeight(0, w);
                      },
                      0.f, TAKE_SECONDS);
  }
  node.SetPosition(hand.Position());
  node.SetParent(&hand, true);
  // Local angles are relative to the parent, so they follow the reparenting.
  node.SetLocalEulerAngles(rotation);
}

void Bag::DropItems() {
  engine::Node& node = GetNode();
  node.SetActive(false);
  node.SetParent(_originalParent.Get(), true);
}

}  // namespace MonoObjects
