#pragma once
// Event<Args...>: an ordered list of subscribers. A raise calls the subscribers as they were when
// it began: ones added during it wait for the next raise, ones removed during it are still
// called if not reached yet. The list is copied on change, never on raise.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

using SubscriptionId = uint64_t;

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // `owner` and `key` let a subscriber be removed by identity, e.g. (this, &Type::Method).
  SubscriptionId Add(Handler handler, const void* owner = nullptr, uintptr_t key = 0) {
    auto next = _list ? std::make_shared<List>(*_list) : std::make_shared<List>();
    SubscriptionId id = ++_nextId;
    next->push_back(Entry{id, owner, key, std::move(handler)});
    _list = std::move(next);
    return id;
  }
  void Remove(SubscriptionId id) {
    RemoveWhere([id](const auto& e) { return e.id == id; });
  }
  // Removes the most recent subscription with this owner and key.
  void Remove(const void* owner, uintptr_t key) {
    RemoveWhere([owner, key](const auto& e) { return e.owner == owner && e.key == key; });
  }
  void RemoveAllOf(const void* owner) {
    while (Contains(owner)) RemoveWhere([owner](const auto& e) { return e.owner == owner; });
  }
  void Clear() { _list.reset(); }
  size_t Count() const { return _list ? _list->size() : 0; }
  bool Contains(const void* owner) const {
    if (_list)
      for (const auto& e : *_list)
        if (e.owner == owner) return true;
    return false;
  }

  void Invoke(Args... args) const {
    std::shared_ptr<const List> snapshot = _list;
    if (!snapshot) return;
    for (const auto& e : *snapshot) e.handler(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }

 private:
  struct Entry {
    SubscriptionId id;
    const void* owner;
    uintptr_t key;
    Handler handler;
  };
  using List = std::vector<Entry>;

  template <typename Pred>
  void RemoveWhere(Pred pred) {
    if (!_list) return;
    for (size_t i = _list->size(); i-- > 0;) {
      if (pred((*_list)[i])) {
        auto next = std::make_shared<List>(*_list);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        _list = std::move(next);
        return;
      }
    }
  }

  std::shared_ptr<const List> _list;
  SubscriptionId _nextId = 0;
};

}  // namespace engine
