#pragma once
// OpenALBackend: sound through OpenAL Soft. A fixed set of OpenAL sources is made when it opens,
// one per voice; clips become OpenAL buffers on first use (or on Prepare) and stay cached while
// the clip lives. Two ways to open it: the default output device, or a loopback device
// (ALC_SOFT_loopback) that mixes into buffers the caller asks for, with no sound card.
// A clip whose samples are still being made (the music loop) never makes a frame wait: its voice
// waits instead, a thread makes the samples (as int16, if so stored), and the voice starts at the
// end of the first frame they are there, as far into the clip as it would have played by then.
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace engine {

class OpenALBackend final : public AudioBackend {
 public:
  // The default output device (or the one named). Null when OpenAL finds no device.
  static std::unique_ptr<OpenALBackend> OpenDevice(int voiceCount,
                                                   const std::string& deviceName = {});
  // A loopback device mixing stereo float at `sampleRate`. Null when the extension is missing.
  static std::unique_ptr<OpenALBackend> OpenLoopback(int voiceCount, int sampleRate = 44100);
  static bool LoopbackAvailable();

  ~OpenALBackend() override;

  std::string_view Name() const override { return _loopback ? "openal-loopback" : "openal"; }
  bool Audible() const override { return !_loopback; }
  int VoiceCount() const override { return static_cast<int>(_sources.size()); }
  const std::string& DeviceName() const { return _deviceName; }
  bool IsLoopback() const { return _loopback; }

  void Prepare(const AudioClip& clip) override;
  void Start(int voice, const AudioClipPtr& clip, const VoiceParams& params,
             double offsetSeconds) override;
  void SetParams(int voice, const VoiceParams& params) override;
  void Pause(int voice) override;
  void Resume(int voice) override;
  void Stop(int voice) override;
  void EndFrame() override;  // starts the voices whose samples have come

  // Loopback only: mixes the next `frames` stereo frames into `out` (2 * frames floats).
  void RenderLoopback(float* out, int frames);
  // Whether OpenAL itself still plays the voice (for checks against the system's state); a
  // voice waiting for its samples counts, unless paused.
  bool SourcePlaying(int voice) const;
  bool Waiting(int voice) const { return _waiting[static_cast<size_t>(voice)].clip != nullptr; }
  size_t CachedBufferCount() const { return _buffers.size(); }

 private:
  struct CachedBuffer {
    std::weak_ptr<const AudioClip> clip;
    unsigned buffer = 0;
  };
  OpenALBackend(void* device, bool loopback);
  bool CreateContext(const int* attributes, int voiceCount);
  void MakeCurrent() const;
  unsigned BufferFor(const AudioClip& clip);
  void SweepExpiredBuffers();
  void ApplyParams(unsigned source, const VoiceParams& params);
  void StartNow(int voice, const AudioClipPtr& clip, const VoiceParams& params,
                double offsetSeconds);

  using Clock = std::chrono::steady_clock;
  struct WaitingVoice {
    AudioClipPtr clip;  // null: not waiting
    VoiceParams params;
    double offset = 0;  // seconds into the clip when asked
    double played = 0;  // seconds it would have played while waiting, up to `since`
    Clock::time_point since;
    bool paused = false;
  };

  void* _device;             // ALCdevice*: the AL headers stay out of this header
  void* _context = nullptr;  // ALCcontext*
  bool _loopback;
  bool _floatFormats = false;
  std::string _deviceName;
  std::vector<unsigned> _sources;
  std::vector<uint64_t> _sourceClip;  // clip id attached to each source, 0 for none
  std::unordered_map<uint64_t, CachedBuffer> _buffers;
  std::vector<WaitingVoice> _waiting;  // one per voice
  std::set<uint64_t> _making;          // clips a thread was started for
};

}  // namespace engine
