/*
 * Builds clips from samples already in hand or from a future, and files them by name in a map.
 * Clips built from samples are ready at once. One built from a future stays pending until an
 * accessor needs its samples; TakePending then collects them once, converts them to the stored
 * format and marks the clip ready. Init derives frame count and length on both paths.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

namespace engine {

namespace {
// Atomic, so clips made on different threads still get distinct ids; counting starts at 1.
std::atomic<uint64_t> g_nextClipId{1};
}

AudioClip::AudioClip(std::string name, PcmBuffer pcm)
    : AudioClip(std::move(name), pcm.sampleRate, pcm.channels, std::move(pcm.samples)) {}

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
    : _name(std::move(name)),
      _id(g_nextClipId++),
      _sampleRate(sampleRate),
      _channels(channels),
      _format(SampleFormat::Float32),
      _float(std::move(samples)) {
  Init(_float.size());
}

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples)
    : _name(std::move(name)),
      _id(g_nextClipId++),
      _sampleRate(sampleRate),
      _channels(channels),
      _format(SampleFormat::Int16),
      _int16(std::move(samples)) {
  Init(_int16.size());
}

AudioClip::AudioClip(std::string name, std::future<PcmBuffer> pcm, SampleFormat stored)
    : _name(std::move(name)),
      _id(g_nextClipId++),
      _format(stored),
      _pending(std::move(pcm)),
      _ready(false) {
  assert(_pending.valid() && "a pending clip needs its samples' future");
}

AudioClip::AudioClip(std::string name, std::future<PcmBuffer> pcm, SampleFormat stored,
                     ClipShape shape)
    : AudioClip(std::move(name), std::move(pcm), stored) {
  // Rate and channels must be set before Init, which divides by both. 88200 stereo frames at 44100
  // Hz pass 176400 values and give back 88200 frames, 2 seconds.
  _sampleRate = shape.sampleRate;
  _channels = shape.channels;
  Init(shape.frames * static_cast<size_t>(shape.channels));
  _shapeGiven = true;
}

void AudioClip::TakePending() const {
  // Threads arriving together block here until one has finished. A deferred future runs its work
  // inside get(), on the calling thread.
  std::call_once(_taken, [this] {
    PcmBuffer pcm = _pending.get();
    // A given shape is read without waiting, from any thread: it is checked, never written.
    if (_shapeGiven)
      assert(pcm.sampleRate == _sampleRate && pcm.channels == _channels &&
             pcm.Frames() == _frames && "the samples made have the shape the clip was given");
    // Clamping comes first because 1.5 would scale to 49151, beyond int16; clamped, it becomes
    // 32767.
    if (_format == SampleFormat::Int16) {
      _int16.resize(pcm.samples.size());
      for (size_t i = 0; i < pcm.samples.size(); ++i)
        _int16[i] =
            static_cast<int16_t>(std::lround(std::clamp(pcm.samples[i], -1.f, 1.f) * 32767.f));
    } else {
      _float = std::move(pcm.samples);
    }
    if (!_shapeGiven) {
      _sampleRate = pcm.sampleRate;
      _channels = pcm.channels;
      Init(_format == SampleFormat::Int16 ? _int16.size() : _float.size());
    }
    _pending = {};
    // Stored last: the release pairs with the acquire load in Ready(), so a thread that sees true
    // also sees the samples and shape written above.
    _ready.store(true, std::memory_order_release);
  });
}

// Must not go through Ready(): it also runs inside TakePending's call_once, which would then wait
// on itself.
void AudioClip::Init(size_t valueCount) const {
  assert((_channels == 1 || _channels == 2) && "a clip is mono or stereo");
  assert(_sampleRate > 0 && "a clip needs a positive sample rate");
  assert(valueCount % static_cast<size_t>(_channels) == 0 && "samples must hold whole frames");
  _frames = valueCount / static_cast<size_t>(_channels);
  _length = static_cast<double>(_frames) / _sampleRate;
}

float AudioClip::SampleAt(size_t frame, int channel) const {
  Ready();
  assert(frame < _frames && channel >= 0 && channel < _channels);
  // Frames are interleaved: in stereo, frame 3, channel 1 is value 7.
  size_t i = frame * static_cast<size_t>(_channels) + static_cast<size_t>(channel);
  return _format == SampleFormat::Float32 ? _float[i] : static_cast<float>(_int16[i]) / 32768.f;
}

float AudioClip::Peak() const {
  Ready();
  // Only the vector matching the format holds values, so the other loop does nothing; an empty
  // clip gives 0.
  float peak = 0;
  for (float v : _float) peak = std::max(peak, std::fabs(v));
  for (int16_t v : _int16) peak = std::max(peak, std::fabs(static_cast<float>(v) / 32768.f));
  return peak;
}

AudioClipPtr AudioClipLibrary::Add(AudioClipPtr clip) {
  assert(clip && "adding a null clip");
  // A replaced clip lives on while a source or voice still shares it.
  _clips[clip->Name()] = clip;
  return clip;
}

AudioClipPtr AudioClipLibrary::Add(std::string name, PcmBuffer pcm) {
  return Add(std::make_shared<AudioClip>(std::move(name), std::move(pcm)));
}

AudioClipPtr AudioClipLibrary::Find(std::string_view name) const {
  auto it = _clips.find(name);
  return it == _clips.end() ? nullptr : it->second;
}

bool AudioClipLibrary::Remove(std::string_view name) {
  auto it = _clips.find(name);
  if (it == _clips.end()) return false;
  _clips.erase(it);
  return true;
}

std::vector<std::string> AudioClipLibrary::Names() const {
  std::vector<std::string> names;
  names.reserve(_clips.size());
  for (const auto& [name, clip] : _clips) names.push_back(name);
  return names;
}

}  // namespace engine
