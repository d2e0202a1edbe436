#pragma once
// MonoSingleton<T>: a scene manager found lazily. The first access searches the running scene for
// an active, enabled T, caches it and runs its Initialize() once; a cached instance that has been
// destroyed counts as absent, so the next access searches again. A second T in the scene is never
// returned while the first exists and is otherwise left alone.
#include "engine/core/core.h"

namespace Core {

template <typename T>
class MonoSingleton : public engine::Component {
 public:
  static T* Instance();         // null when the scene has no active T
  virtual void Initialize() {}  // runs once per instance, at its first lookup
  bool IsInitialized() const { return initialized; }

 protected:
  MonoSingleton() = default;

 private:
  static inline engine::Ref<T> instance;  // weak: reads null once the component is destroyed
  bool initialized = false;
};

template <typename T>
T* MonoSingleton<T>::Instance() {
  if (T* cached = instance.Get()) return cached;
  if (!engine::Engine::HasCurrent()) return nullptr;
  T* found = engine::Engine::Current().GetScene().template FindObjectOfType<T>();
  instance = engine::Ref<T>(found);
  if (!found) return nullptr;
  MonoSingleton& base = *found;
  if (!base.initialized) {
    base.Initialize();  // re-entrant Instance() calls see the cache and do not recurse
    base.initialized = true;
  }
  return found;
}

}  // namespace Core
