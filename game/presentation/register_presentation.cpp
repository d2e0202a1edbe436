/*
 * Binds text names to C++ types and member pointers in the registry it is handed, keeping no state
 * of its own. The records for audio settings and progress stages are added ahead of the components
 * whose fields hold them. Running state of the progress display and the UI manager, such as the
 * stage index and the money values, is not bound.
 */
#include "game/presentation/register_presentation.h"

#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "game/presentation/presentation.h"

// Each string is independent of the member's identifier: renaming a C++ member leaves the field
// name as it was, while editing a string changes the name that content has to use.
void RegisterPresentationTypes(engine::TypeRegistry& r) {
  using namespace MonoObjects;
  using Controllers::PlayerCameraController;
  using Managers::UIManager;

  // Shared records that other modules may have registered already.
  if (!r.FindRecord(typeid(Core::AudioClipSettings)))
    r.AddRecord<Core::AudioClipSettings>("AudioClipSettings")
        .Field("volume", &Core::AudioClipSettings::volume)
        .Field("pitch", &Core::AudioClipSettings::pitch)
        .Field("doLoop", &Core::AudioClipSettings::doLoop);

  // Element type of the stageComponents list bound just below. NextStage closes before it opens
  // whatever the field order here, so a node in both lists ends up shown.
  r.AddRecord<StageComponents>("StageComponents")
      .Field("stageElementsToOpen", &StageComponents::stageElementsToOpen)
      .Field("stageElementsToClose", &StageComponents::stageElementsToClose);
  // Only the stage list is bound; the current index is private and starts at 0 for a new
  // component.
  r.AddComponent<ProgressStageObject>("ProgressStageObject")
      .Field("stageComponents", &ProgressStageObject::stageComponents);
  r.AddComponent<PopUpCanvas>("PopUpCanvas").Field("stars", &PopUpCanvas::stars);
  r.AddComponent<LevelSummary>("LevelSummary")
      .Field("label", &LevelSummary::label)
      .Field("starsPerSection", &LevelSummary::starsPerSection);
  r.AddComponent<PopIn>("PopIn")
      .Field("durationSeconds", &PopIn::durationSeconds)
      .Field("delaySeconds", &PopIn::delaySeconds)
      .Field("fromScale", &PopIn::fromScale);
  // Bound without fields: the fader looks up its image in Awake, and its duration is a
  // compile-time constant.
  r.AddComponent<Halvex::ScreenFader>("ScreenFader");
  using Controllers::HeldItemFeedback;
  r.AddComponent<HeldItemFeedback>("HeldItemFeedback")
      .Field("liftHeight", &HeldItemFeedback::liftHeight)
      .Field("liftSeconds", &HeldItemFeedback::liftSeconds)
      .Field("lowerSeconds", &HeldItemFeedback::lowerSeconds)
      .Field("popScale", &HeldItemFeedback::popScale)
      .Field("popSeconds", &HeldItemFeedback::popSeconds)
      .Field("shakeDistance", &HeldItemFeedback::shakeDistance)
      .Field("shakeSeconds", &HeldItemFeedback::shakeSeconds)
      .Field("refusedSound", &HeldItemFeedback::refusedSound)
      .Field("refusedSettings", &HeldItemFeedback::refusedSettings);
  // Listed under its short name, without the Controllers namespace; the same holds for the other
  // namespaced types here.
  r.AddComponent<PlayerCameraController>("PlayerCameraController")
      .Field("cameraParent", &PlayerCameraController::cameraParent)
      .Field("duration", &PlayerCameraController::duration);

  // Field names match the member names exactly, including the mix of leading underscores and
  // capitals. The multiplier and both running scores are left out because they are play state, not
  // content.
  r.AddComponent<UIManager>("UIManager")
      .Field("_playButton", &UIManager::_playButton)
      .Field("_nextButton", &UIManager::_nextButton)
      .Field("_settingsButton", &UIManager::_settingsButton)
      .Field("_moneyMultiplierButton", &UIManager::_moneyMultiplierButton)
      .Field("_moneyText", &UIManager::_moneyText)
      .Field("TapToPlayPanel", &UIManager::TapToPlayPanel)
      .Field("GamePanel", &UIManager::GamePanel)
      .Field("SectionCompletePanel", &UIManager::SectionCompletePanel)
      .Field("LevelCompletePanel", &UIManager::LevelCompletePanel)
      .Field("LevelFailedPanel", &UIManager::LevelFailedPanel)
      .Field("popUpStarCanvas", &UIManager::popUpStarCanvas)
      .Field("offsetForPopUp", &UIManager::offsetForPopUp)
      .Field("_progressStageObject", &UIManager::_progressStageObject)
      .Field("musicToggle", &UIManager::musicToggle)
      .Field("spendSound", &UIManager::spendSound)
      .Field("earnSound", &UIManager::earnSound)
      .Field("spendSettings", &UIManager::spendSettings)
      .Field("earnSettings", &UIManager::earnSettings)
      .Field("totalScore", &UIManager::totalScore)
      .Field("totalScoreIcon", &UIManager::totalScoreIcon)
      .Field("earnedScore", &UIManager::earnedScore)
      .Field("expanseScore", &UIManager::expanseScore)
      .Field("scoreCenterPivot", &UIManager::scoreCenterPivot)
      .Field("levelInfoTexts", &UIManager::levelInfoTexts)
      .Field("panelAnimationData", &UIManager::panelAnimationData)
      .Field("inGameInputController", &UIManager::inGameInputController);
}
