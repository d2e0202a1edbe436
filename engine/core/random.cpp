/*
 * Turns a seed into a repeatable stream of numbers. Seed scrambles it into the state, NextU32
 * advances that state, and the float, range and sphere calls build on it, so the same seed and
 * order of calls give the same results.
 */
#include "engine/core/random.h"

#include <cmath>

namespace engine {

void Random::Seed(uint64_t seed) {
  _seed = seed;
  // splitmix64 spreads small seeds over the state
  uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // Xorshift can never leave a zero state, so the low bit is forced on.
  _state = (z ^ (z >> 31)) | 1;
}

uint32_t Random::NextU32() {
  // xorshift64*
  _state ^= _state >> 12;
  _state ^= _state << 25;
  _state ^= _state >> 27;
  return static_cast<uint32_t>((_state * 0x2545F4914F6CDD1Dull) >> 32);
}

float Random::Value() { return static_cast<float>(NextU32()) / 4294967295.0f; }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened because Range(-2000000000, 2000000000) spans 4000000000, too much for an int.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  return static_cast<int>(minInclusive + static_cast<int64_t>(NextU32() % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

glm::vec3 Random::OnUnitSphere() {
  float z = Range(-1.f, 1.f);
  float a = Range(0.f, 6.2831853f);
  float r = std::sqrt(std::fmax(0.f, 1.f - z * z));
  return {r * std::cos(a), r * std::sin(a), z};
}

// The cube root keeps points from crowding the centre.
glm::vec3 Random::InsideUnitSphere() { return OnUnitSphere() * std::cbrt(Value()); }

Random& Random::Global() {
  static Random r;
  return r;
}

}  // namespace engine
