/*
 * Keeps the stored tap counter that decides when a tap to play goes to a garage level, and asks
 * for the first level at start. Awake stores the counter if it is absent, and GarageTakesTap reads
 * and advances it through PlayerPrefs.
 */
#include "game/level/game_manager.h"

#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/helper.h"
#include "game/core/player_prefs.h"
#include "game/level/level_links.h"
#include "game/services/hx_manager.h"

namespace Managers {

int32_t GameManager::NewLevelIndex() const { return Core::PlayerPrefs::GetInt(NEW_LEVEL_INDEX, 0); }

void GameManager::SetNewLevelIndex(int32_t value) {
  Core::PlayerPrefs::SetInt(NEW_LEVEL_INDEX, value);
}

bool GameManager::AB_NewLevel() const {
  Halvex::HXManager* services = Halvex::HXManager::instance;
  return services && services->abTestingManager->IsPlayerSample(NEW_LEVEL_SAMPLE);
}

bool GameManager::GarageTakesTap(int32_t currentLevelIndex,
                                 const std::function<bool()>& launchGarage) {
  if (!AB_NewLevel()) return false;
  bool launched = false;
  const int32_t counter = NewLevelIndex();
  // The counter starts at 0, so the first tap is regular and the second (1 % 3 == 1) may go to the
  // garage, if the level index is at least 1.
  if (currentLevelIndex >= 1 && counter % 3 == 1) launched = launchGarage && launchGarage();
  SetNewLevelIndex(Utils::Helper::Saturate(int64_t{counter} + 1));
  return launched;
}

void GameManager::Awake() {
  if (!Core::PlayerPrefs::HasKey(NEW_LEVEL_INDEX)) Core::PlayerPrefs::SetInt(NEW_LEVEL_INDEX, 0);
}

void GameManager::Start() {
  if (!Controllers::PlayerControllerLink::Find()) return;
  if (ActionManager* bus = ActionManager::Instance())
    bus->TriggerAction(Core::ActionIDHolder::PrepareLevelID());
}

}  // namespace Managers
