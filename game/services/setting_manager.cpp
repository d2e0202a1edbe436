/*
 * Delegates to the owner's panels, which keep a pointer to `_actions`, so a later SetActions also
 * reaches an open panel's callbacks.
 */
#include "game/services/setting_manager.h"

#include "game/services/hx_manager.h"
#include "game/services/service_panels.h"

namespace Halvex {

void SettingManager::Show() {
  ++_shows;
  _owner.Panels().ShowSettings(_actions);
}

void SettingManager::Hide() { _owner.Panels().HideSettings(); }

bool SettingManager::IsShown() const { return _owner.Panels().SettingsShown(); }

}  // namespace Halvex
