#include "game/core/game_sounds.h"

#include <array>

#include "engine/audio/audio.h"
#include "engine/audio/synth.h"

namespace Core {

namespace {

// Synthesised once per process: clips never change once made, so every engine of the process
// (tests and benchmarks make many) shares them instead of synthesising them again.
const engine::AudioClipLibrary& GameSounds() {
  static const engine::AudioClipLibrary sounds = [] {
    using engine::Synth;
    engine::AudioClipLibrary made;
    // A grocery landing on a shelf: soft for packs, harder for cans and jars, a glassy tick.
    made.Add("settle_soft", Synth::Thud(110.f, 3));
    made.Add("settle_hard", Synth::Thud(180.f, 5));
    made.Add("settle_glass", Synth::Blip(1320.f, 0.06f));
    made.Add("pick", Synth::Pop(420.f));
    made.Add("refuse", Synth::Swoosh(420.f, 210.f, 0.14f));  // a grocery that will not go there
    made.Add("spend", Synth::Coin(659.f));
    made.Add("earn", Synth::Coin(988.f));
    static constexpr std::array<float, 4> FILLED = {523.25f, 659.25f, 783.99f, 1046.5f};
    made.Add("celebrate", Synth::Chime(FILLED));
    made.Add("firework", Synth::Firework(7));
    made.Add("click", Synth::Click());
    made.Add("star", Synth::Swoosh(600.f, 1400.f, 0.25f));
    made.Add("whoosh", Synth::Whoosh(0.35f, 2));
    made.Add("music", Synth::MusicLoop(engine::MusicPattern::Default()));
    return made;
  }();
  return sounds;
}

}  // namespace

void MakeGameSounds(engine::AudioClipLibrary& library) {
  if (library.Contains("music")) return;  // made once per library
  for (const auto& [name, clip] : GameSounds().All()) library.Add(clip);
}

}  // namespace Core
