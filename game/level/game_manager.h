#pragma once
// GameManager: the game root. It starts the first level, keeps the counter that interleaves the
// garage level with the regular ones (stored under "NEW_LEVEL_INDEX"), and answers the game's
// A/B switches. No authored fields.
#include <cstdint>
#include <functional>

#include "game/core/mono_singleton.h"

namespace Managers {

class GameManager : public Core::MonoSingleton<GameManager> {
 public:
  static constexpr const char* NEW_LEVEL_INDEX = "NEW_LEVEL_INDEX";
  static constexpr const char* NEW_LEVEL_SAMPLE = "new_level";

  int32_t NewLevelIndex() const;  // 0 when absent
  void SetNewLevelIndex(int32_t value);

  bool AB_Sensitivity() const { return false; }
  bool AB_LevelOrder() const { return false; }
  bool AB_Camera() const { return false; }
  bool AB_Bonus() const { return true; }
  // False unless the run was started with --bonus-menu (SetBonusMenuOption).
  bool AB_BonusV2() const { return _bonusMenuOption; }
  static void SetBonusMenuOption(bool on) { _bonusMenuOption = on; }
  bool AB_NewLevel() const;  // the player is in the "new_level" sample (asked anew each time)

  // The garage interleave rule of a tap to play. For players of the sample: when the level index
  // is at least 1 and the counter is 1, 4, 7, ... the tap goes to the garage (`launchGarage`,
  // which answers whether a garage level was there to launch); the counter advances either way.
  // True when the garage took the tap, so the caller raises no tap-to-play. Without a garage
  // level the tap goes on to the prepared level, so play is never stuck.
  bool GarageTakesTap(int32_t currentLevelIndex, const std::function<bool()>& launchGarage);

 protected:
  void Awake() override;  // stores 0 under NEW_LEVEL_INDEX when absent
  void Start() override;  // raises PrepareLevelID when a player controller exists

 private:
  static inline bool _bonusMenuOption = false;  // for the whole run; never stored
};

}  // namespace Managers
