#include "engine/audio/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/engine/audio/pcm_measures.h"

namespace engine {
namespace {

const float CHIME_NOTES[] = {523.25f, 659.25f, 783.99f, 1046.5f};

// The default loop takes a while to render in unoptimised builds: render it once for every test.
const PcmBuffer& DefaultMusic() {
  static const PcmBuffer music = Synth::MusicLoop(MusicPattern::Default());
  return music;
}

struct Recipe {
  const char* name;
  std::function<PcmBuffer()> make;
};

std::vector<Recipe> Recipes() {
  return {
      {"Blip", [] { return Synth::Blip(); }},
      {"BlipHigh", [] { return Synth::Blip(4000.f, 0.05f); }},
      {"Pop", [] { return Synth::Pop(); }},
      {"Whoosh", [] { return Synth::Whoosh(); }},
      {"Chime", [] { return Synth::Chime(CHIME_NOTES); }},
      {"Coin", [] { return Synth::Coin(); }},
      {"Firework", [] { return Synth::Firework(7); }},
      {"Click", [] { return Synth::Click(); }},
      {"Thud", [] { return Synth::Thud(); }},
      {"Swoosh", [] { return Synth::Swoosh(400.f, 1200.f, 0.3f); }},
      {"Music", [] { return DefaultMusic(); }},
  };
}

using audio_test::Rms;

TEST(Synth, RecipesAreFiniteInRangeAudibleAndDeterministic) {
  for (const Recipe& r : Recipes()) {
    SCOPED_TRACE(r.name);
    PcmBuffer a = r.make();
    ASSERT_FALSE(a.samples.empty());
    EXPECT_EQ(a.channels, 1);
    float peak = 0;
    bool finite = true;
    for (float x : a.samples) {
      finite = finite && std::isfinite(x);
      peak = std::max(peak, std::fabs(x));
    }
    EXPECT_TRUE(finite);
    EXPECT_LE(peak, 1.f);
    EXPECT_GT(peak, 0.3f);
    EXPECT_GT(Rms(a.samples), 0.01);
    EXPECT_EQ(a.samples, r.make().samples);
  }
  EXPECT_EQ(Synth::MusicLoop(MusicPattern::Default()).samples, DefaultMusic().samples);
}

TEST(Synth, NoiseRecipesChangeWithTheSeed) {
  EXPECT_NE(Synth::Firework(1).samples, Synth::Firework(2).samples);
  EXPECT_NE(Synth::Whoosh(0.3f, 1).samples, Synth::Whoosh(0.3f, 2).samples);
}

TEST(Synth, EffectsStartAndEndQuietly) {
  // A sound effect that starts or stops on a large value clicks.
  for (const Recipe& r : Recipes()) {
    if (std::string(r.name) == "Music") continue;
    SCOPED_TRACE(r.name);
    PcmBuffer b = r.make();
    EXPECT_LT(std::fabs(b.samples.front()), 0.05f);
    EXPECT_LT(std::fabs(b.samples.back()), 0.05f);
  }
}

TEST(Synth, MusicLoopLastsItsBarsAndRunsSeamlesslyIntoItsStart) {
  MusicPattern p = MusicPattern::Default();
  const PcmBuffer& m = DefaultMusic();
  ASSERT_EQ(p.chords.size(), 8u);
  EXPECT_NEAR(m.Seconds(), 8 * 4 * 60.0 / p.bpm, 1.0 / p.sampleRate);

  // Across the seam the wave moves no more than it typically does between two samples.
  double meanStep = 0;
  for (size_t i = 1; i < m.samples.size(); ++i)
    meanStep += std::fabs(m.samples[i] - m.samples[i - 1]);
  meanStep /= double(m.samples.size() - 1);
  const float seam = std::fabs(m.samples.front() - m.samples.back());
  EXPECT_LT(seam, 4 * meanStep + 1e-3) << "seam jump " << seam << ", mean step " << meanStep;

  // The loop is not silent near its ends (a seam of silence would be a gap in the music).
  std::vector<float> head(m.samples.begin(), m.samples.begin() + m.sampleRate / 10);
  std::vector<float> tail(m.samples.end() - m.sampleRate / 10, m.samples.end());
  EXPECT_GT(Rms(head), 0.01);
  EXPECT_GT(Rms(tail), 0.01);
}

TEST(Synth, MusicPatternOptionsChangeTheResult) {
  MusicPattern p = MusicPattern::Default();
  p.drums = false;
  EXPECT_NE(Synth::MusicLoop(p).samples, DefaultMusic().samples);
  p.chords.resize(2);
  p.melody.clear();
  EXPECT_NEAR(Synth::MusicLoop(p).Seconds(), 2 * 4 * 60.0 / p.bpm, 1e-3);
  p.chords.clear();
  EXPECT_TRUE(Synth::MusicLoop(p).samples.empty());
}

// The shape told ahead is the one made, whatever the pattern's length, tempo and rate (frames
// that do not come out whole included); a clip given a wrong shape would play for the wrong time.
TEST(Synth, MusicLoopShapeIsWhatTheLoopHolds) {
  struct Case {
    size_t bars;
    float bpm;
    int sampleRate;
  };
  for (const Case c : {Case{8, 100.f, 44100}, Case{3, 97.f, 44100}, Case{1, 133.f, 22050},
                       Case{0, 100.f, 44100}}) {
    MusicPattern p = MusicPattern::Default();
    p.chords.resize(c.bars, p.chords.front());
    p.bpm = c.bpm;
    p.sampleRate = c.sampleRate;
    const PcmBuffer made = Synth::MusicLoop(p);
    const ClipShape shape = Synth::MusicLoopShape(p);
    EXPECT_EQ(shape.sampleRate, made.sampleRate) << c.bars << " bars at " << c.bpm;
    EXPECT_EQ(shape.channels, made.channels) << c.bars << " bars at " << c.bpm;
    EXPECT_EQ(shape.frames, made.Frames()) << c.bars << " bars at " << c.bpm;
  }
}

TEST(Synth, EnvelopeRisesHoldsAndReleasesToZero) {
  Envelope e{0.1f, 0.1f, 0.5f, 0.2f};
  EXPECT_FLOAT_EQ(e.At(0.f, 1.f), 0.f);
  EXPECT_FLOAT_EQ(e.At(0.05f, 1.f), 0.5f);
  EXPECT_NEAR(e.At(0.1f, 1.f), 1.f, 1e-5);
  EXPECT_FLOAT_EQ(e.At(0.5f, 1.f), 0.5f);
  EXPECT_FLOAT_EQ(e.At(1.2f, 1.f), 0.f);
  EXPECT_FLOAT_EQ(e.At(2.f, 1.f), 0.f);
  EXPECT_GT(e.At(1.1f, 1.f), 0.f);
  EXPECT_FLOAT_EQ(e.At(-1.f, 1.f), 0.f);
}

TEST(Synth, ToneSweepsItsPitch) {
  // Count zero crossings in the first and last tenth of a sine sweep from 200 Hz to 800 Hz.
  PcmBuffer b = Synth::Silence(1.0);
  Tone t;
  t.freqHz = 200;
  t.endFreqHz = 800;
  t.heldSeconds = 1.f;
  t.envelope = {0.f, 0.f, 1.f, 0.f};
  Synth::AddTone(b, t, 0);
  auto crossings = [&](size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (b.samples[i - 1] < 0) != (b.samples[i] < 0);
    return n;
  };
  const size_t tenth = b.samples.size() / 10;
  EXPECT_NEAR(crossings(0, tenth), 2 * 200 * 1.15 * 0.1, 6);  // ~ geometric mean of the first tenth
  EXPECT_NEAR(crossings(b.samples.size() - tenth, b.samples.size()), 2 * 800 * 0.935 * 0.1, 8);
}

TEST(Synth, WrappedToneContinuesAtTheStart) {
  PcmBuffer b = Synth::Silence(0.1);
  Tone t;
  t.heldSeconds = 0.05f;
  t.envelope = {0.f, 0.f, 1.f, 0.f};
  Synth::AddTone(b, t, 0.08, true);
  EXPECT_GT(Rms(std::vector<float>(b.samples.begin(), b.samples.begin() + 20 * 44)), 0.1);
  PcmBuffer cut = Synth::Silence(0.1);
  Synth::AddTone(cut, t, 0.08, false);
  EXPECT_EQ(Rms(std::vector<float>(cut.samples.begin(), cut.samples.begin() + 20 * 44)), 0.0);
}

TEST(Synth, MidiNotesMapToConcertPitch) {
  EXPECT_FLOAT_EQ(Synth::MidiToHz(69), 440.f);
  EXPECT_NEAR(Synth::MidiToHz(60), 261.63f, 0.01f);
  EXPECT_FLOAT_EQ(Synth::MidiToHz(81), 880.f);
}

}  // namespace
}  // namespace engine
