#pragma once
// The audio module: clips and the clip library, the AudioSource component, the AudioSystem that
// plays them through OpenAL or silently, and a synthesiser that makes clips in code.
//   AudioSystem& audio = engine.AddSystem(std::make_unique<AudioSystem>(AudioOutput::Device));
//   audio.Clips().Add("pop", Synth::Pop());
//   node.AddComponent<AudioSource>().PlayOneShot(audio.Clips().Find("pop"));
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/register_audio.h"
#include "engine/audio/sound_levels.h"
#include "engine/audio/synth.h"
