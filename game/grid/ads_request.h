#pragma once
// The interstitial request at the end of a container's celebration, kept apart so the grid
// reaches the publisher's service layer in one place.
namespace MonoObjects {

// Asks for an interstitial with a continuation that does nothing, delay -1, not forced.
void RequestInterstitial();

}  // namespace MonoObjects
