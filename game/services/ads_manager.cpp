#include "game/services/ads_manager.h"

#include <exception>

#include "engine/log/log.h"
#include "engine/time/time.h"
#include "game/services/hx_manager.h"
#include "game/services/service_panels.h"

namespace Halvex {

namespace {

// Real time advances in float frame steps; a 3 s wait must not slip a frame over rounding.
constexpr double DEADLINE_EPSILON = 1e-5;
constexpr float NOTICE_SECONDS = 2.f;

// Game code runs in a continuation; a failure there must not take the frame loop down, and the
// request is already gone, so it is never run twice.
template <typename Fn>
void RunContinuation(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    engine::LogError("ads: the {} continuation failed: {}", what, e.what());
  } catch (...) {
    engine::LogError("ads: the {} continuation failed", what);
  }
}

}  // namespace

void AdsManager::ShowInterstitial(std::function<void()> continuation, float delai, bool force) {
  ++_stats.interstitialRequests;
  if (_mode == AdsMode::None) {
    engine::LogDebug("ads: no interstitial is due (force {})", force);
    if (continuation) RunContinuation("interstitial", continuation);
    return;
  }
  Request r;
  r.interstitialDone = std::move(continuation);
  r.delaySeconds = delai > 0.f ? delai : 0.f;
  Enqueue(std::move(r));
}

void AdsManager::ShowRewarded(std::function<void(bool)> continuation) {
  ++_stats.rewardedRequests;
  if (_mode == AdsMode::None) {
    engine::LogDebug("ads: no rewarded advertisement is ready");
    // The player pressed something that offers a video: say why nothing happens.
    _owner.Panels().ShowNotice(NO_VIDEO_NOTICE, NOTICE_SECONDS);
    if (continuation) RunContinuation("rewarded", [&] { continuation(false); });
    return;
  }
  Request r;
  r.rewarded = true;
  r.rewardedDone = std::move(continuation);
  Enqueue(std::move(r));
}

void AdsManager::Enqueue(Request request) {
  _queue.push_back(std::move(request));
  if (_phase == Phase::Idle) BeginFront();
}

void AdsManager::BeginFront() {
  const Request& r = _queue.front();
  if (r.delaySeconds > 0.f) {
    _phase = Phase::Delay;
    _phaseEnd = engine::Time::RealTime() + r.delaySeconds - DEADLINE_EPSILON;
    return;
  }
  OpenFront();
}

void AdsManager::OpenFront() {
  const Request& r = _queue.front();
  _phase = Phase::Showing;
  _phaseEnd = engine::Time::RealTime() + _adSeconds - DEADLINE_EPSILON;
  if (r.rewarded)
    ++_stats.rewardedShown;
  else
    ++_stats.interstitialsShown;
  _owner.Panels().ShowAdvertisement();
  engine::LogInfo("ads: showing a placeholder {} advertisement for {} s",
                  r.rewarded ? "rewarded" : "interstitial", _adSeconds);
}

void AdsManager::FinishFront() {
  _owner.Panels().HideAdvertisement();
  Request done = std::move(_queue.front());
  _queue.pop_front();
  _phase = Phase::Idle;
  // The next request takes the screen before this continuation runs, so one that the
  // continuation makes queues behind those that were already waiting.
  if (!_queue.empty()) BeginFront();
  if (done.rewarded) {
    ++_stats.rewardsGranted;
    if (done.rewardedDone) RunContinuation("rewarded", [&] { done.rewardedDone(true); });
  } else if (done.interstitialDone) {
    RunContinuation("interstitial", done.interstitialDone);
  }
}

void AdsManager::Tick() {
  if (_phase == Phase::Idle || engine::Time::RealTime() < _phaseEnd) return;
  if (_phase == Phase::Delay)
    OpenFront();
  else
    FinishFront();
}

}  // namespace Halvex
