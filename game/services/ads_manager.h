#pragma once
// AdsManager: interstitial and rewarded advertisements. Every continuation runs exactly once, on
// the main thread.
//  - AdsMode::None: an interstitial continues at once; a rewarded request answers false at once
//    and the layer shows the notice NO_VIDEO_NOTICE for a moment.
//  - AdsMode::Simulated: a placeholder panel stays up for the configured real seconds (time
//    scale does not matter), then closes and the continuation runs (rewarded: true). Requests
//    made while one is showing wait their turn and are shown one after another, in order.
#include <deque>
#include <functional>

#include "game/services/service_options.h"

namespace Halvex {

class HXManager;

class AdsManager {
 public:
  static constexpr const char* NO_VIDEO_NOTICE = "No video available";

  explicit AdsManager(HXManager& owner) : _owner(owner) {}

  // `delai` above 0 waits that many real seconds before showing; `force` changes nothing here:
  // the simulated layer shows every interstitial and the default one none.
  void ShowInterstitial(std::function<void()> continuation, float delai = -1.f, bool force = false);
  void ShowRewarded(std::function<void(bool)> continuation);

  bool IsShowing() const { return _phase == Phase::Showing; }  // a placeholder is up
  size_t PendingCount() const { return _queue.size(); }        // including the one showing

  struct Stats {
    int interstitialRequests = 0;
    int interstitialsShown = 0;
    int rewardedRequests = 0;
    int rewardedShown = 0;
    int rewardsGranted = 0;
  };
  const Stats& GetStats() const { return _stats; }

  void SetMode(AdsMode mode) { _mode = mode; }
  AdsMode Mode() const { return _mode; }
  void SetAdSeconds(float seconds) { _adSeconds = seconds > 0.f ? seconds : 0.f; }

  void Tick();  // from HXManager::Update: opens, closes and continues on time

 private:
  enum class Phase { Idle, Delay, Showing };
  struct Request {
    bool rewarded = false;
    std::function<void()> interstitialDone;
    std::function<void(bool)> rewardedDone;
    float delaySeconds = 0.f;
  };
  void Enqueue(Request request);
  void BeginFront();
  void OpenFront();
  void FinishFront();

  HXManager& _owner;  // owns this service, so it outlives it
  AdsMode _mode = AdsMode::None;
  float _adSeconds = 3.f;
  std::deque<Request> _queue;
  Phase _phase = Phase::Idle;
  double _phaseEnd = 0.0;  // real time at which the current phase is over
  Stats _stats;
};

}  // namespace Halvex
