/*
 * Binds three component types and their loadable members to the names that content files use.
 * Public members are bound directly, while private flags go through their getters and setters.
 */
#include "game/input/register_input.h"

#include "engine/content/registry.h"
#include "game/input/event_controller.h"
#include "game/input/player_controller.h"
#include "game/input/player_input_controller.h"

void RegisterInputTypes(engine::TypeRegistry& r) {
  using namespace Controllers;
  // The strings are keys for content: renaming one here means changing the files that use it.
  r.AddComponent<EventController>("EventController")
      .Field("defaultInputDelay", &EventController::defaultInputDelay)
      .Field("gameObjectsToToggle", &EventController::gameObjectsToToggle);
  r.AddComponent<PlayerController>("PlayerController")
      .Field("_playerData", &PlayerController::_playerData)
      .Property("showItemHold", &PlayerController::ShowItemHold, &PlayerController::SetShowItemHold)
      .Property("canDrop", &PlayerController::CanDrop, &PlayerController::SetCanDrop);
  // The hold layer is not loadable here because Start takes it from the tuning record.
  r.AddComponent<PlayerInputController>("PlayerInputController")
      .Field("_playerController", &PlayerInputController::_playerController)
      .Property("canDragItem", &PlayerInputController::CanDragItem,
                &PlayerInputController::SetCanDragItem)
      .Property("canMovePlacedItem", &PlayerInputController::CanMovePlacedItem,
                &PlayerInputController::SetCanMovePlacedItem);
}
