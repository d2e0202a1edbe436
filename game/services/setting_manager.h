#pragma once
// SettingManager: the publisher's settings panel. It holds nothing yet: a panel with a close
// button.
namespace Halvex {

class HXManager;

class SettingManager {
 public:
  explicit SettingManager(HXManager& owner) : _owner(owner) {}
  void Show();  // opens the panel; a second Show while open keeps the one panel
  void Hide();  // what its close button does
  bool IsShown() const;
  int ShowCount() const { return _shows; }

 private:
  HXManager& _owner;  // owns this service, so it outlives it
  int _shows = 0;
};

}  // namespace Halvex
