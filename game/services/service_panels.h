#pragma once
// The service layer's own screen: a screen-space canvas above the game's, holding the
// placeholder advertisement, the settings panel and a short notice. The first two cover the
// screen and take every pointer event while shown, so the game below cannot be tapped through
// them; the notice takes none.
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

  // A line of text near the bottom of the screen for `seconds` of real time, so it also goes
  // at time scale 0; showing it again restarts its time.
  void ShowNotice(const char* text, float seconds);
  bool NoticeShown() const;
  engine::Node* NoticePanel() const { return _notice.Get(); }
  void Tick();  // once a frame: hides the notice on time, Escape closes settings

  void ShowSettings();
  // Opens the panel with its switches showing what `actions` read now.
  void ShowSettings(const SettingActions& actions);
  void HideSettings();
  bool SettingsShown() const;

  engine::Node* Canvas() const { return _canvas.Get(); }
  engine::Node* AdvertisementPanel() const { return _ad.Get(); }
  engine::Node* SettingsPanel() const { return _settings.Get(); }
  engine::Button* SettingsCloseButton() const { return _close.Get(); }

 private:
  void CloseOnEscape();  // Escape closes the open confirmation, else the panel
  void ShowMusicStrike(bool musicOn);
  engine::Node& Build(engine::Node& parent);
  engine::Ref<engine::Node> _parent;
  engine::Ref<engine::Node> _canvas;
  engine::Ref<engine::Node> _ad;
  engine::Ref<engine::Node> _notice;
  double _noticeEnd = 0.0;  // real time at which the notice goes
  engine::Ref<engine::Node> _settings;
  engine::Ref<engine::Button> _close;
  engine::Ref<engine::Node> _confirm;  // "Reset all progress?"
  engine::Ref<engine::Node> _musicMark, _effectsMark, _version;
  engine::Ref<engine::Node> _musicStrike;    // over the music row's speaker while the music is off
  const SettingActions* _actions = nullptr;  // the setting manager's, which outlives the panel
};

}  // namespace Halvex
