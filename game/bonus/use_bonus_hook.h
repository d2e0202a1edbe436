#pragma once
// UseBonusHook: the static use hook of one bonus kind. `UseBonus` raises `OnUseBonus` to every
// live subscriber. A component subscribes with itself as owner and leaves in its OnDestroy, so a
// destroyed component is never called through the hook.
#include "engine/core/event.h"

namespace Halvex {

template <typename Kind>
struct UseBonusHook {
  static inline engine::Event<> OnUseBonus;
  static void UseBonus() { OnUseBonus.Invoke(); }  // nothing happens without a subscriber
};

}  // namespace Halvex
