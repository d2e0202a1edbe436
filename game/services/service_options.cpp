/*
 * Converts advertisement modes to and from their exact lower-case names; an unknown name returns
 * false and leaves `out` untouched.
 */
#include "game/services/service_options.h"

namespace Halvex {

bool ParseAdsMode(std::string_view name, AdsMode& out) {
  if (name == "none") {
    out = AdsMode::None;
    return true;
  }
  if (name == "simulated") {
    out = AdsMode::Simulated;
    return true;
  }
  return false;
}

std::string_view AdsModeName(AdsMode mode) {
  return mode == AdsMode::Simulated ? "simulated" : "none";
}

}  // namespace Halvex
