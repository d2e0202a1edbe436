#include "engine/audio/sound_levels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

constexpr int RATE = 44100;

PcmBuffer Sine(float amplitude, float hz, double seconds) {
  PcmBuffer b;
  b.sampleRate = RATE;
  b.samples.resize(static_cast<size_t>(std::lround(seconds * RATE)));
  for (size_t i = 0; i < b.samples.size(); ++i)
    b.samples[i] =
        amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * double(i) / RATE));
  return b;
}

TEST(SoundLevels, PeakRmsAndLoudestWindowOfKnownSignals) {
  // A steady sine: rms and loudRms are a/sqrt(2).
  SoundLevels steady = MeasureLevels(Sine(0.5f, 441.f, 1.0));
  EXPECT_NEAR(steady.peak, 0.5f, 1e-3f);
  EXPECT_NEAR(steady.rms, 0.5f / std::sqrt(2.f), 1e-3f);
  EXPECT_NEAR(steady.loudRms, 0.5f / std::sqrt(2.f), 1e-3f);
  // The same tone for 50 ms in a second of silence: as loud while it sounds, quiet on average.
  PcmBuffer burst = Sine(0.5f, 441.f, 1.0);
  for (size_t i = size_t(RATE) / 20; i < burst.samples.size(); ++i) burst.samples[i] = 0.f;
  SoundLevels b = MeasureLevels(burst);
  EXPECT_NEAR(b.loudRms, steady.loudRms, 0.01f);
  EXPECT_LT(b.rms, steady.rms * 0.3f);
  // Shorter than the window: its energy counts as spread over the window (10 ms of 50).
  SoundLevels tick = MeasureLevels(Sine(0.5f, 441.f, 0.01));
  EXPECT_NEAR(tick.loudRms, tick.rms * std::sqrt(0.2f), 1e-4f);
  EXPECT_EQ(MeasureLevels(PcmBuffer{}).peak, 0.f);
}

TEST(SoundLevels, LevelToReachesTheLoudnessWithPeaksUnderTheCeiling) {
  struct Case {
    const char* name;
    PcmBuffer pcm;
  };
  // A quiet tone (only scaled), and a tone with a sharp spike four times its level (limited).
  PcmBuffer spiky = Sine(0.1f, 330.f, 0.3);
  for (int i = 0; i < 40; ++i)
    spiky.samples[size_t(RATE) / 10 + size_t(i)] = 0.4f * (i % 2 ? 1 : -1);
  Case cases[] = {{"quiet tone", Sine(0.05f, 660.f, 0.2)},
                  {"spike", spiky},
                  {"loud tone", Sine(0.95f, 220.f, 0.4)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelTo(c.pcm, 0.25f, 0.5f);
    SoundLevels l = MeasureLevels(c.pcm);
    EXPECT_NEAR(20 * std::log10(l.loudRms / 0.25f), 0.0, 0.5);
    EXPECT_LE(l.peak, 0.5f + 1e-4f);
    for (float x : c.pcm.samples) ASSERT_TRUE(std::isfinite(x));
  }
  // The limiter bends the spike, not the tone around it: a quarter second later it is untouched
  // apart from the overall scale.
  PcmBuffer before = Sine(0.1f, 330.f, 0.3);
  const size_t later = size_t(RATE) / 4;
  EXPECT_NEAR(spiky.samples[later] / before.samples[later],
              spiky.samples[later + 7] / before.samples[later + 7], 1e-3f);
  PcmBuffer silence;
  silence.samples.assign(1000, 0.f);
  LevelTo(silence, 0.25f, 0.5f);
  EXPECT_EQ(MeasureLevels(silence).peak, 0.f);
}

TEST(SoundLevels, LoopSeamOfAWholeNumberOfPeriodsIsSmoothAndOfACutOneClicks) {
  // 441 Hz over 0.5 s: 220.5 periods would click; 0.5 s minus half a period ends on a whole one.
  PcmBuffer whole = Sine(0.5f, 441.f, 0.5 - 0.5 / 441.0);
  PcmBuffer cut = Sine(0.5f, 441.f, 0.5 - 0.25 / 441.0);
  LoopSeam smooth = MeasureLoopSeam(whole);
  EXPECT_LT(smooth.jump, 2 * smooth.meanStep);
  EXPECT_LE(smooth.seamEnergy, smooth.loudestEnergy * 1.01f);
  LoopSeam click = MeasureLoopSeam(cut);
  EXPECT_GT(click.jump, 10 * click.meanStep);
  EXPECT_GT(click.seamEnergy, 2 * click.loudestEnergy);
}

}  // namespace
}  // namespace engine
