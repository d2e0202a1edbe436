#pragma once
// UIManager: the scene singleton that owns the screen panels and the money display. It follows
// the level's life on the event bus and switches between five panels (tap-to-play, in-game,
// section complete, level complete, level failed); it charges the level cost on screen at the
// tap to play, credits each finished section with a reward animation, and writes the total back
// to the stored "Score" only when the level is completed. It also shows the level number, offers
// the money multiplier (rewarded advertisements), keeps the music toggle in step with "Music",
// and turns the play, next and settings buttons into game events and service calls.
//
// Authored fields (content; every reference may be left empty, the matching part then does
// nothing):
//   _playButton, _nextButton, _settingsButton, _moneyMultiplierButton   Button
//   _moneyText                     Text    caption of the multiplier button ("X2")
//   TapToPlayPanel, GamePanel, SectionCompletePanel, LevelCompletePanel, LevelFailedPanel  node
//   popUpStarCanvas                PopUpCanvas           star pop-up, placed by the camera rig
//   offsetForPopUp                 vec3    y: up, z: forward from the camera rig (x unused)
//   _progressStageObject           ProgressStageObject   section progress display
//   musicToggle                    Toggle  on while "Music" holds 0 (music muted)
//   spendSound, earnSound          AudioClip asset paths
//   spendSettings, earnSettings    AudioClipSettings {volume, pitch, doLoop}
//   totalScore                     Text    the money total
//   totalScoreIcon                 Image   coin beside the total, punched when it grows
//   earnedScore, expanseScore      Text    flying reward label and flying cost label
//   scoreCenterPivot               node    where the reward pops up and the cost flies to
//   levelInfoTexts                 list of Text showing the level number
//   panelAnimationData             TweenData {duration, ease} of the panel scale-in
//   inGameInputController          EventController, the in-game input panel
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/content/registry.h"
#include "engine/core/core.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/action_data.h"
#include "game/core/audio_source_controller.h"
#include "game/core/mono_singleton.h"
#include "game/core/tween_data.h"
#include "game/input/event_controller.h"
#include "game/presentation/pop_up_canvas.h"
#include "game/presentation/progress_stage_object.h"

namespace Managers {

class UIManager : public Core::MonoSingleton<UIManager> {
 public:
  static constexpr const char* SCORE_KEY = "Score";
  static constexpr int32_t DEFAULT_SCORE = 1000;
  static constexpr int32_t COST_PER_ITEM = 5;
  static constexpr const char* PANEL_TWEEN = "PanelTween";
  static constexpr const char* NEW_LEVEL_SAMPLE = "new_level";

  engine::Ref<engine::Button> _playButton;
  engine::Ref<engine::Button> _nextButton;
  engine::Ref<engine::Button> _settingsButton;
  engine::Ref<engine::Button> _moneyMultiplierButton;
  engine::Ref<engine::Text> _moneyText;
  engine::Ref<engine::Node> TapToPlayPanel;
  engine::Ref<engine::Node> GamePanel;
  engine::Ref<engine::Node> SectionCompletePanel;
  engine::Ref<engine::Node> LevelCompletePanel;
  engine::Ref<engine::Node> LevelFailedPanel;
  engine::Ref<MonoObjects::PopUpCanvas> popUpStarCanvas;
  glm::vec3 offsetForPopUp{0.f, 0.f, 3.f};
  engine::Ref<MonoObjects::ProgressStageObject> _progressStageObject;
  engine::Ref<engine::Toggle> musicToggle;
  engine::AssetRef<engine::AudioClip> spendSound;
  engine::AssetRef<engine::AudioClip> earnSound;
  Core::AudioClipSettings spendSettings{1.f, 1.f, false};
  Core::AudioClipSettings earnSettings{1.f, 1.f, false};
  engine::Ref<engine::Text> totalScore;
  engine::Ref<engine::Image> totalScoreIcon;
  engine::Ref<engine::Text> earnedScore;
  engine::Ref<engine::Text> expanseScore;
  engine::Ref<engine::Node> scoreCenterPivot;
  std::vector<engine::Ref<engine::Text>> levelInfoTexts;
  Utils::TweenData panelAnimationData{0.3f, engine::Ease::OutBack};
  engine::Ref<Controllers::EventController> inGameInputController;

  int32_t moneyMultiplier = 1;     // grows by 1 per watched rewarded advertisement, never reset
  int32_t currentLevelScore = 0;   // running money value of the level
  int32_t currentPlayerScore = 0;  // the total shown; stored on completion

  engine::Button* PlayButton() const { return _playButton.Get(); }
  void Play() { TapToPlay(); }
  void TapToPlay();                                  // starts the prepared level, or the garage
  void WinLevelScore(int32_t stars, int32_t money);  // the reward animation of one section
  // A reward earned outside a fridge level (the garage): the animation counts up from the stored
  // total, which keeps the reward at once, as no level completion follows to store it.
  void WinRewardOutsideLevel(int32_t stars, int32_t money);
  void AddScore(int32_t addAmount);
  void Continue();               // raises PrepareLevelID
  void PassLevel();              // hides the level's last items, then a record-less section finish
  void PassSection();            // interstitial, then PassNextSection
  void FailLevel();              // interstitial, then the level resets its items
  void ToggleMusic(bool value);  // ignores value: writes "Music" from the toggle and applies it
  int32_t GetPlayerScore() const { return currentLevelScore; }

  // The tween id shared by every tween of the reward animation (the earned label's node).
  engine::TweenId RewardTweenId() const;
  // The stored total; the first read of an absent key stores 1000.
  static int32_t PlayerTotalScore();
  static void SetPlayerTotalScore(int32_t value);

 protected:
  void Awake() override;
  void Start() override;

 private:
  void OnPrepareLevel(const Core::ActionData::BaseActionData* data);
  void OnTapToPlay(const Core::ActionData::BaseActionData* data);
  void OnLevelStarted(const Core::ActionData::BaseActionData* data);
  void OnLevelPrepared(const Core::ActionData::BaseActionData* data);
  void OnSectionCompleted(const Core::ActionData::BaseActionData* data);
  void OnLevelComplete(const Core::ActionData::BaseActionData* data);
  void OnLevelFailed(const Core::ActionData::BaseActionData* data);
  void UpdateScoreText(int32_t score);
  void DoPanelTransition(engine::Node& panel);
  void MultiplyMoneyByTwo();
  void UpdateMoneyMultiplier();

  // Launches the garage level found in the scene; false without one, so the tap plays the
  // prepared level instead.
  static bool LaunchGarageLevel();
  bool AB_Bonus() const;
  int32_t CurrentLevelNumber() const;
  void ShowOnly(engine::Node* shown);  // one panel on (or none), the other four off
  void PlaySound(const engine::AssetRef<engine::AudioClip>& clip, Core::AudioClipSettings settings);
  engine::Routine ChargeCost(engine::Text& totalText, engine::Text& costText, int32_t cost);
  engine::Routine CountTotalTo(int32_t target);
  engine::Routine ShowReward(engine::Text& earned);
  engine::TweenHandle RewardStep(engine::TweenHandle step);
  void EndRunningReward();
  void Subscribe();

  engine::RoutineHandle _reward;
  bool _endingReward = false;
};

}  // namespace Managers
