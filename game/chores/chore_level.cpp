#include "game/chores/chore_level.h"

#include <vector>

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"
#include "game/chores/cleanup_level.h"
#include "game/chores/node_factory.h"
#include "game/core/wait.h"
#include "game/grid/item.h"
#include "game/input/player_controller.h"
#include "game/input/player_input_controller.h"
#include "game/level/fridge_controller.h"
#include "game/level/level.h"

namespace Halvex {

namespace {

template <typename T>
T* InAncestors(engine::Node& node) {
  for (engine::Node* n = &node; n; n = n->Parent())
    if (T* c = n->GetComponent<T>()) return c;
  return nullptr;
}

template <typename T>
T* InDescendants(engine::Node& node) {
  for (const auto& child : node.Children()) {
    if (T* c = child->GetComponent<T>()) return c;
    if (T* c = InDescendants<T>(*child)) return c;
  }
  return nullptr;
}

}  // namespace

glm::vec3 SpecialLevel::DropOffset(int32_t index, int32_t count) {
  const float startX = static_cast<float>(-(count / 8));
  const int32_t lineRange = count / 4;
  float x = startX;
  float y = -2.f;
  for (int32_t i = 0; i < index; ++i) {
    x += 1.f;
    if (x >= static_cast<float>(lineRange / 2)) {
      x = startX;
      y += 1.f;
    }
  }
  return {x * COLUMN_SPACING, HEIGHT_OFFSET, y * ROW_SPACING};
}

void SpecialLevel::SetInputRules(bool normal) {
  if (auto* player = Controllers::PlayerController::Instance()) {
    player->SetShowItemHold(normal);
    player->SetCanDrop(normal);
  }
  if (auto* input = Controllers::PlayerInputController::Instance()) {
    input->SetCanDragItem(true);
    input->SetCanMovePlacedItem(normal);
  }
}

void SpecialLevel::PlayLevel() {
  if (_playing) return;
  MonoObjects::Level* level = InAncestors<MonoObjects::Level>(GetNode());
  if (!level) {
    engine::LogError("{}: SpecialLevel has no Level above it", GetNode().Name());
    return;
  }
  _level = engine::Ref<MonoObjects::Level>(level);
  // The fridge is the level's own (a child of the level, not an ancestor of this node).
  _fridgeController = level->_fridgeController;
  if (!_fridgeController)
    _fridgeController = engine::Ref<Controllers::FridgeController>(
        InAncestors<Controllers::FridgeController>(GetNode()));
  level->SetStop(true);
  _playing = true;

  // The level and this node go together (this node is below the level), so the subscriptions
  // cannot outlive their subscriber; the guard only covers an early destruction of this node.
  engine::Ref<SpecialLevel> self(this);
  level->OnStart.Add(
      [self] {
        if (SpecialLevel* s = self.Get()) s->DropItems();
      },
      this);
  level->OnAddItem.Add(
      [self](MonoObjects::Item& item) {
        if (SpecialLevel* s = self.Get()) s->CheckAllItemsUnloaded(item);
      },
      this);
  level->OnNextSection.Add(
      [self] {
        if (SpecialLevel* s = self.Get()) s->StartUnloadLevel();
      },
      this);

  if (CleanupLevel* cleanup = InDescendants<CleanupLevel>(GetNode())) {
    _cleanupLevel = engine::Ref<CleanupLevel>(cleanup);
    cleanup->OnComplete.Add(
        [self] {
          if (SpecialLevel* s = self.Get()) s->StartOriginalLevel();
        },
        this);
  } else {
    engine::LogError("{}: SpecialLevel has no CleanupLevel below it", GetNode().Name());
  }

  if (engine::Animator* hand = _animHand.Get()) hand->GetNode().SetActive(false);
  if (engine::Node* box = _boxContainer.Get()) box->SetActive(false);
  StartUnloadLevel();
}

void SpecialLevel::StartUnloadLevel() {
  _phase = Phase::Unload;
  SetInputRules(false);
}

void SpecialLevel::DropItems() { StartRoutine(DropItemsProcess(), DROP_ROUTINE); }

engine::Routine SpecialLevel::DropItemsProcess() {
  co_await Utils::Wait::OneSecond();
  Controllers::FridgeController* fridge = _fridgeController.Get();
  engine::Node* anchor = fridge ? fridge->GetCurrentContainersParent() : nullptr;
  engine::Node* itemsParent = fridge ? fridge->GetCurrentItemsParent() : nullptr;
  if (!anchor || !itemsParent) {
    engine::LogError("{}: no current section to drop groceries into", GetNode().Name());
    co_return;
  }
  _currentStepPoint = engine::Ref<engine::Node>(anchor);
  const glm::vec3 anchorPos = anchor->Position();
  if (engine::Node* box = _boxContainer.Get()) {
    box->SetActive(true);
    box->SetPosition(anchorPos);
  }
  if (CleanupLevel* cleanup = _cleanupLevel.Get()) {
    cleanup->SetPosition(anchorPos + glm::vec3(0.f, SPOTS_LIFT, 0.f));
    engine::Ref<CleanupLevel> cleanupRef(cleanup);
    InvokeCallback(SPOTS_DELAY_SECONDS, [cleanupRef] {
      if (CleanupLevel* c = cleanupRef.Get()) c->PopSpots();
    });
  }

  // Listed first: a grocery unloaded while the rest still drop leaves the item parent, and
  // walking the live children would then skip the next one.
  std::vector<engine::Ref<MonoObjects::Item>> items;
  for (const auto& child : itemsParent->Children())
    if (auto* item = child->GetComponent<MonoObjects::Item>()) items.emplace_back(item);
  const int32_t n = static_cast<int32_t>(itemsParent->ChildCount());
  _currentItemCount = n;
  for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) {
    MonoObjects::Item* item = items[static_cast<size_t>(i)].Get();
    if (!item) continue;
    engine::Node& node = item->GetNode();
    node.SetActive(true);
    item->Activate();
    node.SetPosition(anchorPos + DropOffset(i, n));
    // They fall into the box under physics (loose groceries wait kinematic until then).
    if (auto* body = node.GetComponent<engine::Rigidbody>()) body->SetIsKinematic(false);
    co_await Utils::Wait::ForSeconds(DROP_INTERVAL_SECONDS);
  }
  ShowAnim("Unload");
}

void SpecialLevel::MakeEffect(const engine::AssetRef<engine::Template>& tpl,
                              const glm::vec3& position, float scaleFactor) {
  engine::Node* fx = NodeFactory::Instantiate(tpl, GetNode());
  if (!fx) return;
  fx->SetPosition(position);
  fx->SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
  fx->SetLocalScale(fx->LocalScale() * scaleFactor);
}

void SpecialLevel::CheckAllItemsUnloaded(MonoObjects::Item& item) {
  MakeEffect(_fxStore, item.GetNode().Position(), 3.f);
  MonoObjects::Level* level = _level.Get();
  if (!level || static_cast<int32_t>(level->UnplacedItemsCount()) < _currentItemCount) return;
  // Only the unload phase ends here: in the loading phase a player may take placed groceries
  // back out until the count is reached again, and that must not start a second cleaning with
  // dragging locked and no spot left to wipe.
  if (_phase != Phase::Unload) return;
  _phase = Phase::Clean;
  if (CleanupLevel* cleanup = _cleanupLevel.Get()) cleanup->StartLevel();
  ShowAnim("Clean");
  if (engine::Node* basket = level->BasketPos())
    MakeEffect(_fxSuccess, basket->Position() + glm::vec3(0.f, HEIGHT_OFFSET, 0.f), 1.f);
  if (auto* input = Controllers::PlayerInputController::Instance()) input->SetCanDragItem(false);
}

void SpecialLevel::StartOriginalLevel() {
  if (_phase != Phase::Clean) return;
  _phase = Phase::Load;
  ShowAnim("Load");
  SetInputRules(true);
  if (engine::Node* box = _boxContainer.Get()) box->SetActive(false);
}

void SpecialLevel::ShowAnim(std::string_view trigger) {
  engine::Animator* hand = _animHand.Get();
  if (!hand) return;
  engine::Node& node = hand->GetNode();
  // A hint still shrinking away from an earlier phase is shown whole again.
  engine::TweenManager::Current().Kill(engine::TweenId(node), false);
  node.SetLocalScale(glm::vec3(1.f));
  node.SetActive(true);
  hand->SetTrigger(trigger);
  if (engine::Node* anchor = _currentStepPoint.Get())
    node.SetPosition(anchor->Position() + glm::vec3(0.f, HEIGHT_OFFSET, 0.f));
  StartRoutine(CheckTouch(), CHECK_TOUCH_ROUTINE);
}

engine::Routine SpecialLevel::CheckTouch() {
  float elapsed = 0.f;
  co_await Utils::Wait::OneSecond();
  while (true) {
    if (engine::Input::TouchCount() > 0 || elapsed >= HAND_MAX_SECONDS) {
      engine::Animator* hand = _animHand.Get();
      if (!hand) co_return;
      engine::Ref<engine::Node> handRef(hand->GetNode());
      engine::Tween::Scale(hand->GetNode(), 0.f, HAND_SHRINK_SECONDS)
          .SetId(engine::TweenId(hand->GetNode()))
          .OnComplete([handRef] {
            if (engine::Node* h = handRef.Get()) {
              h->SetActive(false);
              h->SetLocalScale(glm::vec3(1.f));
            }
          });
      co_return;
    }
    elapsed += engine::Time::DeltaTime();
    co_await engine::NextFrame{};
  }
}

void SpecialLevel::OnDestroy() {
  // Input can never stay locked by a level that is gone (abandoned mid-phase, or destroyed).
  if (_playing && _phase != Phase::Load) SetInputRules(true);
}

void UnloadLevelStarter::Start() {
  if (SpecialLevel* s = specialLevel.Get()) s->PlayLevel();
}

}  // namespace Halvex
