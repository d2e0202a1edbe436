#pragma once
// BonusBigContainer: the big-container bonus, on a node beneath a level. While it is on, the
// section being set up is played with one big container in place of its own containers, and
// every section finished while it is on scores three stars.
//
// Switched on by its static use hook (the bonus menu's BigBoxBonus): at once when the section's
// containers are already set up, else when they are. Off at the level's OnWin.
//
// Authored fields (content type "BonusBigContainer"):
//   _bigContainer   "#node"   the big container to copy into a section (kept inactive); its
//                             local pose is the copy's pose under the section's container parent
#include "game/bonus/level_bonus.h"

namespace Halvex {

class BonusBigContainer final : public LevelBonus<BonusBigContainer> {
 public:
  engine::Ref<engine::Node> _bigContainer;

  void SetBonus();    // on; replaces the current section's containers when they are set up
  void UnsetBonus();  // off, and the level's WinAllStars with it
  void SetBox();      // the level's OnSetupContainersDone
  // The section's containers, the items on them and its placed items go; a copy of the big
  // container takes their place and the section scores three stars.
  void ReplaceBox();
  bool IsOn() const { return _useBonus; }

 protected:
  void Awake() override;

 private:
  bool _useBonus = false;
};

}  // namespace Halvex
