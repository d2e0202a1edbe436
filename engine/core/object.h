#pragma once
// Object: anything with an instance id that others may refer to. Ref<T>: a weak reference that
// reads as null once its target has been destroyed.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

// A slot in the registry plus the generation it had when the object took it.
struct ObjectHandle {
  uint32_t slot = 0;  // 0 is never used: a default handle is dead
  uint32_t generation = 0;
};

namespace object_detail {
// The registry's generation of each slot, where IsAlive reads it without a call. Constant
// initialised, so it reads as empty before the registry first grows.
struct Generations {
  const uint32_t* data = nullptr;
  size_t size = 0;
};
extern constinit Generations g_generations;
}  // namespace object_detail

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int GetInstanceID() const { return _instanceId; }  // unique for the life of the program
  ObjectHandle Handle() const { return _handle; }

  static bool IsAlive(ObjectHandle h);
  static size_t LiveCount();  // objects alive now (for leak checks)

 private:
  ObjectHandle _handle;
  int _instanceId;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : _ptr(target) {
    if (target) _handle = static_cast<const Object*>(target)->Handle();
  }
  Ref(T& target) : Ref(&target) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  T* Get() const { return _ptr && Object::IsAlive(_handle) ? _ptr : nullptr; }
  T* operator->() const {
    T* p = Get();
    assert(p && "dereferenced a null or destroyed Ref");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { *this = Ref(); }

  // Equality is by target identity; two refs to one destroyed object stay equal.
  friend bool operator==(const Ref& a, const Ref& b) {
    return a._handle.slot == b._handle.slot && a._handle.generation == b._handle.generation;
  }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  T* _ptr = nullptr;
  ObjectHandle _handle{};
};

inline bool Object::IsAlive(ObjectHandle h) {
  const object_detail::Generations& g = object_detail::g_generations;
  return h.slot != 0 && h.slot < g.size && g.data[h.slot] == h.generation;
}

}  // namespace engine
