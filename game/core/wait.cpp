#include "game/core/wait.h"

#include <array>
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

// The first values asked for go into a table made at start, so asking for a new one in play
// touches no heap; the rest into a map, whose values keep their address when it rehashes. Both
// keep references valid.
struct SecondsCache {
  static constexpr size_t TABLE = 128;
  std::array<engine::WaitSeconds, TABLE> table{};
  size_t tableCount = 0;
  std::unordered_map<float, engine::WaitSeconds> more;

  const engine::WaitSeconds& Get(float seconds) {
    for (size_t i = 0; i < tableCount; ++i)
      if (table[i].seconds == seconds) return table[i];
    if (auto it = more.find(seconds); it != more.end()) return it->second;
    if (tableCount < TABLE) {
      table[tableCount] = engine::WaitSeconds{seconds};
      return table[tableCount++];
    }
    return more.emplace(seconds, engine::WaitSeconds{seconds}).first->second;
  }
};

SecondsCache& Cache() {
  static SecondsCache cache;
  return cache;
}

}  // namespace

const engine::WaitSeconds& Wait::ForSeconds(float seconds) {
  if (std::isnan(seconds)) {
    // NaN never equals itself: it would add an entry per call and never resume.
    engine::LogWarning("Wait::ForSeconds: the number of seconds is not a number; waiting 0 s");
    seconds = 0.f;
  }
  return Cache().Get(seconds);
}

const engine::EndOfFrame& Wait::EndOfFrame() { return Fixed().endOfFrame; }
const engine::WaitSeconds& Wait::HalfSecond() { return Fixed().halfSecond; }
const engine::WaitSeconds& Wait::OneSecond() { return Fixed().oneSecond; }
const engine::NextPhysicsStep& Wait::NextPhysicsStep() { return Fixed().physicsStep; }
size_t Wait::CachedSecondsCount() { return Cache().tableCount + Cache().more.size(); }

}  // namespace Utils
