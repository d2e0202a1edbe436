#pragma once
// The service layer's own screen: a screen-space canvas above the game's, holding the
// placeholder advertisement and the settings panel. Both cover the screen and take every
// pointer event while shown, so the game below cannot be tapped through them.
#include "engine/core/core.h"

namespace engine {
class Button;
}

namespace Halvex {

struct SettingActions;

class ServicePanels {
 public:
  explicit ServicePanels(engine::Node& parent);
  static constexpr int SORT_ORDER = 1000;  // above every game canvas

  void ShowAdvertisement();
  void HideAdvertisement();
  bool AdvertisementShown() const;

  void ShowSettings();
  // Opens the panel with its switches showing what `actions` read now.
  void ShowSettings(const SettingActions& actions);
  void HideSettings();
  bool SettingsShown() const;

  engine::Node* Canvas() const { return _canvas.Get(); }
  engine::Node* AdvertisementPanel() const { return _ad.Get(); }
  engine::Node* SettingsPanel() const { return _settings.Get(); }
  engine::Button* SettingsCloseButton() const { return _close.Get(); }
  void CloseOnEscape();  // once a frame: Escape closes the open confirmation, else the panel

 private:
  engine::Node& Build(engine::Node& parent);
  engine::Ref<engine::Node> _parent;
  engine::Ref<engine::Node> _canvas;
  engine::Ref<engine::Node> _ad;
  engine::Ref<engine::Node> _adLabel;
  engine::Ref<engine::Node> _settings;
  engine::Ref<engine::Button> _close;
  engine::Ref<engine::Node> _confirm;  // "Reset all progress?"
  engine::Ref<engine::Node> _musicMark, _effectsMark, _version;
  const SettingActions* _actions = nullptr;  // the setting manager's, which outlives the panel
};

}  // namespace Halvex
