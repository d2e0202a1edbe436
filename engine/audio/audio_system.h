#pragma once
// AudioSystem: the engine system behind every AudioSource. It owns the sound backend, a fixed
// pool of voices and the clip library. Voice state (what plays, where it is) is kept here and
// advanced by each frame's unscaled delta, so the game sees the same IsPlaying/Time with real
// sound, a loopback device or no sound at all. When every voice is busy a new sound takes the
// oldest one-shot's voice, else the oldest non-looping clip's; looping clips are never taken.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/object.h"
#include "engine/core/system.h"

namespace engine {

class AudioSource;

enum class AudioOutput {
  Silent,  // no sound; state and positions as with sound
  Device,  // OpenAL's default device (or deviceName); silent, with one warning, when there is none
  Loopback,  // OpenAL mixing into buffers on request (tests); silent when the extension is missing
};

struct AudioConfig {
  AudioConfig(AudioOutput out = AudioOutput::Silent)
      : output(out) {}  // implicit: AudioSystem(AudioOutput::Device)
  AudioOutput output;
  int voiceCount = 32;
  std::string deviceName;    // Device: empty for the default device
  int loopbackRate = 44100;  // Loopback: mix rate
};

class AudioSystem final : public System {
 public:
  explicit AudioSystem(AudioConfig config = {});
  explicit AudioSystem(std::unique_ptr<AudioBackend> backend);  // a backend chosen by the caller
  ~AudioSystem() override;

  static AudioSystem* Current();  // the current engine's audio system, or null

  void Run(FrameStage stage, float fixedDeltaSeconds) override;

  AudioBackend& Backend() { return *_backend; }
  template <typename T>
  T* BackendAs() {
    return dynamic_cast<T*>(_backend.get());
  }
  AudioClipLibrary& Clips() { return _clips; }
  void PrepareAll();  // hands every library clip to the backend now, not on its first play

  float MasterVolume() const { return _masterVolume; }
  void SetMasterVolume(float volume);

  int VoiceCount() const { return static_cast<int>(_voices.size()); }
  int ActiveVoiceCount() const;
  struct Stats {
    int64_t voicesStarted = 0;
    int64_t voicesStolen = 0;
    int64_t requestsDropped = 0;  // every voice busy with a looping clip
  };
  const Stats& GetStats() const { return _stats; }

 private:
  friend class AudioSource;
  struct Voice {
    Ref<AudioSource> owner;
    AudioClipPtr clip;
    double position = 0;  // seconds into the clip
    float volumeScale = 1.f;
    uint64_t serial = 0;  // start order; 0 while free
    bool oneShot = false;
    bool paused = false;
    VoiceParams sent;  // what the backend was last told
  };

  int StartVoice(AudioSource& owner, const AudioClipPtr& clip, bool oneShot, float volumeScale,
                 double offsetSeconds, int reuseVoice);
  void RestartVoice(int voice, double offsetSeconds);
  void ReleaseVoice(int voice);
  void ReleaseVoicesOf(const AudioSource& owner);
  void PauseVoicesOf(const AudioSource& owner, bool paused);
  bool AnyPlayingOf(const AudioSource& owner) const;
  bool IsVoice(int voice, uint64_t serial) const;
  const Voice& VoiceAt(int voice) const { return _voices[static_cast<size_t>(voice)]; }
  VoiceParams ParamsFor(const Voice& v, const AudioSource& owner) const;
  int ChooseVoice();
  void Advance(double seconds);

  std::unique_ptr<AudioBackend> _backend;
  std::vector<Voice> _voices;
  AudioClipLibrary _clips;
  uint64_t _nextSerial = 1;
  float _masterVolume = 1.f;
  Stats _stats;
};

}  // namespace engine
