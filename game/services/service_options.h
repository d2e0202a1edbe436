#pragma once
// How the publisher service layer behaves, chosen by the app at start (--ads, --sample).
#include <string>
#include <string_view>
#include <vector>

namespace Halvex {

enum class AdsMode {
  None,       // never shows an advertisement: continuations run at once, rewards are refused
  Simulated,  // shows a placeholder panel for a while, then continues; rewards are granted
};

struct ServiceOptions {
  AdsMode ads = AdsMode::None;
  std::vector<std::string> samples;  // A/B samples the player belongs to
  float simulatedAdSeconds = 3.f;    // real seconds a placeholder stays up
};

bool ParseAdsMode(std::string_view name, AdsMode& out);  // "none" or "simulated"
std::string_view AdsModeName(AdsMode mode);

}  // namespace Halvex
