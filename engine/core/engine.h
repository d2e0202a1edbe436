#pragma once
// Engine: the scene, the clock, the routines and the systems, and the frame loop that runs them
// in the engine's fixed frame order. One engine runs at a time; Engine::Current() reaches it.
#include <memory>
#include <typeindex>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/system.h"
#include "engine/routine/routine.h"
#include "engine/time/time.h"

namespace engine {

struct EngineConfig {
  std::unique_ptr<Clock> clock;  // default: DeterministicClock at 60 fps
  double fixedDeltaSeconds = 1.0 / 60.0;
  int maxPhysicsStepsPerFrame = 8;  // a long hitch slows the game instead of spiralling
  double maxDeltaSeconds = 1.0 / 3.0;
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static bool HasCurrent();

  Scene& GetScene() { return *_scene; }
  RoutineRunner& Routines() { return *_routines; }

  // Adds a system; the engine owns it. Get<T>() finds it again by type.
  template <typename T>
  T& AddSystem(std::unique_ptr<T> system) {
    T& ref = *system;
    _systems.push_back({std::type_index(typeid(T)), std::move(system)});
    return ref;
  }
  template <typename T>
  T* Get() const {
    for (const auto& s : _systems)
      if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.system.get());
    return nullptr;
  }

  void Frame();  // one frame, in frame order
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  void SetClock(std::unique_ptr<Clock> clock) { _clock = std::move(clock); }

 private:
  void RunStage(FrameStage stage);
  struct SystemEntry {
    std::type_index type;
    std::unique_ptr<System> system;
  };
  std::unique_ptr<Clock> _clock;
  double _fixedAccumulator = 0;
  int _maxSteps;
  double _maxDelta;
  std::unique_ptr<RoutineRunner> _routines;
  std::unique_ptr<Scene> _scene;
  std::vector<SystemEntry> _systems;
  Engine* _previous;
};

}  // namespace engine
