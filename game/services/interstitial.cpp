/*
 * Routes an interstitial request to the manager registered at that moment, else straight to the
 * continuation; an empty continuation is accepted on both paths.
 */
#include "game/services/interstitial.h"

#include "engine/log/log.h"
#include "game/services/hx_manager.h"

namespace Halvex {

void ShowInterstitial(std::function<void()> continuation) {
  if (auto* services = HXManager::instance) {
    services->adsManager->ShowInterstitial(std::move(continuation), -1.f, false);
    return;
  }
  engine::LogDebug("no publisher service layer; interstitial skipped");
  if (continuation) continuation();
}

}  // namespace Halvex
