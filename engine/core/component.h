#pragma once
// Component: behaviour attached to a node. The engine calls, in this order over a component's
// life: Awake (once, when its node is first active), OnEnable (each time it becomes active and
// enabled), Start (once, before its first Update), FixedUpdate (each physics step), Update,
// LateUpdate (each frame), OnDisable, and OnDestroy (once, at the end of the frame it was
// destroyed in). Routines started on a component end with it and when its node is deactivated.
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/core/object.h"
#include "engine/routine/routine.h"

namespace engine {

class Node;
class Scene;
class Collider;
struct Collision;

class Component : public Object {
 public:
  ~Component() override;

  Node& GetNode() const { return *_node; }
  Scene& GetScene() const;
  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;
  bool IsDestroyed() const { return _destroyPending; }
  template <typename T>
  T* GetComponent() const;  // on the same node

  // Routines. A name lets StopRoutine(name) stop every running copy of it.
  RoutineHandle StartRoutine(Routine routine, std::string_view name = {});
  void StopRoutine(std::string_view name);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 public:
  // Physics callbacks, called by the physics module after a step.
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}

 private:
  friend class Node;
  friend class Scene;
  Node* _node = nullptr;  // the node owns this component, so it outlives it
  bool _enabled = true;
  bool _awake = false;
  bool _started = false;
  bool _live = false;  // OnEnable ran without a matching OnDisable
  bool _destroyPending = false;
  bool _inStartQueue = false;
  uint32_t _liveIndex = UINT32_MAX;  // slot in the scene's list of live components
};

// `c` as a T, or null. For a final component type an exact type check is enough, and far
// cheaper than dynamic_cast's walk of the class hierarchy: lookups by type run every frame.
template <typename T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>) {
    const Component& component = *c;
    return typeid(component) == typeid(T) ? static_cast<T*>(c) : nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}

}  // namespace engine
