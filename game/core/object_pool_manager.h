#pragma once
// ObjectPoolManager: makes every pooled copy when it is created (from the authored rows of
// `pooledObjects`) and hands them out first in, first out, one queue per concrete type. Taking
// and returning only switch a node on or off and move a reference: no creation during play.
//
// Taking from an empty queue, or for a type without one, yields null and a warning.
#include <functional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "game/core/mono_pooled.h"
#include "game/core/mono_singleton.h"

namespace engine {
class ContentLibrary;
}

namespace Managers {

class ObjectPoolManager : public Core::MonoSingleton<ObjectPoolManager> {
 public:
  std::vector<Core::MonoPooledData> pooledObjects;  // authored rows, read once at creation

  // The oldest idle copy of exactly type T, activated; null (and a warning) when none is idle.
  template <typename T>
  T* GetFromPool() {
    return static_cast<T*>(Take(typeid(T)));  // a queue only holds objects of its exact type
  }
  // Deactivates the copy and queues it at the back of its concrete type's queue. Parent and
  // position stay as they are. Returning an idle copy again is ignored with a warning.
  void ReturnToPool(Core::MonoPooled* pooledObject);

  template <typename T>
  size_t IdleCount() const {
    return IdleCount(typeid(T));
  }
  size_t IdleCount(std::type_index type) const;
  // The idle copies of a type, front (next taken) first. For tests and the state dump.
  template <typename T>
  std::vector<T*> IdleCopies() const {
    std::vector<T*> out;
    for (Core::MonoPooled* p : IdleCopies(typeid(T))) out.push_back(static_cast<T*>(p));
    return out;
  }
  std::vector<Core::MonoPooled*> IdleCopies(std::type_index type) const;

  // How a template node is copied under a parent; returns the copy or null. The app hands the
  // pool its content library before the scene loads; tests may swap in a function of their own.
  // With neither, set-up makes no copies and says so.
  using CloneFunction =
      std::function<engine::Node*(const engine::Node& source, engine::Node& parent)>;
  static void UseContentLibrary(engine::ContentLibrary& library);
  static void SetCloneFunction(CloneFunction clone);  // empty: no clone
  // A copy of `source` under `parent` made the same way, for game code that copies authored
  // nodes at run time; null (and an error line) when it cannot be made.
  static engine::Node* CopyNode(const engine::Node& source, engine::Node& parent);

 protected:
  void Awake() override;

 private:
  // A ring buffer: steady take/return cycles never allocate.
  class Queue {
   public:
    void Reserve(size_t n);
    void Push(Core::MonoPooled* p);
    Core::MonoPooled* Pop();  // skips copies destroyed with a foreign parent; null when empty
    size_t Size() const { return _size; }
    Core::MonoPooled* At(size_t i) const { return _items[(_head + i) % _items.size()].Get(); }

   private:
    std::vector<engine::Ref<Core::MonoPooled>> _items;
    size_t _head = 0;
    size_t _size = 0;
  };

  Core::MonoPooled* Take(const std::type_info& type);
  void FillRow(const Core::MonoPooledData& row, size_t rowIndex);

  std::unordered_map<std::type_index, Queue> _pools;
};

}  // namespace Managers
