#pragma once
// ProgressStageObject: how far the player has come through a level's sections, shown by switching
// authored nodes on and off, one stage per NextStage. After the last stage the next call only
// rewinds; the one after applies stage 0 again. The UI manager calls it at level start and at
// every section pass, so author (number of sections) stages for a level of that many sections.
//
// Authored fields (content):
//   stageComponents  list of StageComponents {stageElementsToOpen, stageElementsToClose}
#include <cstdint>
#include <vector>

#include "engine/core/core.h"

namespace MonoObjects {

struct StageComponents {
  std::vector<engine::Ref<engine::Node>> stageElementsToOpen;   // shown when the stage is reached
  std::vector<engine::Ref<engine::Node>> stageElementsToClose;  // hidden first
};

class ProgressStageObject : public engine::Component {
 public:
  std::vector<StageComponents> stageComponents;

  void NextStage();
  int32_t CurrentStageIndex() const { return _currentStageIndex; }  // the next stage to apply

 private:
  int32_t _currentStageIndex = 0;
};

}  // namespace MonoObjects
