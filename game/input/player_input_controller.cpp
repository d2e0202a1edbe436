/*
 * Turns the panel's pointer events into calls on the player controller. SetInputPanel subscribes
 * three handlers: the press looks for an item handle and holds its item, each drag moves the
 * virtual cursor and projects it onto the movable surfaces, and the up releases. The handlers
 * share lastPos and mouseDownStart, which a successful press sets and each drag then advances.
 */
#include "game/input/player_input_controller.h"

#include "game/core/helper.h"
#include "game/grid/item.h"
#include "game/grid/item_handle.h"
#include "game/input/event_controller.h"
#include "game/input/player_controller.h"

namespace Controllers {

namespace {
// Subscription keys, so the handlers can be removed by (this, key).
constexpr uintptr_t DOWN_KEY = 1, DRAG_KEY = 2, UP_KEY = 3;
}  // namespace

// Prefers the authored controller and falls back to the singleton. The result can be null, so
// callers check it.
PlayerController* PlayerInputController::Player() const {
  if (PlayerController* p = _playerController.Get()) return p;
  return PlayerController::Instance();
}

// The layer mask is copied once here, so a later change to the tuning record does not reach it.
// Without a record it stays 0.
void PlayerInputController::Start() {
  if (PlayerController* p = Player())
    if (Core::PlayerData* data = p->PlayerData()) currentHoldLayer = data->itemLayerMask;
}

void PlayerInputController::SetInputPanel(EventController& inputPanel) {
  if (_subscribed && _inGameEventController.Get() == &inputPanel) return;
  // Must come before the reference changes, since RemoveEvents reaches the old panel through it.
  RemoveEvents();
  _inGameEventController = engine::Ref<EventController>(&inputPanel);
  AddEvents();
}

void PlayerInputController::AddEvents() {
  EventController* panel = _inGameEventController.Get();
  if (!panel) return;
  panel->dragStarted.Add([this](const engine::PointerEventData& d) { OnDragStarted(d); }, this,
                         DOWN_KEY);
  panel->dragged.Add([this](const engine::PointerEventData& d) { OnDragged(d); }, this, DRAG_KEY);
  panel->dragEnded.Add([this](const engine::PointerEventData& d) { OnDragEnded(d); }, this, UP_KEY);
  _subscribed = true;
}

void PlayerInputController::RemoveEvents() {
  _subscribed = false;
  EventController* panel = _inGameEventController.Get();
  if (!panel) return;
  panel->dragStarted.Remove(this, DOWN_KEY);
  panel->dragged.Remove(this, DRAG_KEY);
  panel->dragEnded.Remove(this, UP_KEY);
}

void PlayerInputController::OnDragStarted(const engine::PointerEventData& data) {
  const glm::vec2 f = data.position;
  MonoObjects::ItemHandle* handle = nullptr;
  if (!Utils::Helper::TryGetObjectOfType(f, static_cast<uint32_t>(currentHoldLayer), handle))
    return;
  MonoObjects::Item* item = handle->item.Get();
  if (!item || !_canDragItem) return;
  if (item->IsPlaced() && !_canMovePlacedItem) return;
  PlayerController* player = Player();
  if (!player) return;
  // Cursor and finger start at the same point, so the first drag measures its motion from the
  // press.
  lastPos = mouseDownStart = {f.x, f.y, 0.f};
  player->Hold(*item);
  glm::vec3 point;
  const Core::PlayerData* tuning = player->PlayerData();
  // The item is already held even if the press misses the movable surfaces; it then stays put
  // until a drag finds one.
  if (tuning &&
      Utils::Helper::TryGetWorldPos(f, point, static_cast<uint32_t>(tuning->movableLayerMask)))
    player->OnDragStart(point);
}

void PlayerInputController::OnDragged(const engine::PointerEventData& data) {
  PlayerController* player = Player();
  const Core::PlayerData* tuning = player ? player->PlayerData() : nullptr;
  if (!tuning) return;
  const glm::vec2 f = data.position;
  const float s = tuning->sensitivity;
  currentHoldDirection = {f.x - mouseDownStart.x, f.y - mouseDownStart.y, 0.f};
  // With sensitivity 1.5, a finger going from (100, 200) to (110, 204) gives the motion (10, 4)
  // and takes a cursor at (100, 200) to (115, 206).
  lastPos = {lastPos.x + s * currentHoldDirection.x, lastPos.y + s * currentHoldDirection.y, 0.f};
  glm::vec3 point;
  if (Utils::Helper::TryGetWorldPos({lastPos.x, lastPos.y}, point,
                                    static_cast<uint32_t>(tuning->movableLayerMask)))
    player->OnDrag(point);
  else
    lastPos -= s * currentHoldDirection;
  // Advances even when the motion was dropped, so that motion is not counted again in the next
  // drag.
  mouseDownStart = {f.x, f.y, 0.f};
}

void PlayerInputController::OnDragEnded(const engine::PointerEventData&) {
  if (PlayerController* player = Player()) player->OnRelease(nullptr);
}

}  // namespace Controllers
