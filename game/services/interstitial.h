#pragma once
// The game's one way to ask for an interstitial: the fixed arguments (delay -1, not forced), and
// a flow that goes on without the publisher's service layer (tools and tests run without it).
#include <functional>

namespace Halvex {

// Shows an interstitial, then runs `continuation`; without the service layer it runs at once.
void ShowInterstitial(std::function<void()> continuation);

}  // namespace Halvex
