#pragma once
// AudioBackend: what the audio system asks of a sound output. The system keeps the authoritative
// play state (which voice plays what, where it is) and tells the backend to mirror it, so every
// backend, the silent one included, shows the game the same IsPlaying and Time.
// Voices are numbered 0..VoiceCount()-1 and fixed for the backend's life.
#include <cstdint>
#include <string_view>

#include "engine/audio/audio_clip.h"

namespace engine {

struct VoiceParams {
  float gain = 1.f;   // 0..1, mute and volume scale already applied
  float pitch = 1.f;  // playback speed, > 0
  bool loop = false;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::string_view Name() const = 0;
  virtual bool Audible() const = 0;  // false: nothing reaches a speaker
  virtual int VoiceCount() const = 0;

  virtual void Prepare(const AudioClip&) {}  // upload ahead of the first play (optional)
  virtual void Start(int voice, const AudioClipPtr& clip, const VoiceParams& params,
                     double offsetSeconds) = 0;
  virtual void SetParams(int voice, const VoiceParams& params) = 0;
  virtual void Pause(int voice) = 0;
  virtual void Resume(int voice) = 0;
  virtual void Stop(int voice) = 0;
  virtual void EndFrame() {}  // once per frame, after the system's updates
};

// No output at all; counts what it was asked so tests can see it.
class SilentBackend final : public AudioBackend {
 public:
  explicit SilentBackend(int voiceCount) : _voices(voiceCount) {}
  std::string_view Name() const override { return "silent"; }
  bool Audible() const override { return false; }
  int VoiceCount() const override { return _voices; }
  void Start(int, const AudioClipPtr&, const VoiceParams&, double) override { ++starts; }
  void SetParams(int, const VoiceParams&) override { ++paramChanges; }
  void Pause(int) override {}
  void Resume(int) override {}
  void Stop(int) override { ++stops; }

  int64_t starts = 0, stops = 0, paramChanges = 0;

 private:
  int _voices;
};

}  // namespace engine
