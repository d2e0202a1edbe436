#include "game/core/game_sounds.h"

#include <array>

#include "engine/audio/audio.h"
#include "engine/audio/synth.h"

namespace Core {

void MakeGameSounds(engine::AudioClipLibrary& library) {
  using engine::Synth;
  if (library.Contains("music")) return;  // made once per library
  // A grocery landing on a shelf: soft for packs, harder for cans and jars, a glassy tick.
  library.Add("settle_soft", Synth::Thud(110.f, 3));
  library.Add("settle_hard", Synth::Thud(180.f, 5));
  library.Add("settle_glass", Synth::Blip(1320.f, 0.06f));
  library.Add("pick", Synth::Pop(420.f));
  library.Add("spend", Synth::Coin(659.f));
  library.Add("earn", Synth::Coin(988.f));
  static constexpr std::array<float, 4> FILLED = {523.25f, 659.25f, 783.99f, 1046.5f};
  library.Add("celebrate", Synth::Chime(FILLED));
  library.Add("firework", Synth::Firework(7));
  library.Add("click", Synth::Click());
  library.Add("star", Synth::Swoosh(600.f, 1400.f, 0.25f));
  library.Add("whoosh", Synth::Whoosh(0.35f, 2));
  library.Add("music", Synth::MusicLoop(engine::MusicPattern::Default()));
}

}  // namespace Core
