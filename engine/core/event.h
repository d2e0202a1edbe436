#pragma once
// Event<Args...>: an ordered list of subscribers. A raise calls the subscribers as they were when
// it began: ones added during it wait for the next raise, ones removed during it are still
// called if not reached yet. A change made while a raise holds the list copies it; any other
// change is made in place, so subscribing many in a row costs no copies.
//
// A subscriber added with an Object as its owner belongs to that object: once the object is
// destroyed it is never called again, and the next raise sweeps it out. Nobody has to remember
// to unsubscribe.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/object.h"

namespace engine {

using SubscriptionId = uint64_t;

// Tells apart the subscriptions of one owner: a small number or a member-function pointer.
struct HandlerKey {
  std::array<unsigned char, 2 * sizeof(void*)> bytes{};

  HandlerKey() = default;
  HandlerKey(uintptr_t key) { std::memcpy(bytes.data(), &key, sizeof key); }
  template <typename M>
  requires std::is_member_function_pointer_v<M>
  static HandlerKey Of(M method) {
    static_assert(sizeof(M) <= sizeof(bytes), "member-function pointer wider than the key");
    HandlerKey k;
    std::memcpy(k.bytes.data(), &method, sizeof(M));
    return k;
  }
  friend bool operator==(const HandlerKey&, const HandlerKey&) = default;
};

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // `owner` and `key` let a subscriber be removed by identity, e.g. (this, &Type::Method). An
  // owner that is an Object also scopes the subscription to its life.
  SubscriptionId Add(Handler handler, const void* owner = nullptr, HandlerKey key = {}) {
    return Add(std::move(handler), owner, ObjectHandle{}, key);
  }
  template <typename T>
  requires std::is_base_of_v<Object, T> SubscriptionId Add(Handler handler, const T* owner,
                                                           HandlerKey key = {}) {
    return Add(std::move(handler), owner, owner ? owner->Handle() : ObjectHandle{}, key);
  }
  // `ownerHandle`: the subscription ends when that object goes; a default handle never ends.
  SubscriptionId Add(Handler handler, const void* owner, ObjectHandle ownerHandle, HandlerKey key) {
    SubscriptionId id = ++_nextId;
    Writable().push_back(Entry{id, owner, ownerHandle, key, std::move(handler)});
    return id;
  }
  void Remove(SubscriptionId id) {
    RemoveWhere([id](const auto& e) { return e.id == id; });
  }
  // Removes the most recent subscription with this owner and key.
  void Remove(const void* owner, HandlerKey key) {
    RemoveWhere([owner, &key](const auto& e) { return e.owner == owner && e.key == key; });
  }
  void RemoveAllOf(const void* owner) {
    while (Contains(owner)) RemoveWhere([owner](const auto& e) { return e.owner == owner; });
  }
  void Clear() { _list.reset(); }
  // Subscribers that can still be called (those of destroyed owners do not count).
  size_t Count() const {
    size_t n = 0;
    if (_list)
      for (const auto& e : *_list) n += Live(e);
    return n;
  }
  bool Contains(const void* owner) const {
    if (_list)
      for (const auto& e : *_list)
        if (e.owner == owner && Live(e)) return true;
    return false;
  }

  // Raises and then sweeps out subscribers whose owner is gone. The event must outlive its own
  // raise (members of components do: they go at the end of the frame).
  void Invoke(Args... args) {
    if (Raise(args...)) SweepGone();
  }
  void operator()(Args... args) { Invoke(args...); }

  // Raises without touching the event after the first call: for lists a subscriber may destroy.
  // True when it met subscribers whose owner is gone (SweepGone drops them).
  bool Raise(Args... args) const {
    std::shared_ptr<const List> snapshot = _list;
    if (!snapshot) return false;
    bool gone = false;
    for (const auto& e : *snapshot) {
      if (!Live(e)) {
        gone = true;
        continue;
      }
      e.handler(args...);
    }
    return gone;
  }
  void SweepGone() {
    if (!_list) return;
    bool any = false;
    for (const auto& e : *_list) any |= !Live(e);
    if (any) std::erase_if(Writable(), [](const Entry& e) { return !Live(e); });
  }

 private:
  struct Entry {
    SubscriptionId id;
    const void* owner;
    ObjectHandle ownerHandle;  // slot 0: not scoped to an object
    HandlerKey key;
    Handler handler;
  };
  using List = std::vector<Entry>;

  static bool Live(const Entry& e) {
    return e.ownerHandle.slot == 0 || Object::IsAlive(e.ownerHandle);
  }

  template <typename Pred>
  void RemoveWhere(Pred pred) {
    if (!_list) return;
    for (size_t i = _list->size(); i-- > 0;) {
      if (pred((*_list)[i])) {
        List& list = Writable();
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  // A raise holds the list it walks (see Raise), so a list only this event holds is changed in
  // place; one a raise is walking is copied first, and that raise keeps the old one.
  List& Writable() {
    if (!_list)
      _list = std::make_shared<List>();
    else if (_list.use_count() > 1)
      _list = std::make_shared<List>(*_list);
    return *_list;
  }

  std::shared_ptr<List> _list;
  SubscriptionId _nextId = 0;
};

}  // namespace engine
