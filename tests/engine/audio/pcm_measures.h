#pragma once
// Measures of sample buffers the audio tests share.
#include <cmath>
#include <vector>

namespace engine::audio_test {

inline double Rms(const std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += double(x) * x;
  return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
}

}  // namespace engine::audio_test
