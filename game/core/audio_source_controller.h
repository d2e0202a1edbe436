#pragma once
// Pooled sound players. A sound effect takes a player from the pool, plays its clip once and the
// player goes back when the clip's length (in game seconds) is over; the level music keeps one
// player and loops on it, muted or not by the stored "Music" setting.
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "game/core/mono_pooled.h"

namespace Core {

// Volume, pitch and loop flag of one sound, authored where the sound is played.
struct AudioClipSettings {
  float volume = 0.f;   // 0..1
  float pitch = 0.f;    // playback speed factor
  bool doLoop = false;  // whether a looped play repeats

  AudioClipSettings() = default;
  AudioClipSettings(float vol, float pitch_, bool doLoop_)
      : volume(vol), pitch(pitch_), doLoop(doLoop_) {}
  friend bool operator==(const AudioClipSettings&, const AudioClipSettings&) = default;
};

class AudioSourceController : public MonoPooled {
 public:
  static constexpr const char* MUSIC_KEY = "Music";  // 0 (or absent): music at volume 0
  // Sound effects (every one-shot play) are silent while muted: the settings panel's switch,
  // stored as "Sound" (0 mutes; absent plays).
  static constexpr const char* SOUND_KEY = "Sound";
  static void SetEffectsMuted(bool muted) { _effectsMuted = muted; }
  static bool EffectsMuted() { return _effectsMuted; }

  engine::Ref<engine::AudioSource> source;  // on the same template node

  MonoPooled* Init() override { return MonoPooled::Init(); }
  // Once, at the settings' volume and pitch whatever "Music" says; back to the pool when over.
  void PlayOnce(const engine::AudioClipPtr& clip, AudioClipSettings settings);
  // On this player for good: looped when settings.doLoop, at the music volume.
  void PlayLoop(const engine::AudioClipPtr& clip, AudioClipSettings settings);
  // Re-applies "Music" to the current looped play; playback goes on either way.
  void ToggleMusic();
  void ReturnToPool() override { MonoPooled::ReturnToPool(); }

  const AudioClipSettings& Settings() const { return _settings; }  // of the last looped play

 private:
  static inline bool _effectsMuted = false;
  engine::Routine PlayClipOnce(engine::AudioClipPtr clip);
  static bool MusicOn();

  AudioClipSettings _settings;
};

}  // namespace Core
