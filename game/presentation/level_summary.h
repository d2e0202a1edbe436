#pragma once
// LevelSummary: one line on the start screen about the level just finished: the stars its
// sections earned out of those they could and the money they brought, e.g. "Last level: 11/12
// stars, +240". It listens to the bus beside the UI manager and changes neither the panels nor
// the order of anything; before the first finished level of a run its label is empty.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/core/action_data.h"

namespace engine {
class Text;
}

namespace MonoObjects {

class LevelSummary final : public engine::Component {
 public:
  engine::Ref<engine::Text> label;
  int32_t starsPerSection = 3;

  int32_t Stars() const { return _stars; }
  int32_t Money() const { return _money; }

 protected:
  void Awake() override;

 private:
  void OnSectionFinished(const Core::ActionData::BaseActionData* data);
  void OnLevelCompleted(const Core::ActionData::BaseActionData* data);
  void OnPrepareLevel(const Core::ActionData::BaseActionData* data);

  int32_t _stars = 0, _sections = 0, _money = 0;  // of the level in play
  bool _completed = false;                        // a level ended: the line is shown
};

}  // namespace MonoObjects
