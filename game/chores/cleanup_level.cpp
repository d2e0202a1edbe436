/*
 * Runs the scrubbing phase on the children of one container node, each child being a spot. The
 * caller places the container, pops the spots in and then starts scrubbing; from there Update
 * casts a ray from the finger each frame, wipes a tagged spot it hits and moves the sponge to the
 * hit point. Each finished wipe checks whether a spot is still active, and the last one ends the
 * phase and raises OnComplete.
 */
#include "game/chores/cleanup_level.h"

#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "game/chores/node_factory.h"
#include "game/presentation/player_camera_controller.h"

namespace Halvex {

engine::Node* CleanupLevel::Container() {
  // Taken before the first frame; asked for earlier (a section set up in the level's first
  // frame), it is taken then.
  if (!container && GetNode().ChildCount() > 0)
    container = engine::Ref<engine::Node>(GetNode().Child(0));
  return container.Get();
}

void CleanupLevel::Start() {
  _scrubbing = false;
  Container();
}

void CleanupLevel::SetPosition(const glm::vec3& position) {
  if (engine::Node* spots = Container()) spots->SetPosition(position);
}

void CleanupLevel::PopSpots() {
  engine::Node* spots = Container();
  if (!spots) return;
  for (const auto& child : spots->Children()) {
    engine::Node& spot = *child;
    // Read before the node is zeroed, because this scale is what the pop-in tween grows back to.
    const glm::vec3 scale = spot.LocalScale();
    spot.SetLocalScale(glm::vec3(0.f));
    spot.SetActive(true);
    engine::Tween::Scale(spot, scale, POP_SECONDS).SetId(engine::TweenId(spot));
    spot.SetTag(SPOT_TAG);
  }
}

void CleanupLevel::StartLevel() {
  _scrubbing = true;
  // The sponge is made once and reused by later rounds. StartLevel only resets its size; Update
  // shows it while a finger is down and hides it otherwise.
  if (!_sponge) {
    if (engine::Node* made = NodeFactory::Instantiate(spongeTemplate, GetNode()))
      _sponge = engine::Ref<engine::Node>(made);
  }
  if (engine::Node* sponge = _sponge.Get()) {
    sponge->SetLocalScale(glm::vec3(0.f));
    engine::Tween::Scale(*sponge, 1.f, SPONGE_GROW_SECONDS).SetId(engine::TweenId(*sponge));
  }
}

void CleanupLevel::Update() {
  if (!_scrubbing) return;
  engine::Node* sponge = _sponge.Get();
  if (engine::Input::TouchCount() == 0) {
    if (sponge && sponge->ActiveSelf()) sponge->SetActive(false);
    return;
  }
  const glm::vec2 touch = engine::Input::GetTouch(0).position;
  if (sponge && !sponge->ActiveSelf()) sponge->SetActive(true);
  auto* cameras = Controllers::PlayerCameraController::Instance();
  engine::Camera* cam = cameras ? cameras->Cam() : nullptr;
  if (!cam) return;
  // On a screen 1920 high the ray starts 1920 / 15 = 128 above the touch, so the finger does not
  // cover the sponge.
  const float lift = static_cast<float>(engine::Input::ScreenHeight() / FINGER_LIFT_DIVISOR);
  const engine::Ray ray = cam->ScreenPointToRay({touch.x, touch.y + lift});
  // Spots are triggers (groceries lie on them); the ray sees them, and everything else of the
  // layer, nearest first.
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(ray, hit, RAY_LENGTH, 1u << DEFAULT_LAYER,
                                engine::QueryTriggers::Collide))
    return;
  // Only the nearest hit counts, so a spot behind another collider of the layer is not wiped. The
  // sponge still moves to whatever was hit.
  if (hit.node && hit.node->Tag() == SPOT_TAG) Wipe(*hit.node, hit.point);
  if (sponge) sponge->SetPosition(hit.point);
}

void CleanupLevel::Wipe(engine::Node& spot, const glm::vec3& hitPoint) {
  spot.SetTag(WIPED_TAG);  // at once, so a spot is wiped once
  // Kept so the hidden spot gets its full size back. Left at zero, the next PopSpots would read
  // zero as its target and the spot would never show again.
  const glm::vec3 scale = spot.LocalScale();
  engine::Ref<engine::Node> spotRef(spot);
  engine::Ref<CleanupLevel> self(this);
  engine::Tween::Scale(spot, 0.f, WIPE_SECONDS)
      .SetId(engine::TweenId(spot))
      .OnComplete([spotRef, scale, self] {
        if (engine::Node* s = spotRef.Get()) {
          s->SetActive(false);
          s->SetLocalScale(scale);
        }
        if (CleanupLevel* c = self.Get()) c->CheckCleanDone();
      });
  if (engine::Node* fx = NodeFactory::Instantiate(_fxClean, GetNode())) fx->SetPosition(hitPoint);
}

// Runs at the end of each wipe tween. A spot still shrinking is active, so the check passes only
// once the last tween has ended.
void CleanupLevel::CheckCleanDone() {
  engine::Node* spots = Container();
  if (!spots) return;
  for (const auto& child : spots->Children())
    if (child->ActiveSelf()) return;
  _scrubbing = false;
  if (engine::Node* fx = NodeFactory::Instantiate(_fxSuccess, GetNode()))
    fx->SetPosition(spots->Position() + glm::vec3(0.f, SUCCESS_HEIGHT, 0.f));
  if (engine::Node* sponge = _sponge.Get())
    engine::Tween::Scale(*sponge, 0.f, SPONGE_GROW_SECONDS).SetId(engine::TweenId(*sponge));
  // Raised last, so a listener that starts a new round does not have its scrubbing flag or sponge
  // tween overwritten here.
  OnComplete();
}

}  // namespace Halvex
