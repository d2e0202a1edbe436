/*
 * Runs the garage round from launch to win. LaunchProcess moves the camera and spawns the objects
 * behind a fade, then Update feeds the finger to MoveItem, which picks up, moves and releases one
 * object at a time. The held object and its ghost are a pair: both are set at pickup and cleared
 * together, and _canStore decides what a release does. Storing the last object starts WinProcess,
 * which shows the reward and puts camera, objects and play button back.
 */
#include "game/chores/garage_level.h"

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "game/chores/auto_trigger.h"
#include "game/chores/node_factory.h"
#include "game/core/wait.h"
#include "game/presentation/player_camera_controller.h"
#include "game/presentation/screen_fader.h"
#include "game/presentation/ui_manager.h"

namespace Halvex::Garage {

namespace {

engine::Camera* GameCamera() {
  auto* cameras = Controllers::PlayerCameraController::Instance();
  return cameras ? cameras->Cam() : nullptr;
}

engine::Node* PlayButtonNode() {
  auto* ui = Managers::UIManager::Instance();
  engine::Button* button = ui ? ui->PlayButton() : nullptr;
  return button ? &button->GetNode() : nullptr;
}

// Depth first, the node before its children. CanStore recolours just this one renderer, so other
// renderers of the same object keep their material.
engine::Renderer* FirstRenderer(engine::Node& node) {
  if (auto* r = node.GetComponent<engine::Renderer>()) return r;
  for (const auto& child : node.Children())
    if (engine::Renderer* r = FirstRenderer(*child)) return r;
  return nullptr;
}

}  // namespace

void GarageLevel::Awake() {
  HXSingleton<GarageLevel>::Awake();
  // A duplicate stops here, with no objects collected and no subscription to the box.
  if (IsDuplicate()) return;
  if (engine::Node* objects = _itemContainer.Get()) {
    for (const auto& child : objects->Children())
      if (Item* item = child->GetComponent<Item>()) _items.emplace_back(item);
    // Out of the world until a launch spawns them: otherwise they fall into the box unseen at the
    // start and then touch it in every physics step of every fridge level.
    objects->SetActive(false);
  }
  AutoTrigger* trigger = _itemBox ? _itemBox->GetComponent<AutoTrigger>() : nullptr;
  if (!trigger) {
    engine::LogError("{}: the garage box has no AutoTrigger", GetNode().Name());
    return;
  }
  // The handler holds a reference it checks on each call, not a bare this pointer.
  engine::Ref<GarageLevel> self(this);
  _exitSubscription = trigger->OnExit.Add([self](engine::Node& node) {
    if (GarageLevel* g = self.Get()) g->CheckItemExit(node);
  });
}

void GarageLevel::OnDestroy() {
  if (AutoTrigger* trigger = _itemBox ? _itemBox->GetComponent<AutoTrigger>() : nullptr)
    trigger->OnExit.Remove(_exitSubscription);
}

void GarageLevel::LaunchLevel() { StartRoutine(LaunchProcess(), LAUNCH_ROUTINE); }

engine::Routine GarageLevel::LaunchProcess() {
  if (auto* fader = ScreenFader::Instance()) fader->FadeOut();
  if (engine::Node* play = PlayButtonNode()) play->SetActive(false);
  co_await Utils::Wait::OneSecond();

  if (auto* fader = ScreenFader::Instance()) fader->FadeIn();
  _hasWon = false;
  _playing = true;
  if (engine::Camera* cam = GameCamera()) {
    engine::Node& camNode = cam->GetNode();
    // Saved before the camera moves to the garage pose; WinProcess needs the pose from before the
    // launch.
    _camLocalPos = camNode.LocalPosition();
    _camLocalRot = camNode.LocalRotation();
    if (engine::Node* pose = _camPos.Get())
      camNode.SetPositionAndRotation(pose->Position(), pose->Rotation());
  }
  if (engine::Node* objects = _itemContainer.Get()) objects->SetActive(true);
  // Spawn also clears the stored and out-of-box marks, so a repeated launch starts with no object
  // counted as stored.
  for (const auto& item : _items)
    if (Item* i = item.Get()) i->Spawn();
}

void GarageLevel::Update() {
  const bool touching = engine::Input::TouchCount() > 0;
  glm::vec3 position(0.f);
  if (touching) {
    const glm::vec2 p = engine::Input::GetTouch(0).position;
    position = {p.x, p.y, 0.f};
  }
  // Set from the moment of winning until the next launch, so the finger cannot pick objects up
  // during the celebration.
  if (_hasWon) return;
  MoveItem(position, touching);
}

// Uses two rays along the same line: the first finds the surface under the finger and moves the
// held pair, the second looks for an object to pick up when the hand is empty. A newly picked
// object therefore starts to move on the next frame.
void GarageLevel::MoveItem(const glm::vec3& position, bool touching) {
  if (!touching) {
    DropItem();
    return;
  }
  engine::Camera* cam = GameCamera();
  if (!cam) return;
  const engine::Ray ray = cam->ScreenPointToRay({position.x, position.y});

  engine::RaycastHit hit;
  if (engine::Physics::Raycast(ray, hit, RAY_LENGTH, static_cast<uint32_t>(_mask))) {
    Item* held = _currentItem.Get();
    Item* ghost = _currentCloneItem.Get();
    if (held) {
      const glm::vec3 up(0.f, HELD_LIFT, 0.f);
      // The held object floats off the surface while the ghost marks the resting place. For a
      // floor hit at (2, 0, 3) with normal (0, 1, 0), the object goes to (2, 0.4, 3) and the ghost
      // to (2, 0.1, 3).
      held->GetNode().SetPosition(hit.point + up + hit.normal * HELD_OUTWARD);
      if (ghost)
        ghost->GetNode().SetPositionAndRotation(hit.point + up, held->GetNode().Rotation());
      // The surface decides first and an overlap can only veto it. In the other order the surface
      // test would wipe out the veto.
      CanStore(hit.node && hit.node == _container.Get());
      if (ghost && ghost->IsOnAnotherItem) CanStore(false);
    }
  } else {
    DropItem();
  }

  engine::RaycastHit itemHit;
  if (!_currentItem &&
      // Stored objects have trigger colliders and can be taken again: the ray sees triggers.
      engine::Physics::Raycast(ray, itemHit, RAY_LENGTH, static_cast<uint32_t>(_itemMask),
                               engine::QueryTriggers::Collide) &&
      itemHit.node) {
    Item* item = itemHit.node->GetComponent<Item>();
    // A ghost carries an Item too; IsGrabbed keeps it from being picked up as if it were an
    // object.
    if (!item || item->IsGrabbed) return;
    _currentItem = engine::Ref<Item>(item);
    // Grab comes before the copy, so the ghost takes over the upright rotation and not the tumbled
    // one from the box.
    item->Grab();
    engine::Node& source = item->GetNode();
    engine::Node* copy = NodeFactory::Copy(source, GetNode());
    Item* ghost = copy ? copy->GetComponent<Item>() : nullptr;
    if (ghost) {
      copy->SetPositionAndRotation(source.Position(), source.Rotation());
      ghost->IsGrabbed = true;
      ghost->IsOnAnotherItem = false;
      ghost->OutOfBox = false;
      _currentCloneItem = engine::Ref<Item>(ghost);
    }
    CanStore(true);
  }
}

// The flag is set even when there is no ghost to recolour, so storing works without one.
void GarageLevel::CanStore(bool active) {
  if (Item* ghost = _currentCloneItem.Get())
    if (engine::Renderer* r = FirstRenderer(ghost->GetNode()))
      r->SetMaterial(active ? _fadeMat.Shared() : _fadeMatRed.Shared());
  _canStore = active;
}

// Called on every frame without a touch, so an empty hand returns at once. With the finger up no
// new surface is tested: _canStore still holds the answer of the last touching frame.
void GarageLevel::DropItem() {
  Item* held = _currentItem.Get();
  if (!held) return;
  if (_canStore) {
    StoreItem();
    return;
  }
  held->Drop();
  ClearCurrentItem();
}

// Needs a held object, which DropItem has checked. The object takes the ghost's place and so loses
// its outward offset; without a ghost it stays where it was held.
void GarageLevel::StoreItem() {
  Item* held = _currentItem.Get();
  held->Store();
  if (Item* ghost = _currentCloneItem.Get())
    held->GetNode().SetPosition(ghost->GetNode().Position());
  ClearCurrentItem();
  CheckItemCount();
}

void GarageLevel::ClearCurrentItem() {
  _currentItem.Reset();
  if (Item* ghost = _currentCloneItem.Get()) GetScene().Destroy(ghost->GetNode());
  _currentCloneItem.Reset();
}

void GarageLevel::CheckItemCount() {
  for (const auto& item : _items)
    if (!item || !item->IsStored()) return;
  Win();
}

void GarageLevel::Win() {
  if (_hasWon) return;
  _hasWon = true;
  StartRoutine(WinProcess(), WIN_ROUTINE);
}

// Pulses start 0.1 s apart and last 0.4 s each, so they run as an overlapping wave. With ten
// objects the reward comes after about 1 s, while the last pulse ends at about 1.3 s. The list is
// filled only in Awake, so the loop can safely wait between objects.
engine::Routine GarageLevel::WinProcess() {
  for (const auto& ref : _items) {
    if (Item* item = ref.Get()) {
      engine::Ref<engine::Node> node(item->GetNode());
      engine::Tween::Scale(item->GetNode(), PULSE_SCALE, PULSE_SECONDS)
          .SetId(engine::TweenId(item->GetNode()))
          .OnComplete([node] {
            if (engine::Node* n = node.Get())
              engine::Tween::Scale(*n, 1.f, PULSE_SECONDS).SetId(engine::TweenId(*n));
          });
    }
    co_await Utils::Wait::ForSeconds(PULSE_INTERVAL_SECONDS);
  }
  if (auto* ui = Managers::UIManager::Instance()) ui->WinRewardOutsideLevel(WIN_STARS, WIN_MONEY);
  co_await Utils::Wait::ForSeconds(3.f);
  if (auto* fader = ScreenFader::Instance()) fader->FadeOut();
  co_await Utils::Wait::OneSecond();

  // The rig stands where the kitchen left it (the door view), not where it was when the game
  // started, so the camera goes back to its own place under the rig instead of to its starting
  // world pose: every later view of the rig then frames as before.
  if (engine::Camera* cam = GameCamera())
    cam->GetNode().SetLocalPose(_camLocalPos, _camLocalRot, cam->GetNode().LocalScale());
  // IsPlaying stays true through the celebration and ends only here, after the fade-out.
  _playing = false;
  if (engine::Node* objects = _itemContainer.Get()) objects->SetActive(false);  // out of view now
  if (engine::Node* play = PlayButtonNode()) play->SetActive(true);
  if (auto* fader = ScreenFader::Instance()) fader->FadeIn();
}

// The mark changes what Drop does: an object that has left the box goes back to it instead of
// falling. Nodes without an Item are ignored.
void GarageLevel::CheckItemExit(engine::Node& node) {
  if (Item* item = node.GetComponent<Item>()) item->OutOfBox = true;
}

}  // namespace Halvex::Garage
