#include "game/core/game_sounds.h"

#include <array>

#include "engine/audio/audio.h"
#include "engine/audio/synth.h"

namespace Core {

namespace {

constexpr float EFFECT_LOUDNESS = 0.2f;  // -14 dB of full scale
constexpr float EFFECT_PEAK = 0.5f;      // -6 dB

// Synthesised once per process: clips never change once made, so every engine of the process
// (tests and benchmarks make many) shares them instead of synthesising them again.
const engine::AudioClipLibrary& GameSounds() {
  static const engine::AudioClipLibrary sounds = [] {
    using engine::Synth;
    engine::AudioClipLibrary made;
    // Every effect as loud as the others over its loudest 50 ms, its peaks limited to one
    // ceiling: how loud each one plays is then the volume authored where it is played.
    auto effect = [&made](const char* name, engine::PcmBuffer pcm) {
      engine::LevelTo(pcm, EFFECT_LOUDNESS, EFFECT_PEAK);
      made.Add(name, std::move(pcm));
    };
    // A grocery landing on a shelf: soft for packs, harder for cans and jars, a glassy tick.
    effect("settle_soft", Synth::Thud(110.f, 3));
    effect("settle_hard", Synth::Thud(180.f, 5));
    effect("settle_glass", Synth::Blip(1320.f, 0.06f));
    effect("pick", Synth::Pop(420.f));
    effect("refuse", Synth::Swoosh(420.f, 210.f, 0.14f));  // a grocery that will not go there
    effect("spend", Synth::Coin(659.f));
    effect("earn", Synth::Coin(988.f));
    static constexpr std::array<float, 4> FILLED = {523.25f, 659.25f, 783.99f, 1046.5f};
    effect("celebrate", Synth::Chime(FILLED));
    effect("firework", Synth::Firework(7));
    effect("click", Synth::Click());
    effect("star", Synth::Swoosh(600.f, 1400.f, 0.25f));
    effect("whoosh", Synth::Whoosh(0.35f, 2));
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
