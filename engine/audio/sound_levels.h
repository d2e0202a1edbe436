#pragma once
// Levels of rendered sound, measured on the samples: how loud a clip peaks and sounds, and how
// smoothly a loop runs from its last sample into its first. Used to make the game's effects
// equally loud and to keep its music loop free of clicks.
#include "engine/audio/audio_clip.h"

namespace engine {

struct SoundLevels {
  float peak = 0.f;  // largest |sample|
  float rms = 0.f;   // over the whole clip
  float loudRms =
      0.f;  // over its loudest window (silence after a shorter clip): how loud it sounds
};

// The window of loudRms: about what the ear sums into one impression of loudness.
inline constexpr double LOUDNESS_WINDOW_SECONDS = 0.05;
SoundLevels MeasureLevels(const PcmBuffer& pcm, double windowSeconds = LOUDNESS_WINDOW_SECONDS);

struct LoopSeam {
  float jump = 0.f;      // |first - last|, the step the seam makes
  float meanStep = 0.f;  // mean |x[i] - x[i-1]| over the loop: what a step normally is
  // High-frequency energy (mean square of the first difference) in a short window across the
  // seam, and the largest of the same measure over every window inside the loop: a click puts
  // more there than any moment of the music itself.
  float seamEnergy = 0.f;
  float loudestEnergy = 0.f;
};

LoopSeam MeasureLoopSeam(const PcmBuffer& loop, double windowSeconds = 0.005);

// Scales the clip so that its loudRms is `loudRms`, then limits its peaks to `ceiling` with a
// smooth gain (no clipping: the gain reduction is spread over a few milliseconds around each
// peak), and scales again until both hold. A silent clip is left alone.
void LevelTo(PcmBuffer& pcm, float loudRms, float ceiling);

}  // namespace engine
