#pragma once
// MonoPooled: the base of every pooled component. The pool makes the copies when the scene
// starts; a user takes one with ObjectPoolManager::GetFromPool<T>() and gives it back with
// ReturnToPool(). A copy is idle (inactive, queued) or in use (active, held by its user).
#include <string>

#include "engine/core/core.h"

namespace Managers {
class ObjectPoolManager;
}

namespace Core {

class MonoPooled : public engine::Component {
 public:
  // Runs once on each copy right after the pool made it; returns the object the pool keeps.
  virtual MonoPooled* Init() { return this; }
  // Hands this copy back to the pool. Overrides stop their own routines first, then call this.
  virtual void ReturnToPool();
  bool IsInPool() const { return _inPool; }  // idle in its queue

 protected:
  MonoPooled() = default;

 private:
  friend class Managers::ObjectPoolManager;
  bool _inPool = false;
};

// One authored row of the pool: which template to copy and how many times.
struct MonoPooledData {
  std::string _name;                       // label for the authoring tool
  engine::Ref<MonoPooled> templateObject;  // a MonoPooled on an authored template node ("template")
  int32_t count = 0;                       // copies to make

  void SetName(std::string name) { _name = std::move(name); }
};

}  // namespace Core
