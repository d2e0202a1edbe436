#include "game/presentation/progress_stage_object.h"

namespace MonoObjects {

void ProgressStageObject::NextStage() {
  if (_currentStageIndex < 0 ||
      _currentStageIndex >= static_cast<int32_t>(stageComponents.size())) {
    _currentStageIndex = 0;
    return;
  }
  // Copied: a node switched here may run code that edits the stage lists.
  const StageComponents stage = stageComponents[static_cast<size_t>(_currentStageIndex)];
  for (const auto& node : stage.stageElementsToClose)
    if (engine::Node* n = node.Get()) n->SetActive(false);
  for (const auto& node : stage.stageElementsToOpen)
    if (engine::Node* n = node.Get()) n->SetActive(true);
  ++_currentStageIndex;
}

}  // namespace MonoObjects
