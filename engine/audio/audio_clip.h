#pragma once
// AudioClip: immutable PCM sound data (mono or stereo, float or int16, interleaved) with a name.
// Clips are shared (std::shared_ptr) between sources, the clip library and playing voices.
// A clip may be made before its samples are (long ones are synthesised off the main thread or
// on first use): its accessors then wait for them the first time they are asked, except those
// of a shape given up front (rate, channels, frames), which a silent run needs alone.
// AudioClipLibrary: clips by name, so authored content can refer to a clip by its name.
#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Float PCM as the synthesiser makes it: interleaved frames, values in [-1, 1].
struct PcmBuffer {
  int sampleRate = 44100;
  int channels = 1;            // 1 or 2
  std::vector<float> samples;  // frames * channels values

  size_t Frames() const {
    return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
  }
  double Seconds() const {
    return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0;
  }
};

enum class SampleFormat { Float32, Int16 };

// What a clip made before its samples will hold, when it is known beforehand.
struct ClipShape {
  int sampleRate = 44100;
  int channels = 1;
  size_t frames = 0;
};

class AudioClip : public std::enable_shared_from_this<AudioClip> {
 public:
  AudioClip(std::string name, PcmBuffer pcm);
  AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);
  AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples);
  // Float samples still being made (on another thread, or on first use when `pcm` is deferred),
  // kept as `stored` once they are there: Int16 holds a long clip in half the memory.
  AudioClip(std::string name, std::future<PcmBuffer> pcm,
            SampleFormat stored = SampleFormat::Float32);
  // The same with the samples' shape given: rate, channels, frames and length answer at once,
  // and only the samples themselves wait. The samples made must have that shape.
  AudioClip(std::string name, std::future<PcmBuffer> pcm, SampleFormat stored, ClipShape shape);
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& Name() const { return _name; }
  uint64_t Id() const { return _id; }  // unique per clip for the program's life
  // Everything below waits for the samples of a clip made before them (the first five not when
  // its shape was given).
  int Frequency() const { return Shaped()._sampleRate; }  // frames per second
  int Channels() const { return Shaped()._channels; }
  SampleFormat Format() const { return Shaped()._format; }
  size_t Samples() const { return Shaped()._frames; }  // sample frames (per channel)
  double Length() const { return Shaped()._length; }   // seconds: Samples() / Frequency()
  // Makes the samples of a clip made before them now, on this thread when they were left for
  // their first use (or waits for whoever makes them).
  void AwaitSamples() const { Ready(); }
  bool HasSamples() const { return _ready.load(std::memory_order_acquire); }

  std::span<const float> FloatData() const { return Ready()._float; }    // empty unless Float32
  std::span<const int16_t> Int16Data() const { return Ready()._int16; }  // empty unless Int16
  float SampleAt(size_t frame, int channel = 0) const;                   // as float in [-1, 1]
  float Peak() const;                                                    // largest |sample|

 private:
  void Init(size_t valueCount) const;
  const AudioClip& Ready() const {
    if (!_ready.load(std::memory_order_acquire)) TakePending();
    return *this;
  }
  const AudioClip& Shaped() const { return _shapeGiven ? *this : Ready(); }
  void TakePending() const;
  std::string _name;
  uint64_t _id;
  // Set once, by TakePending, when the clip was made before its samples; read only after
  // `_ready` says they are there.
  mutable int _sampleRate = 0;
  mutable int _channels = 1;
  mutable SampleFormat _format = SampleFormat::Float32;
  mutable size_t _frames = 0;
  mutable double _length = 0;
  mutable std::vector<float> _float;
  mutable std::vector<int16_t> _int16;
  mutable std::future<PcmBuffer> _pending;
  mutable std::once_flag _taken;
  mutable std::atomic<bool> _ready{true};
  bool _shapeGiven = false;  // the fields of the shape are set from the start
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioClipLibrary {
 public:
  // Adds or replaces the clip under its name; returns it.
  AudioClipPtr Add(AudioClipPtr clip);
  AudioClipPtr Add(std::string name, PcmBuffer pcm);
  AudioClipPtr Find(std::string_view name) const;  // null when unknown
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  bool Remove(std::string_view name);
  void Clear() { _clips.clear(); }
  size_t Size() const { return _clips.size(); }
  std::vector<std::string> Names() const;  // sorted
  const std::map<std::string, AudioClipPtr, std::less<>>& All() const { return _clips; }

 private:
  std::map<std::string, AudioClipPtr, std::less<>> _clips;
};

}  // namespace engine
