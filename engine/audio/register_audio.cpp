/*
 * Binds sound clips and the AudioSource component to the type registry, so content can name a clip
 * and receive a shared pointer to it. The loader turns the requested path into a library entry or
 * an error listing the known names; the clip property goes through ClipRef and SetClip, while the
 * plain fields are registered by member pointer.
 */
#include "engine/audio/register_audio.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/content/registry.h"

namespace engine {

namespace {

AssetRef<AudioClip> ClipRef(const AudioSource& s) {
  return s.clip ? AssetRef<AudioClip>(s.clip->Name(), s.clip) : AssetRef<AudioClip>();
}

void SetClip(AudioSource& s, const AssetRef<AudioClip>& ref) { s.clip = ref.Shared(); }

}  // namespace

void RegisterAudioTypes(TypeRegistry& r, AudioClipLibrary* clips) {
  r.AddAssetLoader<AudioClip>(
      "AudioClip", [clips](const AssetRequest& q) -> Expected<std::shared_ptr<AudioClip>> {
        AudioClipLibrary* library = clips;
        // Resolved on each load, not at registration, so types can be registered before an audio
        // system exists.
        if (!library) {
          AudioSystem* system = AudioSystem::Current();
          if (!system)
            return Unexpected{"audio clip '" + q.path +
                              "': the engine has no audio system to find it in"};
          library = &system->Clips();
        }
        if (AudioClipPtr clip = library->Find(q.path)) return clip;
        std::string known;
        for (const auto& [name, clip] : library->All()) known += (known.empty() ? "" : ", ") + name;
        return Unexpected{"no audio clip named '" + q.path +
                          "' (known: " + (known.empty() ? "none" : known) + ")"};
      });
  r.AddComponent<AudioSource>("AudioSource")
      .Property("clip", &ClipRef, &SetClip)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("mute", &AudioSource::mute);
}

}  // namespace engine
