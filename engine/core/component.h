#pragma once
// Component: behaviour attached to a node. The engine calls, in this order over a component's
// life: Awake (once, when its node is first active), OnEnable (each time it becomes active and
// enabled), Start (once, before its first Update), FixedUpdate (each physics step), Update,
// LateUpdate (each frame), OnDisable, and OnDestroy (once, at the end of the frame it was
// destroyed in). Routines started on a component end with it and when its node is deactivated.
#include <cstdint>
#include <memory>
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

// The physics callbacks a component listens to, as bits: the physics step calls only these.
enum PhysicsCallback : uint8_t {
  ON_COLLISION_ENTER = 1,
  ON_TRIGGER_ENTER = 2,
  ON_TRIGGER_STAY = 4,
  ON_TRIGGER_EXIT = 8,
  ALL_PHYSICS_CALLBACKS = 15,
};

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
  // The base versions of the per-frame calls do nothing and tell the scene so, which then stops
  // calling them on this component: an override never calls the base version.
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 public:
  // Physics callbacks, called by the physics module after a step.
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  // The callbacks above that its type overrides; all of them for a component made other than
  // by MakeComponent, whose type the engine never saw.
  uint8_t PhysicsCallbacks() const { return _physicsCallbacks; }

 private:
  template <typename T, typename... Args>
  friend std::unique_ptr<T> MakeComponent(Args&&... args);
  friend class Node;
  friend class Scene;
  Node* _node = nullptr;  // the node owns this component, so it outlives it
  bool _enabled = true;
  bool _awake = false;
  bool _started = false;
  bool _live = false;  // OnEnable ran without a matching OnDisable
  bool _destroyPending = false;
  bool _inStartQueue = false;
  uint8_t _physicsCallbacks = ALL_PHYSICS_CALLBACKS;
  bool _counted = false;     // in the scene's count of live components
  uint8_t _emptyPasses = 0;  // bit per frame pass: this component has only the base's call
  uint32_t _passSlots[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};  // in the scene's pass lists
};

namespace component_detail {
// `&T::Name` names Component's own function unless T, or a class between them, declares one. An
// override the engine cannot see (private, overloaded) fails these, and so counts as one.
template <typename T>
concept KeepsCollisionEnter =
    std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)>;
template <typename T>
concept KeepsTriggerEnter =
    std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)>;
template <typename T>
concept KeepsTriggerStay =
    std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider&)>;
template <typename T>
concept KeepsTriggerExit =
    std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>;
}  // namespace component_detail

// The physics callbacks type T overrides.
template <typename T>
constexpr uint8_t PhysicsCallbacksOf() {
  using namespace component_detail;
  return static_cast<uint8_t>((KeepsCollisionEnter<T> ? 0 : ON_COLLISION_ENTER) |
                              (KeepsTriggerEnter<T> ? 0 : ON_TRIGGER_ENTER) |
                              (KeepsTriggerStay<T> ? 0 : ON_TRIGGER_STAY) |
                              (KeepsTriggerExit<T> ? 0 : ON_TRIGGER_EXIT));
}

// A new component of type T that knows which physics callbacks it listens to.
template <typename T, typename... Args>
std::unique_ptr<T> MakeComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "a component type derives from engine::Component");
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  static_cast<Component&>(*c)._physicsCallbacks = PhysicsCallbacksOf<T>();
  return c;
}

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
