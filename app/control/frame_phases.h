#pragma once
// FramePhases: tells what the player did in each frame a control session runs, for benchmarks
// and tests that measure frames by phase: idle (nothing held), pick-up (the frame a grocery is
// taken), drag, drop (the frame it is let go), section finish (the drop that fills the section:
// the level raises OnSectionObjectiveFinish in it, and its end work runs there) and the level's
// completion (set by the caller between the ending and the next level).
#include <cstddef>

namespace app::control {

class EventRecord;

class FramePhases {
 public:
  enum Phase { IDLE, PICK_UP, DRAG, DROP, SECTION_FINISH, COMPLETION, PHASES };
  static constexpr const char* NAMES[PHASES] = {"idle", "pick_up",        "drag",
                                                "drop", "section_finish", "completion"};

  // `events` is the session's record, which outlives the frames it is asked about.
  explicit FramePhases(const EventRecord& events) : _events(events) {}

  bool completing = false;  // frames from the ending to the next level count as COMPLETION

  void Begin();  // before a frame
  Phase End();   // after it: the phase of the frame that ran since Begin

 private:
  static bool Held();
  const EventRecord& _events;
  bool _heldBefore = false;
  size_t _eventsBefore = 0;
};

}  // namespace app::control
