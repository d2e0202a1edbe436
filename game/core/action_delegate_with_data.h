#pragma once
// A bus listener: a callable bound to an owner and a handler identity. Two listeners are equal
// when owner and handler are the same, whatever callable they carry, so a component unsubscribes
// by building a fresh listener for the same owner and handler:
//   bus->AddAction(id, ActionDelegateWithData::Of(this, &LevelManager::OnPrepare));
//   bus->RemoveListener(id, ActionDelegateWithData::Of(this, &LevelManager::OnPrepare));
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "game/core/action_data.h"

namespace Core {

struct ActionDelegateWithData {
  using Callback = std::function<void(const ActionData::BaseActionData*)>;  // data may be null
  using Key = std::array<unsigned char, 2 * sizeof(void*)>;  // a member-function pointer's bits

  const void* owner = nullptr;
  Key handler{};
  Callback callback;

  ActionDelegateWithData() = default;
  // An explicit handler key, for listeners that are not member functions.
  ActionDelegateWithData(const void* owner_, uintptr_t key, Callback callback_)
      : owner(owner_), callback(std::move(callback_)) {
    std::memcpy(handler.data(), &key, sizeof key);
  }

  template <typename T, typename M>
  static ActionDelegateWithData Of(T* owner, void (M::*method)(const ActionData::BaseActionData*)) {
    return Make(owner, method,
                [owner, method](const ActionData::BaseActionData* d) { (owner->*method)(d); });
  }
  // Handlers that ignore the record.
  template <typename T, typename M>
  static ActionDelegateWithData Of(T* owner, void (M::*method)()) {
    return Make(owner, method,
                [owner, method](const ActionData::BaseActionData*) { (owner->*method)(); });
  }

  void operator()(const ActionData::BaseActionData* data) const { callback(data); }
  friend bool operator==(const ActionDelegateWithData& a, const ActionDelegateWithData& b) {
    return a.owner == b.owner && a.handler == b.handler;
  }

 private:
  template <typename T, typename P>
  static ActionDelegateWithData Make(T* owner, P method, Callback cb) {
    static_assert(sizeof(P) <= sizeof(Key), "member-function pointer wider than the key");
    ActionDelegateWithData d;
    d.owner = owner;
    std::memcpy(d.handler.data(), &method, sizeof(P));
    d.callback = std::move(cb);
    return d;
  }
};

}  // namespace Core
