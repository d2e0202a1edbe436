#include "game/grid/ads_request.h"

#include "engine/log/log.h"
#include "game/services/hx_manager.h"

namespace MonoObjects {

void RequestInterstitial() {
  // The service layer is there for the whole run in the game; scenes without it (tools, tests)
  // skip the request instead of failing.
  auto* services = Halvex::HXManager::instance;
  if (!services) {
    engine::LogDebug("no publisher service layer; interstitial request skipped");
    return;
  }
  services->adsManager->ShowInterstitial([] {}, -1.f, false);
}

}  // namespace MonoObjects
