/*
 * Turns game events into panel switches and money animations, and turns button presses back into
 * game events. Two running values carry the money: currentLevelScore takes a charge or reward
 * first, and currentPlayerScore follows when a reward reaches the total on screen. The stored
 * total is read when a level is prepared and written at level completion, except for rewards
 * outside a level, which are stored at once. Animations are routines that wait on tweens, so they
 * hold weak references and test them again after waiting. A new reward first runs the previous one
 * to its end, because both use the same label and the same running values.
 */
#include "game/presentation/ui_manager.h"

#include <fmt/format.h>

#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_await.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/helper.h"
#include "game/core/object_pool_manager.h"
#include "game/core/player_prefs.h"
#include "game/input/player_input_controller.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/presentation/garage_link.h"
#include "game/presentation/player_camera_controller.h"
#include "game/services/hx_manager.h"
#include "game/services/interstitial.h"

// Sections: creation and buttons; stored total; bus handlers; cost animation; reward animation;
// panels.
namespace Managers {

using Core::ActionIDHolder;
using Core::ActionData::BaseActionData;
using Core::ActionData::LevelData;
using Core::ActionData::SectionObjectiveFinishData;

namespace {

// Shares the audio source controller's key, so the toggle and that class name the same preference.
constexpr const char* MUSIC_KEY = Core::AudioSourceController::MUSIC_KEY;

void SetNodeActive(engine::Node* node, bool active) {
  if (node) node->SetActive(active);
}
// Goes from a component reference to its node, giving null for an empty one, which SetNodeActive
// accepts.
template <typename T>
engine::Node* NodeOf(const engine::Ref<T>& ref) {
  T* c = ref.Get();
  return c ? &c->GetNode() : nullptr;
}

// A colour tween of a text label that stops quietly if the label goes away.
engine::TweenHandle TextColorTween(engine::Text& text, const engine::Color& target,
                                   float duration) {
  // The lambdas run long after this call returns, so they hold a reference that can be tested
  // instead of the Text& itself.
  engine::Ref<engine::Text> ref(&text);
  return engine::Tween::ToColor(
             [ref] { return ref.Get() ? ref.Get()->color : engine::Color::White(); },
             [ref](const engine::Color& c) {
               if (auto* t = ref.Get()) t->color = c;
             },
             target, duration)
      .SetLink(text);
}

}  // namespace

// ---- creation and buttons ----

void UIManager::Awake() {
  Subscribe();

  // An absent key is written as 0, which the next step shows as a toggle that is on.
  if (!Core::PlayerPrefs::HasKey(MUSIC_KEY)) Core::PlayerPrefs::SetInt(MUSIC_KEY, 0);
  if (auto* toggle = musicToggle.Get()) {
    // Set without notifying, so showing the saved state does not run ToggleMusic and write the
    // preference again.
    toggle->SetIsOnWithoutNotify(Core::PlayerPrefs::GetInt(MUSIC_KEY, 0) == 0);
    toggle->onValueChanged.Add([this](bool value) { ToggleMusic(value); }, this);
  }

  if (auto* play = _playButton.Get())
    play->onClick.Add(
        [this] {
          // The interstitial's callback may come after this manager is gone, so it carries a
          // testable reference instead of the raw this pointer.
          engine::Ref<UIManager> self(this);
          Halvex::ShowInterstitial([self] {
            if (auto* ui = self.Get()) ui->TapToPlay();
          });
        },
        this);
  if (auto* next = _nextButton.Get()) next->onClick.Add([this] { PassSection(); }, this);
  if (auto* settings = _settingsButton.Get())
    settings->onClick.Add(
        [] {
          if (auto* services = Halvex::HXManager::instance) services->settingManager->Show();
        },
        this);
}

// Decides once whether the multiplier is offered. When it is not, the button is hidden and gets no
// listener, so the multiplier stays at 1.
void UIManager::Start() {
  engine::Node* multiplier = NodeOf(_moneyMultiplierButton);
  if (!AB_Bonus()) {
    SetNodeActive(multiplier, false);
    return;
  }
  if (!multiplier) return;
  multiplier->SetActive(true);
  _moneyMultiplierButton.Get()->onClick.Add([this] { MultiplyMoneyByTwo(); }, this);
  // Endless pulse between the authored scale and 1.1; the link to the node is what ends it, as the
  // loop count never does.
  engine::Tween::Scale(*multiplier, 1.1f, 1.f)
      .SetEase(engine::Ease::InOutSine)
      .SetLoops(-1, engine::LoopType::Yoyo)
      .SetLink(*multiplier);
  UpdateMoneyMultiplier();
}

// The bus and the buttons may outlive this manager: every subscription is scoped to it, so none
// is called once it is gone.
void UIManager::Subscribe() {
  ActionManager* bus = ActionManager::Instance();
  // Without a bus the button listeners set up in Awake still get added; only the reactions to game
  // events are missing.
  if (!bus) {
    engine::LogWarning(
        "UIManager: no ActionManager in the scene; the panels will not follow the game");
    return;
  }
  using D = Core::ActionDelegateWithData;
  // Two ids appear twice on purpose: both a level start and a passed section have to refresh the
  // level number and also show the game panel with the next progress stage.
  const std::pair<int, D> table[] = {
      {ActionIDHolder::PrepareLevelID(), D::Of(this, &UIManager::OnPrepareLevel)},
      {ActionIDHolder::PassNextSection(), D::Of(this, &UIManager::OnLevelPrepared)},
      {ActionIDHolder::OnTapToPlay(), D::Of(this, &UIManager::OnTapToPlay)},
      {ActionIDHolder::OnLevelCompleted(), D::Of(this, &UIManager::OnLevelComplete)},
      {ActionIDHolder::OnLevelFailedID(), D::Of(this, &UIManager::OnLevelFailed)},
      {ActionIDHolder::OnSectionObjectiveFinish(), D::Of(this, &UIManager::OnSectionCompleted)},
      {ActionIDHolder::PassNextSection(), D::Of(this, &UIManager::OnLevelStarted)},
      {ActionIDHolder::OnLevelStartedID(), D::Of(this, &UIManager::OnLevelStarted)},
      {ActionIDHolder::OnLevelStartedID(), D::Of(this, &UIManager::OnLevelPrepared)},
  };
  for (const auto& [id, listener] : table) bus->AddAction(id, listener);
}

void UIManager::TapToPlay() {
  LevelManager* levels = LevelManager::Instance();
  // Has to precede the index and level data reads below, so that both describe the prepared level.
  if (levels) levels->FinishPreparing();  // the tap is on the prepared level, even the garage's
  if (GameManager* game = GameManager::Instance()) {
    const int32_t index = levels ? levels->CurrentLevelIndex() : 0;
    // A true result means the garage took the tap: OnTapToPlay is not raised, so no cost is
    // charged for the waiting level.
    if (game->GarageTakesTap(index, LaunchGarageLevel)) return;  // the prepared level waits
  }
  if (auto* bus = ActionManager::Instance()) {
    // The record lives on this call's stack, so a listener must read what it needs before it
    // returns. OnTapToPlay keeps only the computed cost.
    LevelData data = levels ? levels->GetCurrentLevelData() : LevelData(0);
    bus->TriggerAction(ActionIDHolder::OnTapToPlay(), &data);
  }
}

bool UIManager::LaunchGarageLevel() {
  GarageLevelLink* garage = GarageLevelLink::Find();
  if (!garage) return false;
  garage->LaunchLevel();
  return true;
}

// WinLevelScore adds the money before its animation starts, so the value stored on the last line
// is already complete. With 1000 stored and a reward of 200, 1200 is saved while the label is
// still to fly. The advertisement multiplier is not applied here.
void UIManager::WinRewardOutsideLevel(int32_t stars, int32_t money) {
  currentLevelScore = PlayerTotalScore();
  WinLevelScore(stars, money);
  SetPlayerTotalScore(currentLevelScore);
}

// Adding 0 just redraws the label, which OnPrepareLevel relies on. The sum is formed in 64 bits so
// that it cannot overflow before Saturate narrows it.
void UIManager::AddScore(int32_t addAmount) {
  currentLevelScore = Utils::Helper::Saturate(int64_t{currentLevelScore} + addAmount);
  if (auto* t = earnedScore.Get()) t->text = fmt::format("Earned: ${}", currentLevelScore);
}

void UIManager::Continue() {
  if (auto* bus = ActionManager::Instance()) bus->TriggerAction(ActionIDHolder::PrepareLevelID());
}

// The event is raised without a record, so OnSectionCompleted shows its panel but pays no reward.
void UIManager::PassLevel() {
  if (auto* levels = LevelManager::Instance()) levels->HideLastItems();
  if (auto* bus = ActionManager::Instance())
    bus->TriggerAction(ActionIDHolder::OnSectionObjectiveFinish());
}

// The event waits for the interstitial's callback. The bus is looked up inside it, so nothing
// captured here can go stale.
void UIManager::PassSection() {
  Halvex::ShowInterstitial([] {
    if (auto* bus = ActionManager::Instance())
      bus->TriggerAction(ActionIDHolder::PassNextSection());
  });
}

void UIManager::FailLevel() {
  Halvex::ShowInterstitial([] {
    if (auto* levels = LevelManager::Instance()) levels->ResetItems();
  });
}

void UIManager::ToggleMusic(bool) {
  auto* toggle = musicToggle.Get();
  // The state is read from the toggle itself; with no toggle assigned the key becomes 1. The key
  // is written before the level manager is told of the change.
  Core::PlayerPrefs::SetInt(MUSIC_KEY, toggle && toggle->IsOn() ? 0 : 1);
  if (auto* levels = LevelManager::Instance()) levels->ToggleMusic();
}

// Despite the name this adds 1 to the factor: the first watched advertisement makes it 2, the
// second 3. An advertisement that was not earned changes nothing.
void UIManager::MultiplyMoneyByTwo() {
  auto* services = Halvex::HXManager::instance;
  if (!services) return;
  engine::Ref<UIManager> self(this);
  services->adsManager->ShowRewarded([self](bool earned) {
    UIManager* ui = self.Get();
    if (!ui || !earned) return;
    ++ui->moneyMultiplier;
    ui->UpdateMoneyMultiplier();
  });
}

void UIManager::UpdateMoneyMultiplier() {
  // The caption offers the factor the next advertisement would give, not the current one: at
  // multiplier 1 it reads X2.
  if (auto* t = _moneyText.Get()) t->text = fmt::format("X{}", moneyMultiplier + 1);
}

bool UIManager::AB_Bonus() const {
  GameManager* game = GameManager::Instance();
  return game ? game->AB_Bonus() : true;  // the switch's fixed answer
}

int32_t UIManager::CurrentLevelNumber() const {
  LevelManager* levels = LevelManager::Instance();
  return levels ? levels->CurrentLevelNumber() : 1;
}

// ---- stored total ----

int32_t UIManager::PlayerTotalScore() {
  if (!Core::PlayerPrefs::HasKey(SCORE_KEY)) Core::PlayerPrefs::SetInt(SCORE_KEY, DEFAULT_SCORE);
  return Core::PlayerPrefs::GetInt(SCORE_KEY, DEFAULT_SCORE);
}

void UIManager::SetPlayerTotalScore(int32_t value) { Core::PlayerPrefs::SetInt(SCORE_KEY, value); }

void UIManager::UpdateScoreText(int32_t score) {
  if (auto* t = totalScore.Get()) t->text = fmt::format("{}", score);
}

// ---- bus handlers ----

void UIManager::OnPrepareLevel(const BaseActionData*) {
  // Reloading from storage drops any charge or reward of an earlier attempt that was not saved by
  // a level completion.
  currentPlayerScore = PlayerTotalScore();
  currentLevelScore = 0;
  AddScore(0);
  ShowOnly(TapToPlayPanel.Get());
  UpdateScoreText(currentPlayerScore);
  // The start screen shows the stored number too, not the authored one until the level starts.
  OnLevelPrepared(nullptr);
}

void UIManager::OnLevelStarted(const BaseActionData*) {
  ShowOnly(GamePanel.Get());
  // Each call moves the display on by one stage, so an extra start event would also use up a
  // stage.
  if (auto* progress = _progressStageObject.Get()) progress->NextStage();
}

void UIManager::OnLevelPrepared(const BaseActionData*) {
  std::string label = fmt::format("      {}", CurrentLevelNumber());
  for (const auto& ref : levelInfoTexts)
    if (auto* t = ref.Get()) t->text = label;
}

void UIManager::OnSectionCompleted(const BaseActionData* data) {
  ShowOnly(SectionCompletePanel.Get());
  const auto* record = dynamic_cast<const SectionObjectiveFinishData*>(data);
  if (!record) return;  // the pass-level shortcut: the panel and nothing else
  int32_t money = record->money;
  // The product is formed in 64 bits before narrowing. A section worth 300 pays 300 at multiplier
  // 1 and 600 after one advertisement.
  if (AB_Bonus()) money = Utils::Helper::Saturate(int64_t{money} * moneyMultiplier);
  WinLevelScore(record->star, money);
}

void UIManager::OnLevelComplete(const BaseActionData*) {
  ShowOnly(LevelCompletePanel.Get());
  // Stores currentPlayerScore, which receives a section's reward only when its animation reaches
  // the total.
  SetPlayerTotalScore(currentPlayerScore);
  if (auto* panel = LevelCompletePanel.Get()) DoPanelTransition(*panel);
}

void UIManager::OnLevelFailed(const BaseActionData*) {
  ShowOnly(LevelFailedPanel.Get());
  if (auto* panel = LevelFailedPanel.Get()) DoPanelTransition(*panel);
}

// ---- cost animation ----

void UIManager::OnTapToPlay(const BaseActionData* data) {
  // Hides all five panels; the game panel returns with the level start event.
  ShowOnly(nullptr);
  if (auto* panel = inGameInputController.Get())
    if (auto* input = Controllers::PlayerInputController::Instance()) input->SetInputPanel(*panel);

  // A missing record, or one of another type, gives a null level and so a cost of 0. With 12 items
  // the cost is 60.
  const auto* level = dynamic_cast<const LevelData*>(data);
  const int32_t cost =
      Utils::Helper::Saturate(int64_t{level ? level->TotalItemCount : 0} * COST_PER_ITEM);
  engine::Text* total = totalScore.Get();
  engine::Text* expanse = expanseScore.Get();
  if (!total || !expanse) {
    // Nothing to animate: the money still moves as the animation would move it.
    currentPlayerScore = PlayerTotalScore();
    currentLevelScore = Utils::Helper::Saturate(int64_t{currentPlayerScore} - cost);
    UpdateScoreText(currentLevelScore);
    return;
  }
  StartRoutine(ChargeCost(*total, *expanse, cost));
}

// The cost label grows out of the total, which takes the cost's colour and counts down; the
// label flies to the centre, lands with the spend sound and a punch, and shrinks away while the
// total turns white again.
engine::Routine UIManager::ChargeCost(engine::Text& totalText, engine::Text& costText,
                                      int32_t cost) {
  // The node reference below belongs to the cost label, so label is tested after each wait before
  // node is used again.
  const engine::Ref<engine::Text> total(&totalText), label(&costText);
  engine::Node& node = costText.GetNode();
  // Scale and position are set before activation, so the label never shows at the place where its
  // last flight ended.
  node.SetLocalScale(glm::vec3(0.f));
  node.SetPosition(totalText.GetNode().Position());
  node.SetActive(true);
  costText.text = fmt::format("-{}", cost);
  engine::Tween::Scale(node, 1.f, 0.7f).SetLink(node);
  currentPlayerScore = PlayerTotalScore();
  // Runs beside this routine: the count takes 2 s, while the label fades the total's colour for
  // 0.5 s, flies for 1 s and punches for 0.3 s. It starts from currentPlayerScore, which therefore
  // has to be loaded first. With 1000 stored and a cost of 60 it counts to 940.
  StartRoutine(CountTotalTo(Utils::Helper::Saturate(int64_t{currentPlayerScore} - cost)));
  co_await TextColorTween(totalText, costText.color, 0.5f);

  if (!label.Get()) co_return;
  const engine::Node* pivot = scoreCenterPivot.Get();
  // Without a pivot the label moves to where it already is, which keeps the 1 s pause before the
  // sound.
  co_await engine::Tween::Move(node, pivot ? pivot->Position() : node.Position(), 1.f)
      .SetLink(node);
  if (!label.Get()) co_return;
  PlaySound(spendSound, spendSettings);
  co_await engine::Tween::PunchScale(node, glm::vec3(0.25f), 0.3f, 10, 1.f).SetLink(node);

  if (!label.Get()) co_return;
  if (engine::Text* t = total.Get()) TextColorTween(*t, engine::Color::White(), 0.5f);
  co_await engine::Tween::Scale(node, 0.f, 1.f).SetLink(node);
  if (label.Get()) node.SetActive(false);
}

// The shown total counts down to `target`; the level's money is `target` once it is there.
engine::Routine UIManager::CountTotalTo(int32_t target) {
  co_await engine::Tween::Int(currentPlayerScore, target, 2.f,
                              [self = engine::Ref<UIManager>(this)](int value) {
                                if (auto* ui = self.Get()) ui->UpdateScoreText(value);
                              })
      .SetLink(*this);
  // Reached only after the 2 s count, so until then currentLevelScore still holds its earlier
  // value.
  currentLevelScore = target;
}

// ---- reward animation ----

engine::TweenId UIManager::RewardTweenId() const {
  // Without an earned label the manager's own node serves as the id, so EndRunningReward still has
  // something valid to look for.
  engine::Text* label = earnedScore.Get();
  return label ? engine::TweenId(label->GetNode()) : engine::TweenId(GetNode());
}

void UIManager::WinLevelScore(int32_t stars, int32_t money) {
  if (auto* pop = popUpStarCanvas.Get()) pop->ActivateStars(stars);
  // Must come before the money is added: the old routine copies currentLevelScore into
  // currentPlayerScore as it finishes, and would otherwise credit the new reward early. It would
  // also hide the label after it had been set up again.
  EndRunningReward();

  engine::Text* earned = earnedScore.Get();
  currentLevelScore = Utils::Helper::Saturate(int64_t{currentLevelScore} + money);
  if (!earned) {
    // With no label to fly, the reward reaches the shown total at once.
    currentPlayerScore = currentLevelScore;
    UpdateScoreText(currentPlayerScore);
  } else {
    engine::Node& node = earned->GetNode();
    node.SetActive(true);
    earned->text = fmt::format("{}", money);
    if (engine::Node* pivot = scoreCenterPivot.Get()) node.SetPosition(pivot->Position());
    node.SetLocalScale(glm::vec3(0.f));
    _reward = StartRoutine(ShowReward(*earned));
  }

  if (auto* camera = Controllers::PlayerCameraController::Instance())
    if (auto* pop = popUpStarCanvas.Get()) camera->PopUpStar(pop->GetNode(), offsetForPopUp);
}

// Every step carries the reward's id; while a reward is being ended each step completes as it
// is made, so completing the step being awaited runs the routine through to its end at once.
engine::TweenHandle UIManager::RewardStep(engine::TweenHandle step) {
  step.SetId(RewardTweenId());
  if (_endingReward) step.Complete();
  return step;
}

void UIManager::EndRunningReward() {
  // The earlier animation reaches its very end, so it cannot go on moving or hiding the label
  // after the new one has begun.
  _endingReward = true;
  // The flag has to be up already, since the waiting routine resumes from this completion and
  // makes its remaining steps. It is lowered afterwards so that the next reward plays at normal
  // speed.
  engine::TweenManager::Current().Kill(RewardTweenId(), true);
  _endingReward = false;
  _reward = {};
}

// A second after the section's end the reward pops up at the centre with the earn sound; it
// flies to the total, shrinking, and lands with the spend sound; a moment later the total takes
// it, flashing the label's colour while its coin punches.
engine::Routine UIManager::ShowReward(engine::Text& earned) {
  const engine::Ref<engine::Text> label(&earned);
  engine::Node& node = earned.GetNode();
  co_await RewardStep(engine::Tween::DelayedCall(1.f, nullptr));
  PlaySound(earnSound, earnSettings);
  co_await RewardStep(
      engine::Tween::Scale(node, 1.f, 1.f).SetEase(engine::Ease::OutElastic).SetLink(node));

  if (!label.Get()) co_return;
  // Not awaited, so the label shrinks while it flies.
  RewardStep(engine::Tween::Scale(node, 0.5f, 0.8f).SetLink(node));
  const engine::Ref<engine::Text> total(totalScore.Get());
  // Without a total label the routine returns before the usual crediting step below, so the money
  // is credited here.
  if (!total.Get()) currentPlayerScore = currentLevelScore;
  const glm::vec3 to = total.Get() ? total.Get()->GetNode().Position() : node.Position();
  co_await RewardStep(
      engine::Tween::Move(node, to, 0.7f).SetEase(engine::Ease::Linear).SetLink(node));
  PlaySound(spendSound, spendSettings);
  if (!label.Get()) co_return;
  node.SetActive(false);

  if (!total.Get()) co_return;
  co_await RewardStep(engine::Tween::DelayedCall(0.3f, nullptr));
  engine::Text* totalText = total.Get();
  if (!totalText || !label.Get()) co_return;
  // About 3 s after the reward began (1 s wait, 1 s pop, 0.7 s flight, 0.3 s pause) the shown
  // total catches up with the level's money.
  currentPlayerScore = currentLevelScore;
  UpdateScoreText(currentPlayerScore);
  if (auto* icon = totalScoreIcon.Get()) {
    engine::Node& iconNode = icon->GetNode();
    RewardStep(
        engine::Tween::PunchScale(iconNode, glm::vec3(0.5f), 0.9f, 10, 1.f).SetLink(iconNode));
  }
  co_await RewardStep(
      TextColorTween(*totalText, earned.color, 0.6f).SetLoops(1, engine::LoopType::Yoyo));
  // The colour tween's target is the label's colour, so white is put back explicitly.
  if (auto* t = total.Get()) t->color = engine::Color::White();
  if (auto* icon = totalScoreIcon.Get()) icon->GetNode().SetLocalScale(glm::vec3(1.f));
}

void UIManager::PlaySound(const engine::AssetRef<engine::AudioClip>& clip,
                          Core::AudioClipSettings settings) {
  // An empty clip, a missing pool or a pool that yields no player all mean silence, and the
  // animation carries on.
  if (!clip) return;
  auto* pool = ObjectPoolManager::Instance();
  if (!pool) return;
  if (auto* player = pool->GetFromPool<Core::AudioSourceController>())
    player->PlayOnce(clip.Shared(), settings);
}

// ---- panels ----

void UIManager::ShowOnly(engine::Node* shown) {
  // The panel to show is skipped in the loop, so one that is already active is not switched off
  // and on again.
  engine::Node* panels[] = {TapToPlayPanel.Get(), GamePanel.Get(), SectionCompletePanel.Get(),
                            LevelCompletePanel.Get(), LevelFailedPanel.Get()};
  for (engine::Node* panel : panels)
    if (panel && panel != shown) panel->SetActive(false);
  SetNodeActive(shown, true);
}

void UIManager::DoPanelTransition(engine::Node& panel) {
  // Killing comes first because the old tween's OnKill sets its panel to full scale; if the same
  // panel is reopened, doing this later would undo the zero scale set below.
  engine::TweenManager::Current().Kill(engine::TweenId(PANEL_TWEEN), false);
  panel.SetActive(true);
  panel.SetLocalScale(glm::vec3(0.f));
  engine::Ref<engine::Node> ref(&panel);
  engine::Tween::Scale(panel, 1.f, panelAnimationData.duration)
      .SetEase(panelAnimationData.ease)
      .SetId(PANEL_TWEEN)
      .OnKill([ref] {
        // However the transition ends, the panel never stays half-grown.
        if (auto* p = ref.Get()) p->SetLocalScale(glm::vec3(1.f));
      });
}

}  // namespace Managers
