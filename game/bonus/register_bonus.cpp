/*
 * Ties the type names used in content to their component classes, and the authored field names to
 * the members they fill.
 */
#include "game/bonus/register_bonus.h"

#include "engine/content/registry.h"
#include "game/bonus/bonus.h"
#include "game/bonus/bonus_big_container.h"
#include "game/bonus/bonus_fast.h"
#include "game/bonus/bonus_menu.h"

void RegisterBonusTypes(engine::TypeRegistry& r) {
  using namespace Halvex;
  // These strings are the names content refers to, so renaming a member leaves content valid as
  // long as its string stays the same.
  r.AddComponent<BonusMenu>("BonusMenu")
      .Field("_panel", &BonusMenu::_panel)
      .Field("_cancelButton", &BonusMenu::_cancelButton)
      .Field("_playButton", &BonusMenu::_playButton)
      .Field("_bonusContainer", &BonusMenu::_bonusContainer)
      .Field("_selectedColor", &BonusMenu::_selectedColor)
      .Field("_disabledColor", &BonusMenu::_disabledColor);
  r.AddComponent<FastBonus>("FastBonus");
  r.AddComponent<BigBoxBonus>("BigBoxBonus");
  r.AddComponent<BonusFast>("BonusFast");
  r.AddComponent<BonusBigContainer>("BonusBigContainer")
      .Field("_bigContainer", &BonusBigContainer::_bigContainer);
}
