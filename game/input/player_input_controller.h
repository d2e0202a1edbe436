#pragma once
// PlayerInputController: listens to the input panel. A pointer down on an item handle picks the
// item up; each drag moves a virtual cursor by the finger's motion times `sensitivity` and puts
// the held item on the movable surface under the cursor (a motion whose cursor would leave the
// surfaces is dropped); the pointer up releases the item.
#include <cstdint>
#include <glm/vec3.hpp>

#include "engine/core/object.h"
#include "engine/ui/pointer_events.h"
#include "game/core/mono_singleton.h"

namespace Controllers {

class EventController;
class PlayerController;

class PlayerInputController : public Core::MonoSingleton<PlayerInputController> {
 public:
  engine::Ref<EventController> _inGameEventController;  // set by SetInputPanel
  engine::Ref<PlayerController> _playerController;      // authored
  glm::vec3 mouseDownStart{0.f};                        // the finger at the previous event (z 0)
  glm::vec3 currentHoldDirection{0.f};  // the finger's motion of the current drag event
  glm::vec3 lastPos{0.f};               // the virtual cursor, screen pixels (z 0)

  // Makes the panel the input source. Calling it again with the panel in use changes nothing,
  // so each touch is handled once however often the game taps to play.
  void SetInputPanel(EventController& inputPanel);
  void RemoveEvents();

  bool CanDragItem() const { return _canDragItem; }
  void SetCanDragItem(bool can) { _canDragItem = can; }
  bool CanMovePlacedItem() const { return _canMovePlacedItem; }
  void SetCanMovePlacedItem(bool can) { _canMovePlacedItem = can; }

  // The panel's three events; public so tests and tools can drive them directly.
  void OnDragStarted(const engine::PointerEventData& data);
  void OnDragged(const engine::PointerEventData& data);
  void OnDragEnded(const engine::PointerEventData& data);

 protected:
  void Start() override;

 private:
  void AddEvents();
  PlayerController* Player() const;

  int32_t currentHoldLayer = 0;  // where a pointer down looks for handles
  bool _canDragItem = true;
  bool _canMovePlacedItem = true;
  bool _subscribed = false;
};

}  // namespace Controllers
