#pragma once
// UseBonusHook: the static use hook of one bonus kind. `UseBonus` raises `OnUseBonus` to every
// live subscriber. A component subscribes with itself as owner, so once it is destroyed the hook
// never calls it again.
#include "engine/core/event.h"

namespace Halvex {

template <typename Kind>
struct UseBonusHook {
  static inline engine::Event<> OnUseBonus;
  static void UseBonus() { OnUseBonus.Invoke(); }  // nothing happens without a subscriber
};

}  // namespace Halvex
