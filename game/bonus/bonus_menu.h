#pragma once
// BonusMenu: the panel that offers a choice of bonuses before a level and between sections. A
// bonus is unlocked by a rewarded advertisement; when the menu closes, the chosen bonus is
// switched on, and it stays chosen for one further activation before the menu is offered again.
// The menu listens to the game only while GameManager::AB_BonusV2() answers true; otherwise it
// is hidden from creation on and never opens.
//
// Authored fields (content type "BonusMenu"):
//   _panel            "#node"     the menu panel, active while the menu is shown
//   _cancelButton     "#id"       Button: closes the menu without a choice
//   _playButton       "#id"       Button: closes the menu after a choice
//   _bonusContainer   "#node"     its children are the bonus buttons (Bonus, Button and Image)
//   _selectedColor    [r,g,b,a]   tint of the chosen button (green)
//   _disabledColor    [r,g,b,a]   tint of the buttons that can no longer be chosen (grey)
#include <cstdint>
#include <vector>

#include "engine/core/color.h"
#include "engine/ui/ui.h"
#include "game/bonus/bonus.h"
#include "game/core/hx_singleton.h"

namespace Halvex {

class BonusMenu final : public HXSingleton<BonusMenu> {
 public:
  // Activations left that re-use the current choice before the menu shows again. Never stored.
  static inline int32_t useBonusCount = 0;

  engine::Ref<engine::Node> _panel;
  engine::Ref<engine::Button> _cancelButton;
  engine::Ref<engine::Button> _playButton;
  engine::Ref<engine::Node> _bonusContainer;
  engine::Color _selectedColor{0.f, 1.f, 0.f, 1.f};
  engine::Color _disabledColor{0.5f, 0.5f, 0.5f, 1.f};

  const std::vector<engine::Ref<Bonus>>& Bonuses() const { return _bonuses; }
  const std::vector<engine::Ref<Bonus>>& SelectedBonuses() const { return _selectedBonuses; }
  bool IsOnNextSection() const { return _isOnNextSection; }
  bool IsShown() const;  // the panel is active

 protected:
  void Awake() override;
  void Start() override;

 private:
  void OnPassNextSection();
  void OnPrepareLevel();
  void LaunchGame();
  void ActivateMenu();
  void Init();
  void Enable(bool enable);
  void EnableBonuses();
  void DisableBonuses();
  void UseBonuses();
  void SelectBonus(Bonus& bonus);
  void AddBonus(Bonus& bonus);
  void SetBonusSelected(Bonus& bonus, bool selected);
  void Subscribe();

  std::vector<engine::Ref<Bonus>> _bonuses;          // in child order of _bonusContainer
  std::vector<engine::Ref<Bonus>> _selectedBonuses;  // chosen in the current or last opening
  bool _isOnNextSection = false;
};

}  // namespace Halvex
