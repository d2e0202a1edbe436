#pragma once
// The whole engine in one call: the systems of a running game in frame order, and every engine
// type that content files can name. The app and the game's scenario tests both start here.
#include "engine/content/registry.h"
#include "engine/core/engine.h"

namespace engine {

enum class SoundOutput { Silent, Device };

struct RuntimeOptions {
  SoundOutput sound = SoundOutput::Silent;
};

// Input, user-interface events, physics, tweens, drawing (headless until a backend is set) and
// audio, each added once.
void InstallEngineSystems(Engine& engine, const RuntimeOptions& options = {});

// The components, records, enums and asset loaders of every engine module.
void RegisterEngineTypes(TypeRegistry& registry);

}  // namespace engine
