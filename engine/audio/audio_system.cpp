/*
 * Keeps a pool of voices whose state is advanced by the frame clock and mirrored to a backend,
 * which is told what to play but never asked where it is. StartVoice fills a slot, Advance moves
 * positions, sends changed parameters and frees finished voices, and ReleaseVoice is the one way
 * back to free. A nonzero serial marks a slot as busy, orders voices by age and lets a source
 * detect that its slot has gone to another sound. Run does its work in the Render stage, with
 * Advance before the backend's EndFrame.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/audio/openal_backend.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/time/time.h"

namespace engine {

namespace {

// A voice counts as over within this much of its clip's end, so 30 frames of 1/60 s finish a
// 0.5 s clip although the sum of the deltas falls a rounding error short.
constexpr double END_EPSILON = 1e-6;

// Falls back to the silent backend when the wanted output cannot be opened, so the result is never
// null and playback state still advances.
std::unique_ptr<AudioBackend> MakeBackend(const AudioConfig& config) {
  assert(config.voiceCount > 0);
  switch (config.output) {
    case AudioOutput::Silent:
      break;
    case AudioOutput::Device:
      if (auto backend = OpenALBackend::OpenDevice(config.voiceCount, config.deviceName))
        return backend;
      LogWarning("audio: no sound device{}, playing silently",
                 config.deviceName.empty() ? std::string() : " '" + config.deviceName + "'");
      break;
    case AudioOutput::Loopback:
      if (auto backend = OpenALBackend::OpenLoopback(config.voiceCount, config.loopbackRate))
        return backend;
      LogWarning("audio: no OpenAL loopback device, playing silently");
      break;
  }
  return std::make_unique<SilentBackend>(config.voiceCount);
}

}  // namespace

AudioSystem::AudioSystem(AudioConfig config) : AudioSystem(MakeBackend(config)) {}

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : _backend(std::move(backend)) {
  assert(_backend && "an audio system needs a backend");
  // The pool follows the backend's count, not the configured one: a device that grants 16 of 32
  // voices gives 16 slots.
  _voices.resize(static_cast<size_t>(_backend->VoiceCount()));
}

AudioSystem::~AudioSystem() {
  for (int v = 0; v < VoiceCount(); ++v) ReleaseVoice(v);
}

AudioSystem* AudioSystem::Current() {
  return Engine::HasCurrent() ? Engine::Current().Get<AudioSystem>() : nullptr;
}

void AudioSystem::PrepareAll() {
  for (const auto& [name, clip] : _clips.All()) _backend->Prepare(*clip);
}

void AudioSystem::SetMasterVolume(float volume) { _masterVolume = std::clamp(volume, 0.f, 1.f); }

int AudioSystem::ActiveVoiceCount() const {
  int n = 0;
  for (const Voice& v : _voices) n += v.serial != 0;
  return n;
}

// The source's own gain is clamped before the master volume is applied: volume 0.8 with scale 2
// gives 1.6, clamped to 1, and a master volume of 0.5 then yields 0.5.
VoiceParams AudioSystem::ParamsFor(const Voice& v, const AudioSource& owner) const {
  VoiceParams p;
  p.gain = _masterVolume * owner.EffectiveGain(v.volumeScale);
  p.pitch = owner.EffectivePitch();
  p.loop = !v.oneShot && owner.loop;
  return p;
}

// Returns a free slot at once, else steals by lowest serial. With a looping clip at serial 3, a
// plain clip at 5 and a one-shot at 9, the one-shot goes although it is the newest. Returns -1 if
// nothing may be taken.
int AudioSystem::ChooseVoice() {
  int oldestOneShot = -1, oldestOnce = -1;
  for (int i = 0; i < VoiceCount(); ++i) {
    const Voice& v = _voices[static_cast<size_t>(i)];
    if (v.serial == 0) return i;
    if (v.oneShot) {
      if (oldestOneShot < 0 || v.serial < VoiceAt(oldestOneShot).serial) oldestOneShot = i;
    } else if (AudioSource* owner = v.owner.Get(); owner && !owner->loop) {
      if (oldestOnce < 0 || v.serial < VoiceAt(oldestOnce).serial) oldestOnce = i;
    }
  }
  int chosen = oldestOneShot >= 0 ? oldestOneShot : oldestOnce;
  if (chosen < 0) return -1;
  ++_stats.voicesStolen;
  ReleaseVoice(chosen);
  return chosen;
}

int AudioSystem::StartVoice(AudioSource& owner, const AudioClipPtr& clip, bool oneShot,
                            float volumeScale, double offsetSeconds, int reuseVoice) {
  assert(clip);
  int index = reuseVoice >= 0 ? reuseVoice : ChooseVoice();
  if (index < 0) {
    ++_stats.requestsDropped;
    return -1;
  }
  Voice& v = _voices[static_cast<size_t>(index)];
  v.owner = Ref<AudioSource>(owner);
  v.clip = clip;
  v.position = std::clamp(offsetSeconds, 0.0, clip->Length());
  v.volumeScale = volumeScale;
  v.serial = _nextSerial++;
  v.oneShot = oneShot;
  v.paused = false;
  // ParamsFor reads volumeScale and oneShot from the voice, so both must be set before this.
  v.sent = ParamsFor(v, owner);
  _backend->Start(index, v.clip, v.sent, v.position);
  ++_stats.voicesStarted;
  return index;
}

void AudioSystem::RestartVoice(int voice, double offsetSeconds) {
  Voice& v = _voices[static_cast<size_t>(voice)];
  v.position = std::clamp(offsetSeconds, 0.0, v.clip->Length());
  _backend->Start(voice, v.clip, v.sent, v.position);
  // The backend's Start sets the voice playing, so a paused voice has to be paused again after a
  // seek. The serial stays the same, which keeps the owner's handle valid.
  if (v.paused) _backend->Pause(voice);
}

void AudioSystem::ReleaseVoice(int voice) {
  Voice& v = _voices[static_cast<size_t>(voice)];
  if (v.serial == 0) return;
  _backend->Stop(voice);
  v.owner.Reset();
  v.clip.reset();
  // From here IsVoice fails for any handle to this voice, so its former owner cannot seek or
  // release whatever plays in the slot next.
  v.serial = 0;
  v.paused = false;
}

void AudioSystem::ReleaseVoicesOf(const AudioSource& owner) {
  for (int i = 0; i < VoiceCount(); ++i)
    if (_voices[static_cast<size_t>(i)].serial != 0 &&
        _voices[static_cast<size_t>(i)].owner.Get() == &owner)
      ReleaseVoice(i);
}

void AudioSystem::PauseVoicesOf(const AudioSource& owner, bool paused) {
  for (int i = 0; i < VoiceCount(); ++i) {
    Voice& v = _voices[static_cast<size_t>(i)];
    // Skipping voices already in the wanted state means the backend hears only of real changes.
    if (v.serial == 0 || v.paused == paused || v.owner.Get() != &owner) continue;
    v.paused = paused;
    if (paused)
      _backend->Pause(i);
    else
      _backend->Resume(i);
  }
}

bool AudioSystem::AnyPlayingOf(const AudioSource& owner) const {
  for (const Voice& v : _voices)
    if (v.serial != 0 && !v.paused && v.owner.Get() == &owner) return true;
  return false;
}

bool AudioSystem::IsVoice(int voice, uint64_t serial) const {
  return voice >= 0 && voice < VoiceCount() && serial != 0 && VoiceAt(voice).serial == serial;
}

void AudioSystem::Advance(double seconds) {
  for (int i = 0; i < VoiceCount(); ++i) {
    Voice& v = _voices[static_cast<size_t>(i)];
    if (v.serial == 0) continue;
    AudioSource* owner = v.owner.Get();
    if (!owner || !owner->IsActiveAndEnabled()) {  // its OnDisable normally got here first
      ReleaseVoice(i);
      continue;
    }
    VoiceParams p = ParamsFor(v, *owner);
    if (p.gain != v.sent.gain || p.pitch != v.sent.pitch || p.loop != v.sent.loop) {
      v.sent = p;
      _backend->SetParams(i, p);
    }
    // Parameters are sent before this check, so volume changes reach paused voices too; only the
    // position stands still.
    if (v.paused) continue;
    const double length = v.clip->Length();
    v.position += seconds * p.pitch;
    if (v.position + END_EPSILON < length) continue;
    // Wrapping keeps the overshoot: 2.01 s in a 2 s loop becomes 0.01 s. A position within
    // END_EPSILON below the end is left as it is and wraps on the next advance.
    if (p.loop && length > 0)
      v.position = std::fmod(v.position, length);
    else
      ReleaseVoice(i);
  }
}

void AudioSystem::Run(FrameStage stage, float) {
  if (stage != FrameStage::Render) return;
  Advance(Time::UnscaledDeltaTime());
  // Advance comes first so that released voices no longer wait and changed parameters are in place
  // when the backend starts waiting voices.
  _backend->EndFrame();
}

}  // namespace engine
