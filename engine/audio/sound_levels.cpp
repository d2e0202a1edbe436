#include "engine/audio/sound_levels.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace engine {

namespace {

size_t WindowOf(const PcmBuffer& pcm, double seconds) {
  return std::max<size_t>(1, static_cast<size_t>(std::lround(seconds * pcm.sampleRate)) *
                                 static_cast<size_t>(std::max(pcm.channels, 1)));
}

}  // namespace

SoundLevels MeasureLevels(const PcmBuffer& pcm, double windowSeconds) {
  SoundLevels l;
  const std::vector<float>& x = pcm.samples;
  if (x.empty()) return l;
  double total = 0;
  for (float v : x) {
    l.peak = std::max(l.peak, std::fabs(v));
    total += double(v) * v;
  }
  l.rms = static_cast<float>(std::sqrt(total / double(x.size())));
  const size_t w = WindowOf(pcm, windowSeconds);
  if (x.size() <= w) {  // the ear sums a short sound's energy over the window all the same
    l.loudRms = static_cast<float>(std::sqrt(total / double(w)));
    return l;
  }
  double sum = 0, loudest = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += double(x[i]) * x[i];
    if (i >= w) sum -= double(x[i - w]) * x[i - w];
    if (i + 1 >= w) loudest = std::max(loudest, sum);
  }
  l.loudRms = static_cast<float>(std::sqrt(std::max(0.0, loudest) / double(w)));
  return l;
}

LoopSeam MeasureLoopSeam(const PcmBuffer& loop, double windowSeconds) {
  LoopSeam s;
  const std::vector<float>& x = loop.samples;
  const size_t n = x.size();
  if (n < 2) return s;
  s.jump = std::fabs(x.front() - x.back());
  // Steps around the ring: step i runs from x[i-1] into x[i]; step 0 is the seam.
  auto step = [&](size_t i) { return i == 0 ? x[0] - x[n - 1] : x[i] - x[i - 1]; };
  double total = 0;
  for (size_t i = 0; i < n; ++i) total += std::fabs(step(i));
  s.meanStep = static_cast<float>(total / double(n));

  const size_t w = std::min(n, std::max<size_t>(2, WindowOf(loop, windowSeconds)));
  double seam = 0;
  for (size_t k = 0; k < w; ++k) {
    const float d = step((n - w / 2 + k) % n);
    seam += double(d) * d;
  }
  s.seamEnergy = static_cast<float>(seam / double(w));
  double sum = 0, loudest = 0;
  for (size_t i = 1; i < n; ++i) {  // windows of steps 1..n-1, never the seam's
    const float d = step(i);
    sum += double(d) * d;
    if (i > w) {
      const float old = step(i - w);
      sum -= double(old) * old;
    }
    if (i >= w) loudest = std::max(loudest, sum);
  }
  s.loudestEnergy = static_cast<float>(std::max(0.0, loudest) / double(w));
  return s;
}

void LevelTo(PcmBuffer& pcm, float loudRms, float ceiling) {
  std::vector<float>& x = pcm.samples;
  if (x.empty() || loudRms <= 0.f || ceiling <= 0.f) return;
  // The limiter's gain: the least gain a peak needs, held over `half` values each side (a
  // sliding minimum) and then averaged over the same span, so it never exceeds what any sample
  // inside needs and changes over a few milliseconds instead of bending single samples.
  const size_t half = WindowOf(pcm, 0.002);
  std::vector<float> need(x.size()), held(x.size());
  for (int pass = 0; pass < 12; ++pass) {
    const SoundLevels now = MeasureLevels(pcm);
    if (now.loudRms <= 1e-9f) return;
    const float scale = loudRms / now.loudRms;
    if (std::fabs(scale - 1.f) < 1e-3f && now.peak <= ceiling * 1.0001f) return;
    bool limit = false;
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] *= scale;
      const float a = std::fabs(x[i]);
      need[i] = a > ceiling ? ceiling / a : 1.f;
      limit = limit || a > ceiling;
    }
    if (!limit) continue;
    std::deque<size_t> window;  // indices of increasing need: the front is the window's least
    const size_t n = x.size();
    for (size_t i = 0; i < n + half; ++i) {
      if (i < n) {
        while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
        window.push_back(i);
      }
      if (i < half) continue;
      const size_t centre = i - half;
      while (window.front() + half < centre) window.pop_front();
      held[centre] = need[window.front()];
    }
    double sum = 0;
    size_t lo = 0, hi = 0;  // the average runs over held[lo, hi)
    for (size_t i = 0; i < n; ++i) {
      const size_t wantLo = i > half ? i - half : 0, wantHi = std::min(n, i + half + 1);
      while (hi < wantHi) sum += held[hi++];
      while (lo < wantLo) sum -= held[lo++];
      x[i] *= static_cast<float>(sum / double(hi - lo));
    }
  }
}

}  // namespace engine
