/*
 * Prepares an engine in two separate steps: one call adds its systems, the other passes a type
 * registry to each module in turn. Physics, tweens, rendering and audio are added only when Get
 * finds none, so one that the caller added beforehand is kept.
 */
#include "engine/runtime/runtime.h"

#include "engine/audio/audio.h"
#include "engine/audio/register_audio.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/register_render.h"
#include "engine/render/render_system.h"
#include "engine/tween/register_tween.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/ui.h"

namespace engine {

void InstallEngineSystems(Engine& engine, const RuntimeOptions& options) {
  Input::Install(engine);
  UIEventSystem::Install(engine);
  if (!engine.Get<PhysicsWorld>()) engine.AddSystem(std::make_unique<PhysicsWorld>());
  if (!engine.Get<TweenManager>()) engine.AddSystem(std::make_unique<TweenManager>());
  if (!engine.Get<RenderSystem>()) engine.AddSystem(std::make_unique<RenderSystem>());
  // options.sound counts only when the AudioSystem is created here; one already present keeps its
  // own output.
  if (!engine.Get<AudioSystem>())
    engine.AddSystem(std::make_unique<AudioSystem>(
        options.sound == SoundOutput::Device ? AudioOutput::Device : AudioOutput::Silent));
}

void RegisterEngineTypes(TypeRegistry& registry) {
  RegisterTweenTypes(registry);
  RegisterPhysicsTypes(registry);
  RegisterRenderTypes(registry);
  RegisterUITypes(registry);
  RegisterAudioTypes(registry);
}

}  // namespace engine
