#pragma once
// AudioSource: a component that plays clips through the engine's AudioSystem. One main clip
// (Play/Stop/Pause, optionally looping) plus any number of overlapping one-shots. Playback runs
// on real (unscaled) time, so a zero time scale does not freeze sound.
// A source plays only while its node is active and it is enabled: disabling either stops it, and
// becoming enabled again with playOnAwake set starts the clip from its beginning.
// Without an AudioSystem in the engine nothing plays and IsPlaying() stays false.
#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace engine {

class AudioSystem;

class AudioSource : public Component {
 public:
  static constexpr float MIN_PITCH = 0.01f;
  static constexpr float MAX_PITCH = 4.f;

  AudioClipPtr clip;        // the main clip, used by Play()
  float volume = 1.f;       // 0..1; changes apply to playing sounds at the end of the frame
  float pitch = 1.f;        // playback speed, clamped to [MIN_PITCH, MAX_PITCH]
  bool loop = false;        // the main clip repeats (one-shots never do)
  bool playOnAwake = true;  // play `clip` each time the source becomes active and enabled
  bool mute = false;        // silences without stopping; positions go on

  ~AudioSource() override;

  void Play();  // main clip from its start (restarts)
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.f);  // over the main clip
  void Stop();   // main clip and one-shots
  void Pause();  // keeps positions
  void UnPause();
  bool IsPlaying() const;  // anything of this source is audible-in-principle (not paused, not over)
  bool IsPaused() const { return _paused; }
  double Time() const;           // seconds into the main clip (0 when stopped)
  void SetTime(double seconds);  // seeks the main clip; before Play, where the next Play starts
  float EffectivePitch() const;
  float EffectiveGain(float volumeScale = 1.f) const;  // volume * scale, 0 when muted

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AudioSystem;
  AudioSystem* System() const;

  int _mainVoice = -1;  // voice slot of the main clip, valid while _mainSerial matches
  uint64_t _mainSerial = 0;
  double _startOffset = 0;  // where the next Play starts (SetTime before Play)
  bool _paused = false;
};

}  // namespace engine
