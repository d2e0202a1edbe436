/*
 * Names a frame's phase by comparing whether an item was held before and after it, and on a
 * release by searching the raises recorded in between. Begin takes the snapshot End compares with,
 * so the two must bracket the frame.
 */
#include "app/control/frame_phases.h"

#include "app/control/event_record.h"
#include "game/core/action_id_holder.h"
#include "game/input/player_controller.h"

namespace app::control {

bool FramePhases::Held() {
  const auto* player = Controllers::PlayerController::Instance();
  return player && player->CurrentHoldingItem();
}

void FramePhases::Begin() {
  _heldBefore = Held();
  _eventsBefore = _events.TotalEvents();
}

FramePhases::Phase FramePhases::End() {
  if (completing) return COMPLETION;
  const bool held = Held();
  if (_heldBefore && !held) {
    // Only the raises still kept are looked at: a frame never raises KEPT_EVENTS of them.
    const EventRecord::Kept kept = _events.Events();
    // The raise number of kept[0]: with 5000 recorded and 4096 kept it is 904, so an _eventsBefore
    // of 4990 starts the search at index 4086.
    const size_t first = _events.TotalEvents() - kept.size();
    const int finish = Core::ActionIDHolder::OnSectionObjectiveFinish();
    for (size_t i = _eventsBefore > first ? _eventsBefore - first : 0; i < kept.size(); ++i)
      if (kept[i].id == finish) return SECTION_FINISH;
    return DROP;
  }
  return held && !_heldBefore ? PICK_UP : held ? DRAG : IDLE;
}

}  // namespace app::control
