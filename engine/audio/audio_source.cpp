/*
 * Turns calls on a source into voice requests to the current AudioSystem, which holds the playing
 * state. The source itself remembers the slot and serial of its main voice, a pending start offset
 * and the paused flag; one-shots are found again through their owner. The system can take or free
 * a voice without telling the source, so a remembered slot has to pass IsVoice before it is used.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/audio/audio_system.h"
#include "engine/core/node.h"
#include "engine/log/log.h"

namespace engine {

AudioSource::~AudioSource() {
  // Normally released in OnDisable; this covers teardown paths that skip the callbacks.
  if (AudioSystem* system = AudioSystem::Current()) system->ReleaseVoicesOf(*this);
}

AudioSystem* AudioSource::System() const {
  AudioSystem* system = AudioSystem::Current();
  if (!system) {
    static bool warned = false;
    if (!warned) LogWarning("audio: no AudioSystem in the engine, sources stay silent");
    warned = true;
  }
  return system;
}

float AudioSource::EffectivePitch() const { return std::clamp(pitch, MIN_PITCH, MAX_PITCH); }

float AudioSource::EffectiveGain(float volumeScale) const {
  return mute ? 0.f : std::clamp(volume * volumeScale, 0.f, 1.f);
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    LogWarning("audio: cannot play the disabled audio source on '{}'", GetNode().Name());
    return;
  }
  AudioSystem* system = System();
  // A pending SetTime serves one Play. It is used up even when there turns out to be no system or
  // clip.
  const double offset = _startOffset;
  _startOffset = 0;
  _paused = false;
  if (!system) return;
  if (!clip || clip->Samples() == 0) {
    if (system->IsVoice(_mainVoice, _mainSerial)) system->ReleaseVoice(_mainVoice);
    _mainVoice = -1;
    return;
  }
  system->PauseVoicesOf(*this, false);
  // A replay keeps the voice it has, so restarting music never competes for a slot.
  int reuse = system->IsVoice(_mainVoice, _mainSerial) ? _mainVoice : -1;
  _mainVoice = system->StartVoice(*this, clip, false, 1.f, offset, reuse);
  // StartVoice gives a new serial even to a reused voice, so it must be read back or IsVoice would
  // reject the slot.
  _mainSerial = _mainVoice >= 0 ? system->VoiceAt(_mainVoice).serial : 0;
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  if (!oneShot) {
    LogWarning("audio: PlayOneShot without a clip on '{}'", GetNode().Name());
    return;
  }
  if (!IsActiveAndEnabled()) {
    LogWarning("audio: cannot play the disabled audio source on '{}'", GetNode().Name());
    return;
  }
  AudioSystem* system = System();
  if (!system || oneShot->Samples() == 0) return;
  system->StartVoice(*this, oneShot, true, std::max(volumeScale, 0.f), 0.0, -1);
  // StartVoice begins unpaused, so a one-shot added to a paused source is held here until UnPause
  // or Play.
  if (_paused) system->PauseVoicesOf(*this, true);
}

void AudioSource::Stop() {
  _paused = false;
  _startOffset = 0;
  if (AudioSystem* system = AudioSystem::Current()) system->ReleaseVoicesOf(*this);
  _mainVoice = -1;
  _mainSerial = 0;
}

void AudioSource::Pause() {
  _paused = true;
  if (AudioSystem* system = AudioSystem::Current()) system->PauseVoicesOf(*this, true);
}

void AudioSource::UnPause() {
  _paused = false;
  if (AudioSystem* system = AudioSystem::Current()) system->PauseVoicesOf(*this, false);
}

bool AudioSource::IsPlaying() const {
  AudioSystem* system = AudioSystem::Current();
  return system && system->AnyPlayingOf(*this);
}

double AudioSource::Time() const {
  AudioSystem* system = AudioSystem::Current();
  if (system && system->IsVoice(_mainVoice, _mainSerial))
    return system->VoiceAt(_mainVoice).position;
  return _startOffset;
}

void AudioSource::SetTime(double seconds) {
  // Only the lower bound is applied here; RestartVoice and StartVoice clamp to the clip's length.
  seconds = std::max(seconds, 0.0);
  AudioSystem* system = AudioSystem::Current();
  if (system && system->IsVoice(_mainVoice, _mainSerial))
    system->RestartVoice(_mainVoice, seconds);
  else
    _startOffset = seconds;
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

// Stop also clears the start offset, so a position set earlier does not survive disabling.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

}  // namespace engine
