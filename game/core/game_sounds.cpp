#include "game/core/game_sounds.h"

#include <array>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/audio/audio.h"
#include "engine/audio/synth.h"

namespace Core {

namespace {

constexpr float EFFECT_LOUDNESS = 0.2f;  // -14 dB of full scale
constexpr float EFFECT_PEAK = 0.5f;      // -6 dB

// The music loop takes far longer to synthesise than every effect together and is first heard
// when a level starts. Its length is known without it, and that is all a run that nobody hears
// (tests, tools, benchmarks) asks of it, so it is made when its samples are first needed; where
// it is heard, at once on a thread of its own (where there are threads), so the start does not
// wait for it and whoever plays it first waits only for what is left.
engine::AudioClipPtr Music() {
  static const engine::AudioClipPtr music = [] {
    const engine::MusicPattern pattern = engine::MusicPattern::Default();
    // As int16: the loop is the one long clip, 1.7 MB so instead of 3.4 MB as float.
    return std::make_shared<engine::AudioClip>(
        "music",
        std::async(std::launch::deferred, [pattern] { return engine::Synth::MusicLoop(pattern); }),
        engine::SampleFormat::Int16, engine::Synth::MusicLoopShape(pattern));
  }();
  return music;
}

void MakeMusicAhead(const engine::AudioClipPtr& music) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)music;  // no threads: made when first played
#else
  static std::once_flag started;
  std::call_once(started, [&music] {
    // Detached, not joined: a run that ends before the music is heard need not wait for it. The
    // thread touches only the clip it holds and the synthesiser's constant tables.
    std::thread([clip = music] { clip->AwaitSamples(); }).detach();
  });
#endif
}

// Synthesised once per process: clips never change once made, so every engine of the process
// (tests and benchmarks make many) shares them instead of synthesising them again.
const engine::AudioClipLibrary& GameSounds(bool heard) {
  if (heard) MakeMusicAhead(Music());  // first, so it overlaps the effects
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
    made.Add(Music());
    return made;
  }();
  return sounds;
}

}  // namespace

void MakeGameSounds(engine::AudioClipLibrary& library, bool heard) {
  const engine::AudioClipLibrary& sounds = GameSounds(heard);
  if (library.Contains("music")) return;  // made once per library
  for (const auto& [name, clip] : sounds.All()) library.Add(clip);
}

}  // namespace Core
