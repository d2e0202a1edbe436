#pragma once
// Seedable random numbers. One global stream per run, so a run replays from its seed.
#include <cstdint>
#include <glm/vec3.hpp>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
  void Seed(uint64_t seed);
  uint64_t Seed() const { return _seed; }
  uint32_t NextU32();
  float Value();                                  // [0, 1]
  int Range(int minInclusive, int maxExclusive);  // returns min when the range is empty
  float Range(float minInclusive, float maxInclusive);
  glm::vec3 InsideUnitSphere();
  glm::vec3 OnUnitSphere();

  static Random& Global();

 private:
  uint64_t _seed = 0;
  uint64_t _state = 0;
};

}  // namespace engine
