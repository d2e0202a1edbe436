#include "game/core/game_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"

TEST(GameSounds, EveryNamedClipExistsAndIsAudible) {
  engine::AudioClipLibrary library;
  Core::MakeGameSounds(library);
  for (const char* name : {"settle_soft", "settle_hard", "settle_glass", "pick", "spend", "earn",
                           "celebrate", "firework", "click", "star", "whoosh", "music"}) {
    auto clip = library.Find(name);
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_GT(clip->Length(), 0.f) << name;
    EXPECT_GT(clip->Peak(), 0.01f) << name;
  }
  size_t count = library.Size();
  Core::MakeGameSounds(library);  // a second call adds nothing
  EXPECT_EQ(library.Size(), count);
}

namespace {

engine::PcmBuffer PcmOf(const engine::AudioClip& clip) {
  engine::PcmBuffer pcm;
  pcm.sampleRate = clip.Frequency();
  pcm.channels = clip.Channels();
  // The samples as stored, float or int16.
  for (size_t frame = 0; frame < clip.Samples(); ++frame)
    for (int channel = 0; channel < clip.Channels(); ++channel)
      pcm.samples.push_back(clip.SampleAt(frame, channel));
  return pcm;
}

double Db(float level) { return 20.0 * std::log10(std::max(level, 1e-9f)); }

}  // namespace

// Every effect as rendered sounds about as loud as every other (over its loudest 50 ms) and
// peaks alike, so none jumps out of the mix or drowns in it; the levels are printed per clip.
// Peaks can only meet where the sounds' own peak-to-loudness ratios allow: a pure tone peaks
// about 4 dB lower than a click or noise of the same loudness, whose peaks are limited.
TEST(GameSounds, EffectsAreEquallyLoudAndPeakAlike) {
  engine::AudioClipLibrary library;
  Core::MakeGameSounds(library);
  std::vector<std::pair<std::string, engine::SoundLevels>> effects;
  for (const auto& [name, clip] : library.All()) {
    const engine::SoundLevels l = engine::MeasureLevels(PcmOf(*clip));
    std::printf("%-13s %5.2f s  peak %6.1f dB  rms %6.1f dB  loudest 50 ms %6.1f dB\n",
                name.c_str(), clip->Length(), Db(l.peak), Db(l.rms), Db(l.loudRms));
    if (name != "music") effects.emplace_back(name, l);
  }
  ASSERT_GE(effects.size(), 10u);
  float loudest = 0, quietest = 1, highest = 0, lowest = 1;
  for (const auto& [name, l] : effects) {
    loudest = std::max(loudest, l.loudRms);
    quietest = std::min(quietest, l.loudRms);
    highest = std::max(highest, l.peak);
    lowest = std::min(lowest, l.peak);
    EXPECT_LE(l.peak, 1.f) << name;
  }
  EXPECT_LT(Db(loudest) - Db(quietest), 1.0) << "loudness spread across effects";
  EXPECT_LT(Db(highest) - Db(lowest), 4.0) << "peak spread across effects";
}

// The music's last sample runs on into its first without a step or a burst of high frequencies
// that the music itself never has.
TEST(GameSounds, MusicLoopJointIsContinuous) {
  engine::AudioClipLibrary library;
  Core::MakeGameSounds(library);
  const engine::PcmBuffer music = PcmOf(*library.Find("music"));
  const engine::LoopSeam seam = engine::MeasureLoopSeam(music);
  std::printf("music seam: jump %.4f (mean step %.4f), seam energy %.3g (loudest %.3g)\n",
              seam.jump, seam.meanStep, seam.seamEnergy, seam.loudestEnergy);
  EXPECT_LT(seam.jump, 4 * seam.meanStep);
  EXPECT_LE(seam.seamEnergy, seam.loudestEnergy);
}
