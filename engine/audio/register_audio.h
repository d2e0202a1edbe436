#pragma once
// Makes the audio module's component loadable from content files. Clips are referred to by their
// name in a clip library: `"clip": "pop"`.
namespace engine {

class TypeRegistry;
class AudioClipLibrary;

// `clips` null: names resolve, at load time, in the current engine's AudioSystem library.
void RegisterAudioTypes(TypeRegistry& registry, AudioClipLibrary* clips = nullptr);

}  // namespace engine
