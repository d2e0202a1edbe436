/*
 * Renders sound effects and a music loop as sample buffers computed from oscillators, envelopes
 * and one-pole filters. A recipe allocates its full length with Silence, describes each partial or
 * layer as a Tone, lets AddTone sum it into the buffer, and scales the result to a chosen peak
 * last, so gains inside a recipe only matter relative to each other. The music loop takes the same
 * path but wraps late tails round to the start. Apart from one constant sine table, state lives
 * within a single call, and noise restarts from its tone's seed, so equal arguments repeat the
 * same samples.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

namespace engine {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int SINE_TABLE_SIZE = 4096;

// Table sine: per-sample std::sin would make start-up synthesis several times slower.
struct SineTable {
  // The extra entry repeats the start of the cycle, so interpolation from the last cell, 4095, can
  // read v[i + 1] without a wrap test.
  float v[SINE_TABLE_SIZE + 1];
  SineTable() {
    for (int i = 0; i <= SINE_TABLE_SIZE; ++i)
      v[i] = static_cast<float>(std::sin(TWO_PI * i / SINE_TABLE_SIZE));
  }
};
const SineTable& Sines() {
  // Built on the first call and constant afterwards; the language makes this initialisation
  // thread-safe.
  static const SineTable table;
  return table;
}

inline float SineOfPhase(const SineTable& table, double phase) {  // phase in [0, 1)
  // Phase 0.25 gives x = 1024, exactly the entry for the crest. A phase of 1 would read past the
  // guard entry, so callers wrap it first.
  double x = phase * SINE_TABLE_SIZE;
  int i = static_cast<int>(x);
  float f = static_cast<float>(x - i);
  return table.v[i] + (table.v[i + 1] - table.v[i]) * f;
}

// xorshift32: tiny, fast and the same on every platform.
struct NoiseSource {
  uint32_t state;
  // Zero is a fixed point of xorshift: the state would stay 0 for ever, so a zero seed is
  // replaced.
  explicit NoiseSource(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
  uint32_t NextBits() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Keeps the top 24 bits, which a float holds exactly, and maps 0..16777215 to -1 up to just
  // below 1.
  float Next() { return static_cast<float>(NextBits() >> 8) * (2.f / 16777216.f) - 1.f; }
  float Range(float lo, float hi) { return lo + (Next() * 0.5f + 0.5f) * (hi - lo); }
};

// Band-limits the jumps of square and saw waves (polynomial BLEP), so high notes do not alias.
inline float PolyBlep(double t, double dt) {
  // t is the phase since the jump and dt the phase step per sample; only the samples within one
  // step of the jump are changed. For a rise from -1 to 1 the correction is +1 just before and -1
  // at the jump, so both sides meet at 0.
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.f;
}

// The share of the distance to the input that the filter covers per sample: 5000 Hz at 44100 gives
// about 0.51, and higher cutoffs approach 1.
inline float OnePoleCoefficient(float cutoffHz, int sampleRate) {
  return 1.f - static_cast<float>(std::exp(-TWO_PI * cutoffHz / sampleRate));
}

PcmBuffer Finish(PcmBuffer buffer, float peak = 0.8f) {
  Synth::Normalize(buffer, peak);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building blocks

float Envelope::At(float t, float heldSeconds) const {
  // The level while the note is held: a linear attack to 1, then a squared curve down to sustain.
  // With sustain 0.6, halfway through the decay gives 0.6 + 0.4 * 0.25 = 0.7.
  auto beforeRelease = [this](float u) {
    if (u < attack) return attack > 0 ? u / attack : 1.f;
    u -= attack;
    if (u < decay) {
      float rest = 1.f - u / decay;
      return sustain + (1.f - sustain) * rest * rest;
    }
    return sustain;
  };
  if (t < 0) return 0.f;
  const float releaseStart = ReleaseStart(heldSeconds);
  if (t < releaseStart) return beforeRelease(t);
  // Release starts from the level actually reached, so a note let go in mid-decay does not jump to
  // sustain first.
  float level = beforeRelease(releaseStart);
  if (release <= 0) return 0.f;
  // Squaring makes the tail land on zero with no slope: halfway through the release a quarter of
  // the level is left.
  float rest = 1.f - (t - releaseStart) / release;
  return rest <= 0 ? 0.f : level * rest * rest;
}

float Synth::MidiToHz(float note) { return 440.f * std::pow(2.f, (note - 69.f) / 12.f); }

namespace {
size_t FramesOf(double seconds, int sampleRate) {
  // Negative lengths become 0 before the cast, which would otherwise turn them into a huge size.
  return static_cast<size_t>(std::max(0L, std::lround(seconds * sampleRate)));
}
}  // namespace

PcmBuffer Synth::Silence(double seconds, int sampleRate) {
  PcmBuffer b;
  b.sampleRate = sampleRate;
  b.channels = 1;
  b.samples.assign(FramesOf(seconds, sampleRate), 0.f);
  return b;
}

void Synth::AddTone(PcmBuffer& into, const Tone& tone, double atSeconds, bool wrap) {
  assert(into.channels == 1 && "the synthesiser works in mono");
  const int rate = into.sampleRate;
  const long size = static_cast<long>(into.samples.size());
  if (size == 0) return;
  // Covers the release too, so the tone outlasts heldSeconds.
  const long count = std::lround(tone.Seconds() * rate);
  const long start = std::lround(atSeconds * rate);
  if (count <= 0) return;

  const SineTable& sines = Sines();
  NoiseSource noise(tone.seed);
  // In cycles per sample, just under the Nyquist limit of 0.5. Small steps also let a single
  // subtraction bring the phase back into range below.
  const double nyquistInc = 0.49;
  double inc = std::min(static_cast<double>(tone.freqHz) / rate, nyquistInc);
  // The count-th root of the frequency ratio, applied once per sample: 300 to 1100 Hz passes about
  // 574 Hz, the geometric mean, at the midpoint. Both ends must be positive, or the pitch stays
  // constant.
  const double sweep =
      tone.endFreqHz > 0 && tone.freqHz > 0
          ? std::pow(static_cast<double>(tone.endFreqHz) / tone.freqHz, 1.0 / count)
          : 1.0;
  const double vibratoInc = static_cast<double>(tone.vibratoHz) / rate;
  const float vibratoDepth = tone.vibratoSemitones * 0.0578f;  // 2^(s/12) - 1 for small s
  // A coefficient of 1 makes the low-pass hand its input straight through, so the loop needs no
  // branch for it; 0 for the high-pass skips that filter.
  const float lowA = tone.lowPassHz > 0 ? OnePoleCoefficient(tone.lowPassHz, rate) : 1.f;
  const float highA = tone.highPassHz > 0 ? OnePoleCoefficient(tone.highPassHz, rate) : 0.f;
  // Keeps a pulse from narrowing to nothing at either extreme.
  const float duty = std::clamp(tone.duty, 0.05f, 0.95f);
  const float invRate = 1.f / static_cast<float>(rate);

  // Loop state is stepped, not recomputed: modulo, floor and the envelope's branches per sample
  // made the music loop several times slower.
  long index = start;
  if (wrap) {
    index %= size;
    // The C++ remainder keeps the sign: start -3 in a buffer of 10 gives -3, which must become 7.
    if (index < 0) index += size;
  }
  double phase = 0, vibratoPhase = 0;
  float low = 0, high = 0;
  constexpr long ENVELOPE_STEP = 16;  // the envelope is exact every 16 samples, linear between
  float envelopeNow = tone.envelope.At(0.f, tone.heldSeconds), envelopeSlope = 0.f;
  // One loop per wave shape, so the shape is not decided again for every sample.
  auto render = [&](auto shape) {
    constexpr Wave W = decltype(shape)::value;
    for (long k = 0; k < count; ++k) {
      if (k % ENVELOPE_STEP == 0) {
        const float next =
            tone.envelope.At(static_cast<float>(k + ENVELOPE_STEP) * invRate, tone.heldSeconds);
        // Evaluated afresh for each block instead of carrying on from the slope, so rounding
        // errors do not build up.
        envelopeNow = tone.envelope.At(static_cast<float>(k) * invRate, tone.heldSeconds);
        envelopeSlope = (next - envelopeNow) / ENVELOPE_STEP;
      }
      // The index only grows, so nothing after this point could land in the buffer.
      if (!wrap && index >= size) break;
      float s;
      if constexpr (W == Wave::Sine) {
        s = SineOfPhase(sines, phase);
      } else if constexpr (W == Wave::Square) {
        // Phase measured from the falling edge: at phase == duty it is 0. The rising edge adds its
        // correction and the falling edge subtracts it.
        double falling = phase + 1.0 - duty;
        if (falling >= 1.0) falling -= 1.0;
        s = (phase < duty ? 1.f : -1.f) + PolyBlep(phase, inc) - PolyBlep(falling, inc);
      } else if constexpr (W == Wave::Triangle) {
        // Has corners but no jumps, so it needs no PolyBlep. It begins at -1, so it is an attack
        // rising from zero that keeps the onset from stepping.
        s = static_cast<float>(1.0 - 4.0 * std::fabs(phase - 0.5));
      } else if constexpr (W == Wave::Saw) {
        // The saw drops from 1 to -1 at the wrap, hence the minus sign.
        s = static_cast<float>(2.0 * phase - 1.0) - PolyBlep(phase, inc);
      } else {
        s = noise.Next();
      }
      low += lowA * (s - low);
      s = low;
      if (highA > 0) {
        // Tracks the slow part of the already low-passed signal and subtracts it, so setting both
        // cutoffs leaves a band.
        high += highA * (s - high);
        s -= high;
      }
      // A start before the buffer writes nothing yet, but oscillator, noise and filters still
      // advance, so what follows sounds as if the beginning had been played.
      if (index >= 0) into.samples[static_cast<size_t>(index)] += s * tone.gain * envelopeNow;
      envelopeNow += envelopeSlope;
      // A wrapped tone longer than the buffer goes round again and adds onto itself.
      if (++index == size && wrap) index = 0;

      // Vibrato bends a copy of the step; inc keeps the plain pitch, so the sweep does not
      // compound the wobble.
      double step = inc;
      if (vibratoDepth != 0) {
        step *= 1.0 + vibratoDepth * SineOfPhase(sines, vibratoPhase);
        vibratoPhase += vibratoInc;
        if (vibratoPhase >= 1.0) vibratoPhase -= 1.0;
      }
      phase += step;
      if (phase >= 1.0) phase -= 1.0;
      if (sweep != 1.0) inc = std::min(inc * sweep, nyquistInc);
    }
  };
  switch (tone.wave) {
    case Wave::Sine:
      render(std::integral_constant<Wave, Wave::Sine>{});
      break;
    case Wave::Square:
      render(std::integral_constant<Wave, Wave::Square>{});
      break;
    case Wave::Triangle:
      render(std::integral_constant<Wave, Wave::Triangle>{});
      break;
    case Wave::Saw:
      render(std::integral_constant<Wave, Wave::Saw>{});
      break;
    case Wave::Noise:
      render(std::integral_constant<Wave, Wave::Noise>{});
      break;
  }
}

void Synth::Mix(PcmBuffer& into, const PcmBuffer& from, float gain, double atSeconds) {
  assert(into.channels == from.channels && into.sampleRate == from.sampleRate);
  // Rounds to whole frames before multiplying by the channel count, so interleaved channels stay
  // aligned: 1 s of stereo at 44100 is offset 88200.
  const long start = std::lround(atSeconds * into.sampleRate) * into.channels;
  for (size_t i = 0; i < from.samples.size(); ++i) {
    long j = start + static_cast<long>(i);
    if (j < 0) continue;
    if (j >= static_cast<long>(into.samples.size())) break;
    into.samples[static_cast<size_t>(j)] += from.samples[i] * gain;
  }
}

void Synth::LowPass(PcmBuffer& buffer, float cutoffHz, bool looped) {
  const float a = OnePoleCoefficient(cutoffHz, buffer.sampleRate);
  float y = 0;
  // A loop's filter must start in the state its end leaves, or the seam clicks.
  if (looped)
    for (float x : buffer.samples) y += a * (x - y);
  for (float& x : buffer.samples) {
    y += a * (x - y);
    x = y;
  }
}

void Synth::HighPass(PcmBuffer& buffer, float cutoffHz) {
  const float a = OnePoleCoefficient(cutoffHz, buffer.sampleRate);
  float y = 0;
  for (float& x : buffer.samples) {
    // y follows the low frequencies, and what remains after subtracting it is the high-pass. One
    // state runs through all samples, so the buffer is taken as mono.
    y += a * (x - y);
    x -= y;
  }
}

void Synth::LowPassSweep(PcmBuffer& buffer, float fromHz, float toHz) {
  const size_t n = buffer.samples.size();
  if (n == 0) return;
  float y = 0;
  // The factor that takes the cutoff from fromHz to toHz in n equal ratios; both must be positive.
  const double ratio = std::pow(static_cast<double>(toHz) / fromHz, 1.0 / static_cast<double>(n));
  double cutoff = fromHz;
  for (size_t i = 0; i < n; ++i) {
    // The exact coefficient costs an exp per sample; 2*pi*fc/rate is close enough below 1/8 of the
    // rate.
    float a = std::min(1.f, static_cast<float>(TWO_PI * cutoff / buffer.sampleRate));
    y += a * (buffer.samples[i] - y);
    buffer.samples[i] = y;
    cutoff *= ratio;
  }
}

void Synth::Normalize(PcmBuffer& buffer, float peak) {
  float m = 0;
  for (float x : buffer.samples) m = std::max(m, std::fabs(x));
  // Silence has no peak to scale to, and dividing by it would blow up.
  if (m <= 1e-9f) return;
  const float k = peak / m;
  for (float& x : buffer.samples) x *= k;
}

void Synth::FadeOut(PcmBuffer& buffer, double seconds) {
  const size_t n = std::min(buffer.samples.size(),
                            static_cast<size_t>(std::max(0.0, seconds * buffer.sampleRate)));
  const size_t first = buffer.samples.size() - n;
  // Counts to i + 1 so the last sample is exactly 0: four samples get 0.75, 0.5, 0.25 and 0. A
  // fade longer than the buffer covers all of it.
  for (size_t i = 0; i < n; ++i)
    buffer.samples[first + i] *= 1.f - static_cast<float>(i + 1) / static_cast<float>(n);
}

// ---------------------------------------------------------------------------------------------
// Recipes

PcmBuffer Synth::Blip(float freqHz, float seconds) {
  PcmBuffer b = Silence(seconds);
  Tone t;
  t.wave = Wave::Square;
  t.freqHz = freqHz;
  t.endFreqHz = freqHz * 1.06f;
  // Held 0.55 plus release 0.45 fills the buffer exactly, so the tail reaches zero at its end.
  // Keep the two shares summing to 1 when changing either.
  t.heldSeconds = seconds * 0.55f;
  t.envelope = {0.002f, seconds * 0.2f, 0.6f, seconds * 0.45f};
  t.lowPassHz = 5000;
  AddTone(b, t, 0);
  return Finish(std::move(b), 0.6f);
}

PcmBuffer Synth::Pop(float freqHz) {
  const float seconds = 0.12f;
  PcmBuffer b = Silence(seconds);
  Tone body;
  // At the default 500 Hz the pitch rises from 300 to 1100 Hz.
  body.freqHz = freqHz * 0.6f;
  body.endFreqHz = freqHz * 2.2f;
  body.heldSeconds = 0.02f;
  body.envelope = {0.002f, 0.01f, 0.9f, seconds - 0.02f};
  body.gain = 0.8f;
  AddTone(b, body, 0);
  Tone click;
  click.wave = Wave::Noise;
  click.heldSeconds = 0.003f;
  click.envelope = {0.0005f, 0.f, 1.f, 0.006f};
  click.gain = 0.25f;
  click.highPassHz = 2000;
  AddTone(b, click, 0);
  return Finish(std::move(b));
}

PcmBuffer Synth::Whoosh(float seconds, uint32_t seed) {
  PcmBuffer rise = Silence(seconds * 0.45);
  PcmBuffer fall = Silence(seconds * 0.55);
  Tone n;
  n.wave = Wave::Noise;
  n.seed = seed;
  n.heldSeconds = 0;
  // The attack spans the whole first part with no release; the second part is all release. Full
  // level and the brightest cutoff, 2800 Hz, therefore meet at the joint.
  n.envelope = {static_cast<float>(rise.Seconds()), 0.f, 1.f, 0.f};
  n.heldSeconds = static_cast<float>(rise.Seconds());
  AddTone(rise, n, 0);
  LowPassSweep(rise, 250, 2800);
  // A different seed, so the second part does not replay the first part's noise; unsigned overflow
  // simply wraps.
  n.seed = seed * 2654435761u + 1;
  n.envelope = {0.f, 0.f, 1.f, static_cast<float>(fall.Seconds())};
  n.heldSeconds = 0;
  AddTone(fall, n, 0);
  LowPassSweep(fall, 2800, 200);
  PcmBuffer b = Silence(seconds);
  Mix(b, rise);
  Mix(b, fall, 1.f, rise.Seconds());
  return Finish(std::move(b), 0.7f);
}

PcmBuffer Synth::Chime(std::span<const float> notesHz, float spacingSeconds, float ringSeconds) {
  // The last note starts one spacing before the ring time begins, which leaves room for its short
  // attack. Three notes at 0.08 s with a 0.7 s ring make 0.94 s, and the last ends at 0.862 s.
  // With no notes this is plain silence.
  const double length = spacingSeconds * static_cast<double>(notesHz.size()) + ringSeconds;
  PcmBuffer b = Silence(length);
  for (size_t i = 0; i < notesHz.size(); ++i) {
    const double at = spacingSeconds * static_cast<double>(i);
    // Bell partials: the inharmonic 2.76 and 5.4 ratios make it ring rather than beep.
    const float ratios[] = {1.f, 2.76f, 5.4f};
    const float gains[] = {0.5f, 0.16f, 0.06f};
    // Higher partials die away sooner, so the tail mellows towards the fundamental.
    const float rings[] = {1.f, 0.5f, 0.25f};
    for (int p = 0; p < 3; ++p) {
      Tone t;
      t.freqHz = notesHz[i] * ratios[p];
      t.heldSeconds = 0.f;
      t.envelope = {0.002f, 0.f, 1.f, ringSeconds * rings[p]};
      t.gain = gains[p];
      AddTone(b, t, at);
    }
  }
  return Finish(std::move(b));
}

PcmBuffer Synth::Coin(float freqHz) {
  PcmBuffer b = Silence(0.38);
  // Triangle notes with a soft octave partial: bright like a coin, without a square wave's
  // buzz (a square is all peak, and harsh at this pitch).
  auto note = [&b](float hz, float held, float release, double at) {
    Tone t;
    t.wave = Wave::Triangle;
    t.freqHz = hz;
    t.heldSeconds = held;
    t.envelope = {0.001f, 0.f, 1.f, release};
    t.gain = 0.4f;
    AddTone(b, t, at);
    // Reuses the same Tone for the octave, so only what differs is set again.
    t.wave = Wave::Sine;
    t.freqHz = hz * 2.f;
    t.gain = 0.14f;
    t.envelope.release = release * 0.6f;
    AddTone(b, t, at);
  };
  note(freqHz, 0.06f, 0.01f, 0);
  // Starts at 0.065 s, just before the first note's tail ends at 0.07 s, so there is no gap. It
  // ends at 0.365 s, inside the 0.38 s buffer.
  note(freqHz * 4.f / 3.f, 0.04f, 0.26f, 0.065);  // up a fourth
  return Finish(std::move(b), 0.6f);
}

PcmBuffer Synth::Firework(uint32_t seed) {
  // Draws happen in a fixed order: the bang's seed, then seed, gain and start time for each
  // crackle. Adding or moving a draw changes the sound that a given seed makes.
  NoiseSource rng(seed);
  PcmBuffer b = Silence(1.5);
  Tone whistle;
  whistle.freqHz = 700;
  whistle.endFreqHz = 1900;
  whistle.heldSeconds = 0.3f;
  whistle.envelope = {0.05f, 0.f, 1.f, 0.05f};
  whistle.gain = 0.12f;
  whistle.vibratoHz = 18;
  whistle.vibratoSemitones = 0.3f;
  AddTone(b, whistle, 0);

  Tone bang;
  bang.wave = Wave::Noise;
  bang.seed = rng.NextBits();
  bang.heldSeconds = 0.02f;
  bang.envelope = {0.002f, 0.f, 1.f, 0.8f};
  bang.gain = 0.7f;
  bang.lowPassHz = 1400;
  // The whistle is over at 0.35 s, leaving a brief gap before the bang and boom strike together.
  AddTone(b, bang, 0.38);
  Tone boom;
  boom.freqHz = 90;
  boom.endFreqHz = 40;
  boom.heldSeconds = 0.02f;
  boom.envelope = {0.002f, 0.f, 1.f, 0.45f};
  boom.gain = 0.6f;
  AddTone(b, boom, 0.38);

  Tone crackle;
  crackle.wave = Wave::Noise;
  crackle.heldSeconds = 0.004f;
  crackle.envelope = {0.0005f, 0.f, 1.f, 0.012f};
  crackle.highPassHz = 1500;
  for (int i = 0; i < 28; ++i) {
    crackle.seed = rng.NextBits();
    crackle.gain = rng.Range(0.15f, 0.45f);
    // The latest crackle ends near 1.416 s, within the 1.5 s buffer.
    AddTone(b, crackle, rng.Range(0.5f, 1.4f));
  }
  return Finish(std::move(b));
}

PcmBuffer Synth::Click(float freqHz) {
  PcmBuffer b = Silence(0.03);
  Tone t;
  t.freqHz = freqHz;
  // Held for nothing, so the release begins as soon as the attack peaks.
  t.heldSeconds = 0.f;
  t.envelope = {0.0005f, 0.f, 1.f, 0.025f};
  t.gain = 0.6f;
  AddTone(b, t, 0);
  Tone n;
  n.wave = Wave::Noise;
  n.heldSeconds = 0.f;
  n.envelope = {0.0005f, 0.f, 1.f, 0.008f};
  n.gain = 0.3f;
  n.highPassHz = 3000;
  AddTone(b, n, 0);
  return Finish(std::move(b), 0.5f);
}

PcmBuffer Synth::Thud(float freqHz, uint32_t seed) {
  PcmBuffer b = Silence(0.22);
  Tone body;
  // The default 80 Hz falls from 144 to 56 Hz.
  body.freqHz = freqHz * 1.8f;
  body.endFreqHz = freqHz * 0.7f;
  body.heldSeconds = 0.01f;
  body.envelope = {0.002f, 0.f, 1.f, 0.2f};
  body.gain = 0.8f;
  AddTone(b, body, 0);
  Tone n;
  n.wave = Wave::Noise;
  n.seed = seed;
  n.heldSeconds = 0.005f;
  n.envelope = {0.001f, 0.f, 1.f, 0.06f};
  n.gain = 0.5f;
  n.lowPassHz = 500;
  AddTone(b, n, 0);
  return Finish(std::move(b));
}

PcmBuffer Synth::Swoosh(float fromHz, float toHz, float seconds) {
  PcmBuffer b = Silence(seconds);
  Tone t;
  t.wave = Wave::Triangle;
  t.freqHz = fromHz;
  t.endFreqHz = toHz;
  // Half held and half released fills the requested length exactly.
  t.heldSeconds = seconds * 0.5f;
  t.envelope = {seconds * 0.15f, 0.f, 1.f, seconds * 0.5f};
  t.vibratoHz = 9;
  t.vibratoSemitones = 0.25f;
  AddTone(b, t, 0);
  return Finish(std::move(b), 0.6f);
}

// ---------------------------------------------------------------------------------------------
// Music

double MusicPattern::Seconds() const {
  // Eight bars of four beats at 100 bpm last 19.2 s.
  return static_cast<double>(chords.size()) * beatsPerBar * 60.0 / bpm;
}

MusicPattern MusicPattern::Default() {
  // The melody is written for these eight bars of four beats: its last note starts at beat 30 and
  // lasts 2, ending at 32. Changing the number of chords or beats per bar means rewriting it, as
  // later notes wrap to the start.
  MusicPattern p;
  const std::vector<int> major{0, 4, 7}, minor{0, 3, 7};
  // C  Am  F  G  C  Am  Dm  G
  p.chords = {{0, major}, {9, minor}, {5, major}, {7, major},
              {0, major}, {9, minor}, {2, minor}, {7, major}};
  // Semitones above C; E=4 G=7 A=9 B=11 C'=12 D'=14 E'=16.
  p.melody = {
      {0, 1, 4},      {1, 1, 7},         {2, 1.5f, 12}, {3.5f, 0.5f, 11},  // C
      {4, 1.5f, 9},   {5.5f, 0.5f, 7},   {6, 2, 4},                        // Am
      {8, 1, 5},      {9, 1, 9},         {10, 1, 12},   {11, 1, 9},        // F
      {12, 1.5f, 7},  {13.5f, 0.5f, 5},  {14, 2, 2},                       // G
      {16, 1, 4},     {17, 1, 7},        {18, 1, 12},   {19, 1, 16},       // C
      {20, 1.5f, 14}, {21.5f, 0.5f, 12}, {22, 2, 9},                       // Am
      {24, 1, 9},     {25, 1, 12},       {26, 1, 14},   {27, 1, 12},       // Dm
      {28, 1, 11},    {29, 1, 14},       {30, 2, 7},                       // G, back to the top
  };
  return p;
}

ClipShape Synth::MusicLoopShape(const MusicPattern& p) {
  // Must round as Silence does, or the announced shape and the rendered buffer could differ by a
  // frame.
  return {p.sampleRate, 1, FramesOf(p.Seconds(), p.sampleRate)};  // MusicLoop's Silence
}

PcmBuffer Synth::MusicLoop(const MusicPattern& p) {
  assert(p.bpm > 0 && p.beatsPerBar > 0);
  PcmBuffer out = Silence(p.Seconds(), p.sampleRate);
  if (out.samples.empty()) return out;
  const float beat = 60.f / p.bpm;
  const float bar = beat * static_cast<float>(p.beatsPerBar);
  const int bassSteps[] = {0, 7, 12, 7};

  for (size_t b = 0; b < p.chords.size(); ++b) {
    const MusicChord& chord = p.chords[b];
    const double t0 = static_cast<double>(b) * bar;
    const int root = p.keyMidi + chord.root;

    Tone bass;
    bass.wave = Wave::Triangle;
    bass.heldSeconds = beat * 0.7f;
    bass.envelope = {0.006f, 0.1f, 0.6f, 0.08f};
    bass.gain = p.bassGain;
    bass.lowPassHz = 900;
    for (int i = 0; i < p.beatsPerBar; ++i) {
      // One octave below the chord's root; the steps repeat when a bar has more than four beats.
      bass.freqHz = MidiToHz(static_cast<float>(root - 12 + bassSteps[i % 4]));
      AddTone(out, bass, t0 + i * beat, true);
    }

    // Leaves a bar with bass alone, without pad, arpeggio or drums, and keeps count below from
    // being 0 in the remainder.
    if (chord.notes.empty()) continue;
    Tone pad;
    pad.wave = Wave::Triangle;
    // With the 0.4 s release the pad ends 0.25 s into the next bar, exactly the next pad's attack,
    // so chords cross-fade. The last bar's tail wraps into the first.
    pad.heldSeconds = bar - 0.15f;
    pad.envelope = {0.25f, 0.3f, 0.7f, 0.4f};
    pad.gain = p.padGain;
    pad.lowPassHz = 1400;
    for (int n : chord.notes) {
      pad.freqHz = MidiToHz(static_cast<float>(root + n));
      AddTone(out, pad, t0, true);
    }

    Tone pluck;
    pluck.heldSeconds = 0.01f;
    pluck.envelope = {0.003f, 0.f, 1.f, beat * 0.9f};
    const int count = static_cast<int>(chord.notes.size());
    for (int j = 0; j < p.beatsPerBar * 2; ++j) {
      // Two plucks per beat climb the chord, then repeat it an octave up: notes 0, 4, 7 give 0, 4,
      // 7, 12, 16, 19, 0, 4 above root + 12.
      const int note =
          root + 12 + chord.notes[static_cast<size_t>(j % count)] + 12 * ((j / count) % 2);
      pluck.freqHz = MidiToHz(static_cast<float>(note));
      pluck.gain = p.arpeggioGain * (j % 2 ? 0.7f : 1.f);
      AddTone(out, pluck, t0 + j * beat * 0.5, true);
    }

    if (!p.drums) continue;
    Tone kick;
    kick.freqHz = 150;
    kick.endFreqHz = 40;
    kick.heldSeconds = 0.02f;
    kick.envelope = {0.002f, 0.f, 1.f, 0.2f};
    kick.gain = p.drumGain;
    Tone hat;
    hat.wave = Wave::Noise;
    hat.heldSeconds = 0.005f;
    hat.envelope = {0.001f, 0.f, 1.f, 0.04f};
    hat.gain = p.drumGain * 0.22f;
    hat.highPassHz = 6000;
    Tone snare = hat;
    snare.heldSeconds = 0.01f;
    snare.envelope.release = 0.12f;
    snare.gain = p.drumGain * 0.3f;
    snare.highPassHz = 900;
    snare.lowPassHz = 5000;
    for (int i = 0; i < p.beatsPerBar; ++i) {
      const double at = t0 + i * beat;
      // Varies the noise from beat to beat but keeps it repeatable; the + 1 avoids seed 0. Bar 2,
      // beat 3, counted from 0, gives 234, and its snare 241.
      hat.seed = static_cast<uint32_t>(b * 97 + i * 13 + 1);
      // Hats fall between beats, kicks on even beats and snares on odd ones.
      AddTone(out, hat, at + beat * 0.5, true);
      if (i % 2 == 0) {
        AddTone(out, kick, at, true);
      } else {
        snare.seed = hat.seed + 7;
        AddTone(out, snare, at, true);
      }
    }
  }

  // Rendered apart so that the low-pass below softens only the melody.
  PcmBuffer lead = Silence(p.Seconds(), p.sampleRate);
  const float melodyBase = static_cast<float>(p.keyMidi + 12 * p.melodyOctave);
  for (const MusicNote& n : p.melody) {
    Tone t;
    t.wave = Wave::Square;
    t.duty = 0.3f;
    t.freqHz = MidiToHz(melodyBase + static_cast<float>(n.pitch));
    // Less than the written length, so repeated notes are struck apart.
    t.heldSeconds = n.beats * beat * 0.85f;
    t.envelope = {0.01f, 0.12f, 0.7f, 0.12f};
    t.gain = p.melodyGain * n.velocity * 0.5f;
    t.vibratoHz = 5;
    t.vibratoSemitones = 0.12f;
    AddTone(lead, t, n.beat * beat, true);
    // The same note again as a triangle at twice the square's gain: the square adds edge, the
    // triangle body.
    t.wave = Wave::Triangle;
    t.gain = p.melodyGain * n.velocity;
    AddTone(lead, t, n.beat * beat, true);
  }
  LowPass(lead, 2600, true);
  Mix(out, lead);
  // Only after all parts are in, since their sum may exceed 1; the pattern's gains therefore set
  // the balance, not the loudness.
  Normalize(out, p.peak);
  return out;
}

}  // namespace engine
