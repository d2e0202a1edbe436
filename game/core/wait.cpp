#include "game/core/wait.h"

#include <cmath>
#include <unordered_map>

#include "engine/log/log.h"

namespace Utils {

namespace {

struct Shared {
  engine::EndOfFrame endOfFrame;
  engine::WaitSeconds halfSecond{0.5f};
  engine::WaitSeconds oneSecond{1.f};
  engine::NextPhysicsStep physicsStep;
};

const Shared& Fixed() {
  static const Shared shared;
  return shared;
}

// Values of an unordered_map keep their address when it rehashes, so references stay valid.
std::unordered_map<float, engine::WaitSeconds>& Map() {
  static std::unordered_map<float, engine::WaitSeconds> map;
  return map;
}

}  // namespace

const engine::WaitSeconds& Wait::ForSeconds(float seconds) {
  if (std::isnan(seconds)) {
    // NaN never equals itself: it would add an entry per call and never resume.
    engine::LogWarning("Wait::ForSeconds: the number of seconds is not a number; waiting 0 s");
    seconds = 0.f;
  }
  auto& map = Map();
  auto it = map.find(seconds);
  if (it == map.end()) it = map.emplace(seconds, engine::WaitSeconds{seconds}).first;
  return it->second;
}

const engine::EndOfFrame& Wait::EndOfFrame() { return Fixed().endOfFrame; }
const engine::WaitSeconds& Wait::HalfSecond() { return Fixed().halfSecond; }
const engine::WaitSeconds& Wait::OneSecond() { return Fixed().oneSecond; }
const engine::NextPhysicsStep& Wait::NextPhysicsStep() { return Fixed().physicsStep; }
size_t Wait::CachedSecondsCount() { return Map().size(); }

}  // namespace Utils
