#pragma once
// SettingManager: the publisher's settings panel: music and sound-effect switches, the game's
// version, and a "reset progress" button that asks before it acts. What the switches and the
// reset do belongs to the game, which hands it over as SettingActions; the panel closes with
// its button or with Escape.
#include <functional>
#include <string>

namespace Halvex {

class HXManager;

struct SettingActions {
  std::function<bool()> musicOn;
  std::function<void(bool)> setMusic;
  std::function<bool()> effectsOn;
  std::function<void(bool)> setEffects;
  std::function<void()> resetProgress;  // after the player confirmed
  std::string version;                  // shown at the panel's foot
};

class SettingManager {
 public:
  explicit SettingManager(HXManager& owner) : _owner(owner) {}
  void Show();  // opens the panel; a second Show while open keeps the one panel
  void Hide();  // what its close button does
  bool IsShown() const;
  int ShowCount() const { return _shows; }

  void SetActions(SettingActions actions) { _actions = std::move(actions); }
  const SettingActions& Actions() const { return _actions; }

 private:
  HXManager& _owner;  // owns this service, so it outlives it
  int _shows = 0;
  SettingActions _actions;
};

}  // namespace Halvex
