/*
 * Runs the frame loop: each frame reads the clock, updates the global time state, then drives
 * systems, scene and routines in a fixed order, with zero or more physics steps before the update.
 * A new engine becomes the current one and puts its predecessor back when destroyed, so nested
 * engines must be destroyed in reverse order of creation.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {
Engine* g_engine = nullptr;
}

Engine::Engine(EngineConfig config)
    : _clock(config.clock ? std::move(config.clock) : std::make_unique<DeterministicClock>()),
      _maxSteps(config.maxPhysicsStepsPerFrame),
      _maxDelta(config.maxDeltaSeconds),
      _previous(g_engine) {
  Time::Reset();
  Time::Mutable().fixedDelta = config.fixedDeltaSeconds;
  g_engine = this;
  _routines = std::make_unique<RoutineRunner>();
  _scene = std::make_unique<Scene>();
}

Engine::~Engine() {
  _scene->DestroyAll();  // components may still reach systems and routines while they go
  _systems.clear();
  _scene.reset();
  _routines.reset();
  g_engine = _previous;
}

Engine& Engine::Current() {
  assert(g_engine && "no engine is running");
  return *g_engine;
}

bool Engine::HasCurrent() { return g_engine != nullptr; }

void Engine::RunStage(FrameStage stage) {
  float fixed = Time::FixedDeltaTime();
  // Indexing, unlike an iterator, stays valid if a system's Run makes the list grow.
  for (size_t i = 0; i < _systems.size(); ++i) _systems[i].system->Run(stage, fixed);
}

void Engine::Frame() {
  Time::State& t = Time::Mutable();
  double real = std::clamp(_clock->NextFrameSeconds(), 0.0, _maxDelta);
  t.frameCount += 1;
  t.unscaledDelta = real;
  t.delta = real * t.timeScale;
  t.realTime += real;
  t.gameTime += t.delta;

  RunStage(FrameStage::Input);
  _scene->RunStart();

  // Physics steps follow scaled time, so none run while the time scale is 0.
  _fixedAccumulator += t.delta;
  int steps = 0;
  // Tolerance for rounding, so a sum that falls just short of a full step still counts as one.
  const double eps = 1e-9;
  while (_fixedAccumulator + eps >= t.fixedDelta && steps < _maxSteps) {
    t.inFixedStep = true;
    t.fixedTime += t.fixedDelta;
    _scene->RunFixedUpdate();
    _routines->ResumePhysicsStep();
    RunStage(FrameStage::PhysicsStep);
    t.inFixedStep = false;
    _fixedAccumulator -= t.fixedDelta;
    ++steps;
  }
  // Drops backlog after a slow frame: with steps of 0.02, a limit of 3 and 0.1 accumulated, 0.04
  // remains and is cut to 0.02.
  if (steps == _maxSteps) _fixedAccumulator = std::min(_fixedAccumulator, t.fixedDelta);

  _scene->RunUpdate();
  _routines->ResumeFrame();
  RunStage(FrameStage::Tweens);
  _scene->RunLateUpdate();
  RunStage(FrameStage::Render);
  _routines->ResumeEndOfFrame();
  _scene->FlushDestroyed();
}

}  // namespace engine
