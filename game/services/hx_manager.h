#pragma once
// HXManager: the root of the publisher service layer, a component the app puts in the scene at
// start (Create). The game reaches it through the static `instance` and its three services.
// It also records what the game reported about play, for tests and the state dump.
#include <memory>

#include "engine/core/core.h"
#include "game/services/ab_testing_manager.h"
#include "game/services/ads_manager.h"
#include "game/services/service_options.h"
#include "game/services/setting_manager.h"

namespace Halvex {

class ServicePanels;

class HXManager final : public engine::Component {
 public:
  // The registered manager: set when it is created, cleared when it is destroyed (never
  // dangling). A second manager created while one exists stays unregistered.
  static inline HXManager* instance = nullptr;

  HXManager();
  ~HXManager() override;

  const std::unique_ptr<ABTestingManager> abTestingManager;
  const std::unique_ptr<AdsManager> adsManager;
  const std::unique_ptr<SettingManager> settingManager;

  void OnGameStarted(int level);  // the level number shown
  void OnGameFinished(bool levelComplete, float score);

  struct PlayReport {
    int gamesStarted = 0;
    int lastStartedLevel = 0;
    int gamesFinished = 0;
    int gamesCompleted = 0;  // finished with levelComplete true
    bool lastLevelComplete = false;
    float lastScore = 0.f;
  };
  const PlayReport& Report() const { return _report; }

  void Configure(const ServiceOptions& options);
  const ServiceOptions& Options() const { return _options; }

  // A node named "HXManager" carrying a configured manager, at the root of `scene`.
  static HXManager& Create(engine::Scene& scene, const ServiceOptions& options = {});

  ServicePanels& Panels();  // the layer's own canvas, made on first use

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  ServiceOptions _options;
  PlayReport _report;
  std::unique_ptr<ServicePanels> _panels;
};

}  // namespace Halvex
