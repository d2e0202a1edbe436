/*
 * Routes the user interface's calls to the level and input singletons when those modules are
 * compiled in and an instance exists. Otherwise each getter falls back to a stored setting, the
 * sample service or a fixed value, and the calls that act on the level or the input panel do
 * nothing. The garage rule at the end builds on the getters: it reads the sample and the counter,
 * then writes the counter back.
 */
#include "game/presentation/level_links.h"

#include <algorithm>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "game/core/player_prefs.h"
#include "game/services/hx_manager.h"

#ifdef CC_PRESENTATION_WITH_LEVEL
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#define CC_PRESENTATION_HAS_LEVEL 1
#endif
#ifdef CC_PRESENTATION_WITH_INPUT
#include "game/input/event_controller.h"
#include "game/input/player_input_controller.h"
#define CC_PRESENTATION_HAS_INPUT 1
#endif

namespace Managers::LevelLinks {

#ifndef CC_PRESENTATION_HAS_LEVEL
// Without the level flow in the build these read the stored settings by the level's own rules.
static constexpr const char* NEW_LEVEL_INDEX_KEY = "NEW_LEVEL_INDEX";
#endif

bool AB_Bonus() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* game = Managers::GameManager::Instance()) return game->AB_Bonus();
#endif
  return true;  // the switch's fixed answer
}

bool AB_NewLevel() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* game = Managers::GameManager::Instance()) return game->AB_NewLevel();
#endif
  // Without a game manager the sample is asked for directly; with no services instance the player
  // counts as outside it.
  auto* services = Halvex::HXManager::instance;
  return services && services->abTestingManager->IsPlayerSample("new_level");
}

int32_t NewLevelIndex() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* game = Managers::GameManager::Instance()) return game->NewLevelIndex();
  return Core::PlayerPrefs::GetInt(Managers::GameManager::NEW_LEVEL_INDEX, 0);
#else
  return Core::PlayerPrefs::GetInt(NEW_LEVEL_INDEX_KEY, 0);
#endif
}

void SetNewLevelIndex(int32_t value) {
#ifdef CC_PRESENTATION_HAS_LEVEL
  // The manager takes the write when it exists; the preference is set directly only without one,
  // under the key NewLevelIndex falls back to.
  if (auto* game = Managers::GameManager::Instance()) {
    game->SetNewLevelIndex(value);
    return;
  }
  Core::PlayerPrefs::SetInt(Managers::GameManager::NEW_LEVEL_INDEX, value);
#else
  Core::PlayerPrefs::SetInt(NEW_LEVEL_INDEX_KEY, value);
#endif
}

int32_t CurrentLevelIndex() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* levels = Managers::LevelManager::Instance()) return levels->CurrentLevelIndex();
#endif
  // A stored negative index reads as 0.
  return std::max(0, Core::PlayerPrefs::GetInt("LevelIndex", 0));
}

int32_t CurrentLevelNumber() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* levels = Managers::LevelManager::Instance()) return levels->CurrentLevelNumber();
#endif
  int32_t n = Core::PlayerPrefs::GetInt("LevelNumber", 0);
  // Level numbers start at 1: a missing, zero or negative value gives 1, while 5 stays 5.
  return n <= 0 ? 1 : n;
}

int32_t CurrentLevelItemCount() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* levels = Managers::LevelManager::Instance()) return levels->GetCurrentLevelData().TotalItemCount;
#endif
  return 0;
}

void HideLastItems() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* levels = Managers::LevelManager::Instance()) levels->HideLastItems();
#endif
}

void ResetItems() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* levels = Managers::LevelManager::Instance()) levels->ResetItems();
#endif
}

void ToggleMusic() {
#ifdef CC_PRESENTATION_HAS_LEVEL
  if (auto* levels = Managers::LevelManager::Instance()) levels->ToggleMusic();
#endif
}

void SetInputPanel([[maybe_unused]] engine::Node* inputPanelNode) {
#ifdef CC_PRESENTATION_HAS_INPUT
  // A null node, a node without an EventController or an absent input controller leaves the
  // current panel as it was.
  if (!inputPanelNode) return;
  auto* panel = inputPanelNode->GetComponent<Controllers::EventController>();
  auto* input = Controllers::PlayerInputController::Instance();
  if (panel && input) input->SetInputPanel(*panel);
#endif
}

bool GarageTakesTap(int32_t currentLevelIndex) {
#ifdef CC_PRESENTATION_HAS_LEVEL
  // The manager applies its own rule and gets the launch as a callback.
  if (auto* game = Managers::GameManager::Instance()) return game->GarageTakesTap(currentLevelIndex, LaunchGarageLevel);
#endif
  if (!AB_NewLevel()) return false;
  const int32_t counter = NewLevelIndex();
  // The launch is tried last, only from level index 1 on and at counters 1, 4, 7 and so on. At
  // counter 4, 4 % 3 is 1, so it is tried; 5 is then stored whatever it answered, and the next tap
  // skips it.
  bool launched = currentLevelIndex >= 1 && counter % 3 == 1 && LaunchGarageLevel();
  SetNewLevelIndex(counter + 1);
  return launched;
}

bool LaunchGarageLevel() {
  // The garage level is not part of the game yet: a tap that would launch it plays the level.
  return false;
}

}  // namespace Managers::LevelLinks
