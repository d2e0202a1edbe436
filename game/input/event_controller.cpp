#include "game/input/event_controller.h"

#include "engine/core/screen.h"

namespace Controllers {

void EventController::OnEnable() {
  activeDelay = defaultInputDelay;
  StartRoutine(Lock(), "Lock");
}

void EventController::OnDisable() {
  // A finger still down when the panel goes away would otherwise never come up: the held item
  // stays held. End its drag here, as its up would have.
  // Not when the panel is being destroyed: that is the scene going away, and the release would
  // run the game's placement in the middle of tear-down.
  if (_downPointer == engine::NO_POINTER) return;
  _downPointer = engine::NO_POINTER;
  if (GetNode().IsDestroyed() || IsDestroyed()) return;
  dragEnded.Invoke(_lastData);
}

engine::Routine EventController::Lock() {
  canInput = false;
  Toggle(false);
  co_await engine::WaitSeconds{activeDelay};
  Toggle(true);
  canInput = true;
}

void EventController::Toggle(bool active) {
  for (const auto& n : gameObjectsToToggle)
    if (engine::Node* node = n.Get()) node->SetActive(active);
}

bool EventController::Accepts(const engine::PointerEventData& data) const {
  if (!canInput) return false;
  if (mobilePlatform && data.pointerId != 0) return false;
  // One finger steers at a time everywhere: a second finger's pick-up would leave the first
  // item held in the air, never to be released.
  return _downPointer == engine::NO_POINTER || data.pointerId == _downPointer;
}

void EventController::OnPointerDown(const engine::PointerEventData& data) {
  if (!Accepts(data)) return;
  _downPointer = data.pointerId;
  _lastData = data;
  dragStarted.Invoke(data);
}

void EventController::OnDrag(const engine::PointerEventData& data) {
  if (!Accepts(data)) return;
  if (data.pointerId == _downPointer) _lastData = data;
  _delta = data.delta * (REFERENCE_SCREEN_WIDTH / static_cast<float>(engine::Screen::Width()));
  dragged.Invoke(data);
}

void EventController::OnPointerUp(const engine::PointerEventData& data) {
  if (!Accepts(data)) return;
  if (data.pointerId == _downPointer) _downPointer = engine::NO_POINTER;
  dragEnded.Invoke(data);
}

}  // namespace Controllers
