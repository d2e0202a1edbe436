/*
 * Runs the bonus choice as a small cycle driven by two game events, both of which lead to
 * ActivateMenu. That counts useBonusCount down and either opens the panel or switches the kept
 * choice on again. In an open panel, a click on a bonus shows an advertisement, and only a granted
 * reward puts the bonus into _selectedBonuses. Closing the panel enables that selection and
 * refills the counter; the next opening disables and clears it.
 */
#include "game/bonus/bonus_menu.h"

#include <algorithm>

#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/level/game_manager.h"
#include "game/level/level.h"
#include "game/level/level_manager.h"
#include "game/presentation/ui_manager.h"
#include "game/services/hx_manager.h"

namespace Halvex {

namespace {

void SetNodeActive(engine::Component* c, bool active) {
  if (c) c->GetNode().SetActive(active);
}

void SetImageColor(Bonus& bonus, const engine::Color& color) {
  if (auto* image = bonus.GetComponent<engine::Image>()) image->color = color;
}

void SetButtonInteractable(Bonus& bonus, bool interactable) {
  if (auto* button = bonus.GetComponent<engine::Button>()) button->interactable = interactable;
}

void SetPlayButtonShown(bool shown) {
  if (auto* ui = Managers::UIManager::Instance()) SetNodeActive(ui->PlayButton(), shown);
}

}  // namespace

bool BonusMenu::IsShown() const { return _panel && _panel->ActiveSelf(); }

void BonusMenu::Awake() {
  HXSingleton::Awake();
  // A duplicate must not go on to Enable, and Start leaves early for the same reason, so it adds
  // no listeners.
  if (IsDuplicate()) return;
  Enable(false);
  // The node already lives for the whole run: the game has one scene, which is never reloaded.
}

void BonusMenu::Start() {
  if (IsDuplicate()) return;
  auto* game = Managers::GameManager::Instance();
  // Without this branch nothing here calls ActivateMenu, so the panel stays as Awake left it:
  // hidden.
  if (game && game->AB_BonusV2()) {
    // Each click runs these before Init's own listener closes the menu.
    for (engine::Button* b : {_cancelButton.Get(), _playButton.Get()})
      if (b) b->onClick.Add([this] { LaunchGame(); }, this);
    Subscribe();
  }
  Init();
}

// Scoped to the menu, like its button listeners: nothing calls it once it is gone.
void BonusMenu::Subscribe() {
  auto* bus = Managers::ActionManager::Instance();
  if (!bus) return;
  using D = Core::ActionDelegateWithData;
  bus->AddAction(Core::ActionIDHolder::PassNextSection(),
                 D::Of(this, &BonusMenu::OnPassNextSection));
  bus->AddAction(Core::ActionIDHolder::PrepareLevelID(), D::Of(this, &BonusMenu::OnPrepareLevel));
}

void BonusMenu::Init() {
  for (engine::Button* b : {_cancelButton.Get(), _playButton.Get()})
    if (b) b->onClick.Add([this] { Enable(false); }, this);
  _bonuses.clear();
  if (engine::Node* container = _bonusContainer.Get())
    for (const auto& child : container->Children())
      if (Bonus* bonus = child->GetComponent<Bonus>()) _bonuses.emplace_back(bonus);
  for (const auto& ref : _bonuses) {
    Bonus* bonus = ref.Get();
    auto* button = bonus ? bonus->GetComponent<engine::Button>() : nullptr;
    if (!button) continue;
    // Captured by value, so each button's listener keeps its own bonus.
    engine::Ref<Bonus> chosen = ref;
    button->onClick.Add(
        [this, chosen] {
          if (Bonus* b = chosen.Get()) SelectBonus(*b);
        },
        this);
  }
}

void BonusMenu::OnPassNextSection() {
  _isOnNextSection = true;
  auto* levels = Managers::LevelManager::Instance();
  MonoObjects::Level* level = levels ? levels->CurrentLevel() : nullptr;
  // After the last section the menu stays closed and useBonusCount is not counted down.
  if (level && !level->HasReachEnd()) ActivateMenu();
}

void BonusMenu::OnPrepareLevel() {
  _isOnNextSection = false;
  ActivateMenu();
}

void BonusMenu::ActivateMenu() {
  --useBonusCount;
  // With no choice pending the count goes from 0 to -1, so it is put back to 0 and the menu opens.
  if (useBonusCount <= 0) {
    useBonusCount = 0;
    Enable(true);
    SetPlayButtonShown(false);  // the level is launched from the menu only
  } else {
    UseBonuses();
    SetPlayButtonShown(true);
  }
}

void BonusMenu::Enable(bool enable) {
  if (engine::Node* panel = _panel.Get()) panel->SetActive(enable);
  // Closing ends here: the buttons that were greyed out stay so until the next opening resets them
  // all.
  if (!enable) {
    EnableBonuses();
    return;
  }
  DisableBonuses();
  for (const auto& ref : _bonuses)
    if (Bonus* bonus = ref.Get()) {
      SetButtonInteractable(*bonus, true);
      SetImageColor(*bonus, engine::Color::White());
    }
}

void BonusMenu::DisableBonuses() {
  // With nothing selected the cancel button was never swapped for the play button, so there is
  // nothing to restore.
  if (_selectedBonuses.empty()) return;
  for (const auto& ref : _selectedBonuses)
    if (Bonus* bonus = ref.Get()) bonus->Disable();
  _selectedBonuses.clear();
  SetNodeActive(_cancelButton.Get(), true);
  SetNodeActive(_playButton.Get(), false);
}

void BonusMenu::EnableBonuses() {
  if (_selectedBonuses.empty()) return;
  for (const auto& ref : _selectedBonuses)
    if (Bonus* bonus = ref.Get()) {
      bonus->Enable();
      // Only the look is reset; the bonus stays in _selectedBonuses so that UseBonuses can enable
      // it again.
      SetBonusSelected(*bonus, false);
    }
  // The next activation lowers 2 to 1 and reuses the choice; the one after reaches 0 and opens the
  // menu. Closing without a choice leaves the count at 0, so the menu opens at the very next
  // activation.
  useBonusCount = 2;
}

void BonusMenu::UseBonuses() {
  for (const auto& ref : _selectedBonuses)
    if (Bonus* bonus = ref.Get()) bonus->Enable();
}

void BonusMenu::SelectBonus(Bonus& bonus) {
  HXManager* services = HXManager::instance;
  if (!services) return;
  // The answer arrives through a callback, so both references are tested again before use.
  engine::Ref<BonusMenu> self(this);
  engine::Ref<Bonus> chosen(&bonus);
  services->adsManager->ShowRewarded([self, chosen](bool rewarded) {
    if (!rewarded) return;  // nothing changes: the cancel button stays
    if (self && chosen) self->AddBonus(*chosen);
  });
}

void BonusMenu::AddBonus(Bonus& bonus) {
  const engine::Ref<Bonus> ref(&bonus);
  // A bonus is listed once, so closing the menu enables it once.
  if (std::find(_selectedBonuses.begin(), _selectedBonuses.end(), ref) == _selectedBonuses.end())
    _selectedBonuses.push_back(ref);
  SetBonusSelected(bonus, true);
  SetNodeActive(_cancelButton.Get(), false);
  SetNodeActive(_playButton.Get(), true);
  // One reward settles the choice: the other buttons are locked until the menu opens again.
  for (const auto& other : _bonuses)
    if (Bonus* b = other.Get(); b && b != &bonus) {
      SetButtonInteractable(*b, false);
      SetImageColor(*b, _disabledColor);
    }
}

void BonusMenu::SetBonusSelected(Bonus& bonus, bool selected) {
  SetImageColor(bonus, selected ? _selectedColor : engine::Color::White());
  SetButtonInteractable(bonus, !selected);
}

void BonusMenu::LaunchGame() {
  if (_isOnNextSection) return;  // the level is already running
  HXManager* services = HXManager::instance;
  if (!services) return;
  // Play waits for the advertisement's callback instead of starting at the click.
  services->adsManager->ShowInterstitial(
      [] {
        if (auto* ui = Managers::UIManager::Instance()) ui->Play();
      },
      -1.f, false);
}

}  // namespace Halvex
