/*
 * Plays a clip on this player's source, either once or as music. A one-shot runs as a routine that
 * waits out the clip and then gives the player back; a music play stores its settings, from which
 * ToggleMusic later restores the volume.
 */
#include "game/core/audio_source_controller.h"

#include "game/core/player_prefs.h"
#include "game/core/wait.h"

namespace Core {

bool AudioSourceController::MusicOn() { return PlayerPrefs::GetInt(MUSIC_KEY, 0) != 0; }

void AudioSourceController::PlayOnce(const engine::AudioClipPtr& clip, AudioClipSettings settings) {
  if (auto* s = source.Get()) {
    s->loop = false;
    s->volume = _effectsMuted ? 0.f : settings.volume;
    s->pitch = settings.pitch;
  }
  StartRoutine(PlayClipOnce(clip), "PlayClipOnce");
}

// By value, so the coroutine keeps its own reference to the clip across the wait.
engine::Routine AudioSourceController::PlayClipOnce(engine::AudioClipPtr clip) {
  // A null clip skips the wait and returns the player at once.
  if (clip) {
    if (auto* s = source.Get()) s->PlayOneShot(clip);
    // Game seconds, whatever the pitch: the player stays out while time stands still.
    co_await Utils::Wait::ForSeconds(static_cast<float>(clip->Length()));
  }
  ReturnToPool();
}

void AudioSourceController::PlayLoop(const engine::AudioClipPtr& clip, AudioClipSettings settings) {
  _settings = settings;
  auto* s = source.Get();
  if (!s) return;
  s->loop = settings.doLoop;
  s->volume = MusicOn() ? settings.volume : 0.f;
  s->pitch = settings.pitch;
  s->clip = clip;
  s->Play();
}

void AudioSourceController::ToggleMusic() {
  if (auto* s = source.Get()) s->volume = MusicOn() ? _settings.volume : 0.f;
}

}  // namespace Core
