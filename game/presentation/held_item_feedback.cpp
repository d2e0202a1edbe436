#include "game/presentation/held_item_feedback.h"

#include <glm/geometric.hpp>

#include "engine/core/node.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"
#include "game/core/object_pool_manager.h"
#include "game/grid/cell.h"
#include "game/grid/item.h"
#include "game/input/player_controller.h"

namespace Controllers {

namespace {

// Resting on its container now: every cell linked to a cell that holds it.
bool IsResting(const MonoObjects::Item& item) {
  if (!item.container.Get() || item.cells.empty()) return false;
  for (const auto& ref : item.cells) {
    const MonoObjects::Cell* cell = ref.Get();
    const MonoObjects::Cell* under = cell ? cell->containerCell.Get() : nullptr;
    if (!under || under->holdingItem.Get() != &item) return false;
  }
  return true;
}

// The model the pop and the shake move: its look when it has one, else its model parent.
engine::Node* ModelOf(MonoObjects::Item& item) {
  for (const auto& child : item.GetNode().Children())
    if (child->Name() == "Look") return child.get();
  return item.modelParent.Get();
}

}  // namespace

void HeldItemFeedback::LateUpdate() {
  auto* player = PlayerController::Instance();
  MonoObjects::Item* now = player ? player->CurrentHoldingItem() : nullptr;
  MonoObjects::Item* before = _held.Get();
  if (before && now == before)
    _heldTravel =
        std::max(_heldTravel, glm::distance(before->GetNode().Position(), before->oldPlace));
  if (now != before) {
    if (before) Released(*before);
    _held = engine::Ref<MonoObjects::Item>(now);
    if (now) Lift(*now);
  }
  if (MonoObjects::Item* settling = _settling.Get()) {
    auto& tweens = engine::TweenManager::Current();
    if (!tweens.IsTweening(settling->GetNode())) {
      _settling.Reset();
      if (engine::Node* model = ModelOf(*settling)) {
        tweens.Kill(*model, true);
        engine::Tween::PunchScale(*model, glm::vec3(popScale), popSeconds).SetId(*model);
      }
    }
  }
}

void HeldItemFeedback::Lift(MonoObjects::Item& item) {
  _heldTravel = 0.f;
  _liftedCount = 0;
  auto& tweens = engine::TweenManager::Current();
  for (const auto& child : item.GetNode().Children()) {
    if (_liftedCount == _lifted.size()) break;
    if (child->GetComponent<MonoObjects::Cell>()) continue;  // the cells stay on the probes' plane
    // A lowering still under way ends where it was going, so the base height is read right.
    tweens.Kill(*child, true);
    _lifted[_liftedCount++] = {engine::Ref<engine::Node>(child.get()), child->LocalPosition().y};
    engine::Tween::MoveLocalY(*child, child->LocalPosition().y + liftHeight, liftSeconds)
        .SetId(*child);
  }
}

void HeldItemFeedback::Lower() {
  auto& tweens = engine::TweenManager::Current();
  for (size_t i = 0; i < _liftedCount; ++i)
    if (engine::Node* n = _lifted[i].node.Get()) {
      tweens.Kill(*n, false);
      engine::Tween::MoveLocalY(*n, _lifted[i].baseY, lowerSeconds).SetId(*n);
    }
  _liftedCount = 0;
}

void HeldItemFeedback::Released(MonoObjects::Item& item) {
  Lower();
  const float cell = item.cellSize > 0.f ? item.cellSize : 1.f;
  const bool backWhereItWas = glm::distance(item.GetNode().Position(), item.oldPlace) <
                              0.25f * cell;  // it may have begun to fall back
  if (IsResting(item) && !backWhereItWas) {
    _lastOutcome = Outcome::Placed;
    _settling = engine::Ref<MonoObjects::Item>(&item);
  } else if (backWhereItWas && _heldTravel > 0.5f * cell) {
    // Carried away and put straight back: the release was refused.
    _lastOutcome = Outcome::Refused;
    if (engine::Node* model = ModelOf(item)) {
      engine::Tween::PunchPosition(*model, glm::vec3(shakeDistance, 0.f, 0.f), shakeSeconds)
          .SetDelay(lowerSeconds)
          .SetId(*model);
    }
    if (refusedSound)
      if (auto* pool = Managers::ObjectPoolManager::Instance())
        if (auto* sound = pool->GetFromPool<Core::AudioSourceController>())
          sound->PlayOnce(refusedSound.Shared(), refusedSettings);
  } else {
    _lastOutcome = Outcome::Other;  // back into the basket, a fall, a tap without a move
  }
}

}  // namespace Controllers
