/*
 * Moves items and the basket with tweens tagged by the moving node's id, and ends both ways of
 * bringing an item in, Spawn and Take, with the item's BackToBasket. The fireworks run as a
 * routine, and the trigger volume resets items that touch it.
 */
#include "game/grid/basket.h"

#include "engine/core/node.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/tween/tween.h"
#include "game/core/wait.h"
#include "game/grid/item.h"

namespace MonoObjects {

int32_t Basket::GetPointIndex() {
  // Advances before reading: with 3 points and lastPointIndex at 0, successive calls return 1, 2,
  // 0. The counter itself is not wrapped, only the result.
  ++lastPointIndex;
  const auto count = static_cast<int32_t>(points.size());
  if (count == 0) return 0;  // no drop point: the caller falls back to the basket itself
  return lastPointIndex % count;
}

void Basket::Spawn(Item& item) {
  item.GetNode().SetActive(true);
  item.Activate();
  const int32_t index = GetPointIndex();
  // With no points the index is 0, which fails this bound check and leads to the fallback; a
  // destroyed point node gives null too.
  engine::Node* point = index < static_cast<int32_t>(points.size())
                            ? points[static_cast<size_t>(index)].Get()
                            : nullptr;
  if (!point)
    engine::LogWarning("{}: no drop point {}; spawning at the basket", GetNode().Name(), index);
  item.GetNode().SetPosition(point ? point->Position() : GetNode().Position());
  item.BackToBasket();
}

void Basket::Take(Item& item, float duration) {
  item.KillTweens(true);
  engine::Node& node = item.GetNode();
  // The tween may outlive the item, so the callback holds a weak reference and checks it.
  engine::Ref<Item> ref(&item);
  engine::Tween::MoveZ(node, GetNode().Position().z, duration)
      .SetEase(engine::Ease::Linear)
      .SetId(engine::TweenId(node))
      .OnComplete([ref] {
        if (ref) ref->BackToBasket();
      });
}

void Basket::Move(engine::Node& point, float duration) {
  engine::Node& node = GetNode();
  // Tagged, so that a new move replaces one still running instead of fighting it.
  engine::TweenManager::Current().Kill(engine::TweenId(node), false);
  engine::Tween::Move(node, point.Position(), duration).SetId(engine::TweenId(node));
  engine::Tween::Rotate(node, point.EulerAngles(), duration).SetId(engine::TweenId(node));
}

void Basket::Fireworks() { StartRoutine(FireworksRoutine(), "Fireworks"); }

engine::Routine Basket::FireworksRoutine() {
  co_await Utils::Wait::ForSeconds(FIREWORKS_DELAY);
  // A copy: the list could be edited while the routine waits.
  const auto list = fireworks;
  for (const auto& f : list) {
    // A destroyed system is skipped but still takes its half second, so three entries are due at
    // about 2, 2.5 and 3 s.
    if (auto* ps = f.Get()) ps->Play();
    co_await Utils::Wait::HalfSecond();
  }
}

void BasketCollider::OnTriggerEnter(engine::Collider& other) {
  // The Item is looked for exactly two levels above the collider's node; colliders placed
  // otherwise are ignored.
  engine::Node* parent = other.GetNode().Parent();
  engine::Node* grandparent = parent ? parent->Parent() : nullptr;
  if (!grandparent) return;
  if (auto* item = grandparent->GetComponent<Item>()) item->ResetItem();
}

}  // namespace MonoObjects
