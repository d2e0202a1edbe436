#pragma once
// The publisher service layer: advertisements, A/B samples, play reports, the settings panel.
//   Halvex::HXManager::instance->adsManager->ShowInterstitial([] { ... }, -1.f, false);
#include "game/services/ab_testing_manager.h"
#include "game/services/ads_manager.h"
#include "game/services/hx_manager.h"
#include "game/services/service_options.h"
#include "game/services/setting_manager.h"
