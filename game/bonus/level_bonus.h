#pragma once
// LevelBonus<Kind>: what the bonuses on a node beneath a level share: the Level and its
// FridgeController found among the ancestors and the static use hook of their kind, which calls
// Kind::SetBonus. Their subscriptions (the hook, the level's events) name the bonus as owner, so
// they end with it.
#include "engine/log/log.h"
#include "game/bonus/use_bonus_hook.h"
#include "game/core/hx_behaviour.h"
#include "game/level/level.h"

namespace Halvex {

template <typename Kind>
class LevelBonus : public HXBehaviour, public UseBonusHook<Kind> {
 protected:
  // From Awake: false (and an error line) when there is no level above.
  bool JoinLevel() {
    _level = engine::Ref<MonoObjects::Level>(
        GetNode().template GetComponentInParent<MonoObjects::Level>(true));
    if (!_level) {
      engine::LogError("{}: a bonus must be beneath a Level", GetNode().Name());
      return false;
    }
    _fridge = _level->_fridgeController;
    UseBonusHook<Kind>::OnUseBonus.Add([this] { static_cast<Kind*>(this)->SetBonus(); }, this);
    return true;
  }

  engine::Ref<MonoObjects::Level> _level;
  engine::Ref<Controllers::FridgeController> _fridge;
};

}  // namespace Halvex
