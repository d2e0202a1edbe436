#pragma once
// Bonus: one button of the bonus menu. The menu knows nothing of what a bonus does; `Enable`
// raises the static use hook of its kind, which the bonus components of the current level hear.
#include "engine/core/core.h"

namespace Halvex {

class Bonus : public engine::Component {
 public:
  virtual void Enable() = 0;   // switch this bonus on for the level being played
  virtual void Disable() = 0;  // switch it off
};

class FastBonus final : public Bonus {
 public:
  void Enable() override;  // BonusFast::UseBonus()
  void Disable() override {}
};

class BigBoxBonus final : public Bonus {
 public:
  void Enable() override;  // BonusBigContainer::UseBonus()
  void Disable() override {}
};

}  // namespace Halvex
