/*
 * Passes each bonus's switch-on to the static hook of its bonus component.
 */
#include "game/bonus/bonus.h"

#include "game/bonus/bonus_big_container.h"
#include "game/bonus/bonus_fast.h"

namespace Halvex {

void FastBonus::Enable() { BonusFast::UseBonus(); }

void BigBoxBonus::Enable() { BonusBigContainer::UseBonus(); }

}  // namespace Halvex
