/*
 * Maps each voice index to one OpenAL source and each clip id to one cached buffer. Start either
 * plays at once through StartNow or, if the samples are not there yet, parks the request in the
 * voice's waiting slot, which EndFrame later turns into a real start. While a slot waits,
 * SetParams, Pause and Resume change the slot and leave the source alone. The vectors of sources,
 * attached clip ids and waiting slots share the voice index and must keep the same size. Methods
 * that touch OpenAL objects rely on MakeCurrent having run first.
 */
#include "engine/audio/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#else
// The browser's OpenAL has no extension header, yet takes float data and answers
// alcGetProcAddress (with null for the loopback calls, which it lacks).
#define AL_FORMAT_MONO_FLOAT32 0x10010
#define AL_FORMAT_STEREO_FLOAT32 0x10011
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_STEREO_SOFT 0x1501
#define ALC_FLOAT_SOFT 0x1406
// These types are filled through alcGetProcAddress, so the loopback functions need not exist when
// the program is linked.
typedef ALCdevice* (*LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar*);
typedef ALCboolean (*LPALCISRENDERFORMATSUPPORTEDSOFT)(ALCdevice*, ALCsizei, ALCenum, ALCenum);
typedef void (*LPALCRENDERSAMPLESSOFT)(ALCdevice*, ALCvoid*, ALCsizei);
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/log/log.h"

namespace engine {

namespace {

// Only one OpenAL context is current per process; every backend call makes its own current.
void* g_currentContext = nullptr;

// Looked up with a null device because this function is needed before any loopback device exists.
LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen() {
  return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

ALCdevice* AsDevice(void* p) { return static_cast<ALCdevice*>(p); }

// OpenAL and the ALSA library below it print a screenful when the machine has no sound card; the
// game says so itself in one line. Start-up is single-threaded, so borrowing fd 2 is safe here.
class QuietStderr {
 public:
  QuietStderr() {
    // Text buffered before the switch must go to the real stderr, not to /dev/null.
    std::fflush(stderr);
    _saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only if the old descriptor was saved; otherwise the destructor could not bring it
    // back.
    if (_saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (_saved >= 0) {
      dup2(_saved, STDERR_FILENO);
      close(_saved);
    }
  }
  // A copy would restore and close the same saved descriptor twice.
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int _saved = -1;
};
ALCcontext* AsContext(void* p) { return static_cast<ALCcontext*>(p); }

}  // namespace

bool OpenALBackend::LoopbackAvailable() {
  // OpenLoopback calls the looked-up function without a null check, relying on both tests here.
  return alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE &&
         LoopbackOpen() != nullptr;
}

std::unique_ptr<OpenALBackend> OpenALBackend::OpenDevice(int voiceCount,
                                                         const std::string& deviceName) {
  ALCdevice* device = nullptr;
  {
    // The inner scope ends right after the open attempt, so stderr is back for everything that
    // follows.
    QuietStderr quiet;
    device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
  }
  if (!device) return nullptr;
  // The backend owns the device from here on: returning null below destroys it, and its destructor
  // closes the device.
  std::unique_ptr<OpenALBackend> backend(new OpenALBackend(device, false));
  if (!backend->CreateContext(nullptr, voiceCount)) return nullptr;
  return backend;
}

std::unique_ptr<OpenALBackend> OpenALBackend::OpenLoopback(int voiceCount, int sampleRate) {
  if (!LoopbackAvailable()) return nullptr;
  ALCdevice* device = LoopbackOpen()(nullptr);
  if (!device) return nullptr;
  std::unique_ptr<OpenALBackend> backend(new OpenALBackend(device, true));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(device, "alcIsRenderFormatSupportedSOFT"));
  if (!supported || !supported(device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) return nullptr;
  // Key and value pairs ended by a 0. Stereo float is what gives RenderLoopback its two floats per
  // frame.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               sampleRate,
                               0};
  if (!backend->CreateContext(attributes, voiceCount)) return nullptr;
  return backend;
}

OpenALBackend::OpenALBackend(void* device, bool loopback) : _device(device), _loopback(loopback) {
  const ALCchar* name = alcGetString(AsDevice(_device), ALC_DEVICE_SPECIFIER);
  _deviceName = name ? name : "";
}

// Succeeds with at least one source. If 32 are asked for and 20 granted, VoiceCount() is 20; with
// none it returns false and the caller drops the backend.
bool OpenALBackend::CreateContext(const int* attributes, int voiceCount) {
  _context = alcCreateContext(AsDevice(_device), attributes);
  if (!_context) {
    LogWarning("audio: OpenAL could not create a context on '{}'", _deviceName);
    return false;
  }
  MakeCurrent();
  // The name as the extension registry spells it: OpenAL Soft ignores case, the browser's does not.
  _floatFormats = alIsExtensionPresent("AL_EXT_float32") == AL_TRUE;
  // 2D sound: the listener sits at the origin and every source plays at it, unattenuated.
  alDistanceModel(AL_NONE);
  _sources.reserve(static_cast<size_t>(voiceCount));
  for (int i = 0; i < voiceCount; ++i) {
    ALuint source = 0;
    // Clears any older error, so the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) break;  // the device has fewer sources: use what there is
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.f, 0.f, 0.f);
    _sources.push_back(source);
  }
  _sourceClip.assign(_sources.size(), 0);
  _waiting.assign(_sources.size(), WaitingVoice{});
  if (static_cast<int>(_sources.size()) < voiceCount)
    LogWarning("audio: OpenAL gave {} of {} voices", _sources.size(), voiceCount);
  return !_sources.empty();
}

// The order matters: OpenAL refuses to delete a buffer that is still attached to a source, and the
// context must go before its device is closed. A backend whose context was never made skips
// straight to closing the device.
OpenALBackend::~OpenALBackend() {
  if (_context) {
    MakeCurrent();
    for (ALuint s : _sources) {
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
    }
    if (!_sources.empty()) alDeleteSources(static_cast<ALsizei>(_sources.size()), _sources.data());
    for (auto& [id, cached] : _buffers) alDeleteBuffers(1, &cached.buffer);
    alcMakeContextCurrent(nullptr);
    // Without this reset, a later context at the same address would pass for the current one and
    // MakeCurrent would skip it.
    g_currentContext = nullptr;
    alcDestroyContext(AsContext(_context));
  }
  alcCloseDevice(AsDevice(_device));
}

void OpenALBackend::MakeCurrent() const {
  if (g_currentContext == _context) return;
  alcMakeContextCurrent(AsContext(_context));
  g_currentContext = _context;
}

// Returns the cached buffer or uploads a new one. On failure it returns 0 and caches nothing, so
// the next start tries again.
unsigned OpenALBackend::BufferFor(const AudioClip& clip) {
  auto it = _buffers.find(clip.Id());
  if (it != _buffers.end()) return it->second.buffer;
  // Swept on a cache miss only, so buffers of dead clips stay until another clip needs uploading.
  SweepExpiredBuffers();

  ALuint buffer = 0;
  alGetError();
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  const bool stereo = clip.Channels() == 2;
  const auto bytes = [](auto span) { return static_cast<ALsizei>(span.size_bytes()); };
  if (clip.Format() == SampleFormat::Int16) {
    alBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.Int16Data().data(),
                 bytes(clip.Int16Data()), clip.Frequency());
  } else if (_floatFormats) {
    alBufferData(buffer, stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32,
                 clip.FloatData().data(), bytes(clip.FloatData()), clip.Frequency());
  } else {
    // Without float support the samples become int16: 0.5 gives 16383, and 1.5 is clamped to 1 and
    // gives 32767 instead of overflowing.
    std::vector<int16_t> converted(clip.FloatData().size());
    for (size_t i = 0; i < converted.size(); ++i)
      converted[i] = static_cast<int16_t>(std::clamp(clip.FloatData()[i], -1.f, 1.f) * 32767.f);
    alBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, converted.data(),
                 static_cast<ALsizei>(converted.size() * sizeof(int16_t)), clip.Frequency());
  }
  if (alGetError() != AL_NO_ERROR) {
    LogWarning("audio: OpenAL refused the data of clip '{}'", clip.Name());
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  // The weak reference lets the clip die while its buffer is cached; its expiry is what the sweep
  // looks for.
  _buffers[clip.Id()] = CachedBuffer{clip.weak_from_this(), buffer};
  return buffer;
}

void OpenALBackend::SweepExpiredBuffers() {
  for (auto it = _buffers.begin(); it != _buffers.end();) {
    if (!it->second.clip.expired()) {
      ++it;
      continue;
    }
    // A source still holding the buffer would make the delete fail.
    for (size_t v = 0; v < _sources.size(); ++v)
      if (_sourceClip[v] == it->first) {
        alSourceStop(_sources[v]);
        alSourcei(_sources[v], AL_BUFFER, 0);
        _sourceClip[v] = 0;
      }
    alDeleteBuffers(1, &it->second.buffer);
    it = _buffers.erase(it);
  }
}

void OpenALBackend::Prepare(const AudioClip& clip) {
  if (!clip.HasSamples()) return;  // uploaded when first played, once they are there
  MakeCurrent();
  BufferFor(clip);
}

// OpenAL needs a pitch above zero. AudioSource already keeps to 0.01 or more, so the floor here
// matters only for other callers.
void OpenALBackend::ApplyParams(unsigned source, const VoiceParams& params) {
  alSourcef(source, AL_GAIN, std::clamp(params.gain, 0.f, 1.f));
  alSourcef(source, AL_PITCH, std::max(params.pitch, 0.001f));
  alSourcei(source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
}

void OpenALBackend::Start(int voice, const AudioClipPtr& clip, const VoiceParams& params,
                          double offsetSeconds) {
  assert(voice >= 0 && voice < VoiceCount() && clip);
  WaitingVoice& waiting = _waiting[static_cast<size_t>(voice)];
  // A new start replaces whatever the voice was still waiting for.
  waiting = {};
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  if (!clip->HasSamples()) {
    // Silences the voice's previous sound, which would otherwise play on during the wait.
    Stop(voice);
    // One thread per clip id: if three voices ask for the same unfinished clip, only the first
    // insert succeeds, and all three start once the samples are there.
    if (_making.insert(clip->Id()).second)
      // Detached: it holds the clip, and a run that ends first need not wait for it.
      std::thread([made = clip] { made->AwaitSamples(); }).detach();
    waiting = {clip, params, offsetSeconds, 0, Clock::now(), false};
    return;
  }
#endif
  StartNow(voice, clip, params, offsetSeconds);
}

void OpenALBackend::StartNow(int voice, const AudioClipPtr& clip, const VoiceParams& params,
                             double offsetSeconds) {
  MakeCurrent();
  ALuint source = _sources[static_cast<size_t>(voice)];
  // OpenAL rejects a buffer change on a playing or paused source, so it is stopped first.
  alSourceStop(source);
  ALuint buffer = BufferFor(*clip);
  // The voice stays silent here, while AudioSystem goes on counting its position.
  if (!buffer) return;
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  _sourceClip[static_cast<size_t>(voice)] = clip->Id();
  ApplyParams(source, params);
  // Set after the buffer, since an offset needs one attached; on a stopped source it takes effect
  // at the next play.
  if (offsetSeconds > 0) alSourcef(source, AL_SEC_OFFSET, static_cast<float>(offsetSeconds));
  alSourcePlay(source);
}

void OpenALBackend::EndFrame() {
  for (int v = 0; v < VoiceCount(); ++v) {
    WaitingVoice& w = _waiting[static_cast<size_t>(v)];
    if (!w.clip || !w.clip->HasSamples()) continue;
    // The slot is emptied before starting, because Pause below would otherwise only mark the slot
    // and leave the source playing.
    const WaitingVoice started = std::move(w);
    w = {};
    double played = started.played;
    if (!started.paused)
      played += std::chrono::duration<double>(Clock::now() - started.since).count();
    // Real time waited is scaled by pitch: offset 1 s plus 0.5 s of waiting at pitch 2 gives 2 s.
    // In a looping clip of 1.5 s that wraps to 0.5 s.
    double offset = started.offset + played * std::max(started.params.pitch, 0.001f);
    const double length = started.clip->Length();
    if (offset >= length) {
      if (!started.params.loop || length <= 0) continue;  // over before it could be heard
      offset = std::fmod(offset, length);
    }
    StartNow(v, started.clip, started.params, offset);
    if (started.paused) Pause(v);
  }
}

void OpenALBackend::SetParams(int voice, const VoiceParams& params) {
  if (WaitingVoice& w = _waiting[static_cast<size_t>(voice)]; w.clip) {
    w.params = params;  // pitch changes while waiting count from now: close enough for a start
    return;
  }
  MakeCurrent();
  ApplyParams(_sources[static_cast<size_t>(voice)], params);
}

void OpenALBackend::Pause(int voice) {
  if (WaitingVoice& w = _waiting[static_cast<size_t>(voice)]; w.clip) {
    // Banks the time since the last start or resume. A wait of 0.3 s, a pause of any length and
    // another 0.2 s count as 0.5 s. The test keeps a second Pause from adding paused time.
    if (!w.paused) w.played += std::chrono::duration<double>(Clock::now() - w.since).count();
    w.paused = true;
    return;
  }
  MakeCurrent();
  alSourcePause(_sources[static_cast<size_t>(voice)]);
}

void OpenALBackend::Resume(int voice) {
  if (WaitingVoice& w = _waiting[static_cast<size_t>(voice)]; w.clip) {
    if (w.paused) w.since = Clock::now();
    w.paused = false;
    return;
  }
  MakeCurrent();
  ALuint source = _sources[static_cast<size_t>(voice)];
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // alSourcePlay on a playing or stopped source would begin again from the start, so only a paused
  // one is resumed.
  if (state == AL_PAUSED) alSourcePlay(source);
}

void OpenALBackend::Stop(int voice) {
  // Emptying the slot keeps samples that arrive later from starting a stopped voice.
  _waiting[static_cast<size_t>(voice)] = {};
  MakeCurrent();
  ALuint source = _sources[static_cast<size_t>(voice)];
  alSourceStop(source);
  // Detaching the buffer lets it be deleted once its clip is gone.
  alSourcei(source, AL_BUFFER, 0);
  _sourceClip[static_cast<size_t>(voice)] = 0;
}

bool OpenALBackend::SourcePlaying(int voice) const {
  if (const WaitingVoice& w = _waiting[static_cast<size_t>(voice)]; w.clip) return !w.paused;
  MakeCurrent();
  ALint state = 0;
  alGetSourcei(_sources[static_cast<size_t>(voice)], AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void OpenALBackend::RenderLoopback(float* out, int frames) {
  assert(_loopback && "RenderLoopback needs a loopback device");
  MakeCurrent();
  static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
      alcGetProcAddress(AsDevice(_device), "alcRenderSamplesSOFT"));
  // If the function is not found, `out` is left untouched.
  if (render) render(AsDevice(_device), out, frames);
}

}  // namespace engine
