/*
 * Roots the service layer: it owns the three services and the panels, and passes the options on to
 * the sample and advertisement services. One manager at a time is registered in `instance`. Each
 * Update drives the advertisement queue first, then the panels' timers, while play reports are
 * just recorded and logged.
 */
#include "game/services/hx_manager.h"

#include "game/services/service_panels.h"

namespace Halvex {

HXManager::HXManager()
    : abTestingManager(std::make_unique<ABTestingManager>()),
      adsManager(std::make_unique<AdsManager>(*this)),
      settingManager(std::make_unique<SettingManager>(*this)) {}

// Defined here, where ServicePanels is complete, because the header only forward-declares it and
// `_panels` must be able to delete it. The comparison keeps an unregistered second manager from
// clearing the first one's registration.
HXManager::~HXManager() {
  if (instance == this) instance = nullptr;
}

HXManager& HXManager::Create(engine::Scene& scene, const ServiceOptions& options) {
  HXManager& m = scene.CreateNode("HXManager").AddComponent<HXManager>();
  m.Configure(options);
  return m;
}

void HXManager::Configure(const ServiceOptions& options) {
  _options = options;
  abTestingManager->SetSamples(options.samples);
  adsManager->SetMode(options.ads);
  adsManager->SetAdSeconds(options.simulatedAdSeconds);
  engine::LogInfo("publisher services: ads {}, {} sample(s)", AdsModeName(options.ads),
                  options.samples.size());
}

void HXManager::Awake() {
  if (instance && instance != this) {
    engine::LogWarning("a second HXManager on '{}' is ignored", GetNode().Name());
    return;
  }
  instance = this;
}

void HXManager::OnDestroy() {
  if (instance == this) instance = nullptr;
  if (adsManager->PendingCount() > 0)
    engine::LogDebug("publisher services: {} advertisement request(s) dropped at shutdown",
                     adsManager->PendingCount());
}

void HXManager::Update() {
  adsManager->Tick();
  // No panels object means nothing has asked for one yet, so an idle layer builds no canvas.
  if (_panels) _panels->Tick();
}

void HXManager::OnGameStarted(int level) {
  ++_report.gamesStarted;
  _report.lastStartedLevel = level;
  engine::LogInfo("publisher services: game started, level {}", level);
}

void HXManager::OnGameFinished(bool levelComplete, float score) {
  ++_report.gamesFinished;
  if (levelComplete) ++_report.gamesCompleted;
  _report.lastLevelComplete = levelComplete;
  _report.lastScore = score;
  engine::LogInfo("publisher services: game finished, complete {}, score {}", levelComplete, score);
}

ServicePanels& HXManager::Panels() {
  if (!_panels) _panels = std::make_unique<ServicePanels>(GetNode());
  return *_panels;
}

}  // namespace Halvex
