#pragma once
// A small synthesiser, so a game can make its sound effects and music at start instead of
// shipping sound files. Building blocks (oscillators, ADSR envelope, pitch sweep, one-pole
// filters, mixing) and generic named recipes. Everything is deterministic: the same arguments
// and seed give the same samples. Output is mono float PCM in [-1, 1].
#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// Attack, decay and release in seconds; sustain as a level 0..1 held until the note is released.
// The attack always completes: a note held for less than it releases from the attack's peak.
struct Envelope {
  float attack = 0.005f;
  float decay = 0.05f;
  float sustain = 0.7f;
  float release = 0.1f;
  float At(float t, float heldSeconds) const;  // level at t seconds after the note began
  float ReleaseStart(float heldSeconds) const {
    return heldSeconds > attack ? heldSeconds : attack;
  }
};

// One note of one oscillator. It sounds until its envelope's release ends.
struct Tone {
  Wave wave = Wave::Sine;
  float freqHz = 440.f;
  float endFreqHz = 0.f;  // > 0: exponential sweep to this over the note's whole duration
  float heldSeconds = 0.2f;
  Envelope envelope;
  float gain = 0.5f;
  float duty = 0.5f;  // Square: fraction of the period spent high
  float vibratoHz = 0.f;
  float vibratoSemitones = 0.f;
  float lowPassHz = 0.f;   // > 0: one-pole low-pass on this note
  float highPassHz = 0.f;  // > 0: one-pole high-pass on this note
  uint32_t seed = 1;       // Noise
  float Seconds() const { return envelope.ReleaseStart(heldSeconds) + envelope.release; }
};

// A chord for one bar: its root in semitones above the key, and its notes above that root.
struct MusicChord {
  int root = 0;
  std::vector<int> notes{0, 4, 7};
};

// A melody note: start and length in beats from the loop's start, pitch in semitones above the key.
struct MusicNote {
  float beat = 0.f;
  float beats = 1.f;
  int pitch = 0;
  float velocity = 1.f;
};

// The description MusicLoop renders: one chord per bar (the loop's length), a melody, and which
// parts to play. Bass (root, fifth, octave), a soft pad, a plucked arpeggio and light drums are
// derived from the chords.
struct MusicPattern {
  float bpm = 100.f;
  int beatsPerBar = 4;
  int keyMidi = 48;  // the key's root note (48: C3); bass plays an octave under it
  std::vector<MusicChord> chords;
  std::vector<MusicNote> melody;
  int melodyOctave = 2;  // melody pitch 0 sits this many octaves above keyMidi
  float bassGain = 0.5f, padGain = 0.12f, arpeggioGain = 0.16f, melodyGain = 0.3f, drumGain = 0.35f;
  bool drums = true;
  int sampleRate = 44100;
  float peak = 0.8f;  // the rendered loop is scaled to this peak

  double Seconds() const;         // chords.size() bars
  static MusicPattern Default();  // eight bars in C major, I-vi-IV-V twice, with a tune
};

class Synth {
 public:
  static constexpr int SAMPLE_RATE = 44100;

  // Building blocks.
  static PcmBuffer Silence(double seconds, int sampleRate = SAMPLE_RATE);
  // Adds the tone into `into` from atSeconds on. wrap: what runs past the end continues at the
  // start (for loops); otherwise it is cut.
  static void AddTone(PcmBuffer& into, const Tone& tone, double atSeconds, bool wrap = false);
  static void Mix(PcmBuffer& into, const PcmBuffer& from, float gain = 1.f, double atSeconds = 0.0);
  static void LowPass(PcmBuffer& buffer, float cutoffHz, bool looped = false);
  static void HighPass(PcmBuffer& buffer, float cutoffHz);
  static void LowPassSweep(PcmBuffer& buffer, float fromHz, float toHz);  // exponential sweep
  static void Normalize(PcmBuffer& buffer, float peak = 0.8f);
  static void FadeOut(PcmBuffer& buffer, double seconds);
  static float MidiToHz(float note);

  // Recipes: short effects at SAMPLE_RATE, normalised.
  static PcmBuffer Blip(float freqHz = 880.f, float seconds = 0.08f);  // short square beep
  static PcmBuffer Pop(float freqHz = 500.f);                          // bubbly rising pop
  static PcmBuffer Whoosh(float seconds = 0.35f, uint32_t seed = 1);   // swept noise
  static PcmBuffer Chime(std::span<const float> notesHz, float spacingSeconds = 0.08f,
                         float ringSeconds = 0.7f);                  // bell arpeggio
  static PcmBuffer Coin(float freqHz = 988.f);                       // two-step coin
  static PcmBuffer Firework(uint32_t seed = 1);                      // whistle, bang, crackle
  static PcmBuffer Click(float freqHz = 2200.f);                     // tiny tick for buttons
  static PcmBuffer Thud(float freqHz = 80.f, uint32_t seed = 1);     // soft low knock
  static PcmBuffer Swoosh(float fromHz, float toHz, float seconds);  // tonal slide (pop-ups)
  // A seamless loop: its last sample runs on into its first.
  static PcmBuffer MusicLoop(const MusicPattern& pattern);
  static ClipShape MusicLoopShape(const MusicPattern& pattern);  // what MusicLoop makes, at once
};

}  // namespace engine
