#pragma once
// The game's sounds, synthesised once at start into the engine's clip library, so content files
// name them ("clip": "settle_soft") and no sound files ship.
namespace engine {
class AudioClipLibrary;
}

namespace Core {

// Clip names: settle_soft, settle_hard, settle_glass, pick, refuse, spend, earn, celebrate,
// firework, click, star, whoosh, music. `heard`: the sounds reach a speaker, so the music loop is
// synthesised at once in the background; otherwise when its samples are first asked for (its
// length is known without them).
void MakeGameSounds(engine::AudioClipLibrary& library, bool heard = true);

}  // namespace Core
