#pragma once
// A bus listener: a callable bound to an owner and a handler identity. Two listeners are equal
// when owner and handler are the same, whatever callable they carry, so a component unsubscribes
// by building a fresh listener for the same owner and handler:
//   bus->AddAction(id, ActionDelegateWithData::Of(this, &LevelManager::OnPrepare));
//   bus->RemoveListener(id, ActionDelegateWithData::Of(this, &LevelManager::OnPrepare));
// A listener made with Of() for an engine object lasts as long as that object: once it is
// destroyed the bus never calls it again, so components need no unsubscribe code of their own.
#include <cstdint>
#include <functional>
#include <type_traits>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/core/action_data.h"

namespace Core {

struct ActionDelegateWithData {
  using Callback = std::function<void(const ActionData::BaseActionData*)>;  // data may be null
  using Key = engine::HandlerKey;  // a member-function pointer's bits, or a number

  const void* owner = nullptr;
  Key handler{};
  Callback callback;
  engine::ObjectHandle ownerHandle{};  // the object whose life bounds this listener, if any

  ActionDelegateWithData() = default;
  // An explicit handler key, for listeners that are not member functions.
  ActionDelegateWithData(const void* owner_, uintptr_t key, Callback callback_)
      : owner(owner_), handler(key), callback(std::move(callback_)) {}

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
    ActionDelegateWithData d;
    d.owner = owner;
    d.handler = Key::Of(method);
    d.callback = std::move(cb);
    if constexpr (std::is_base_of_v<engine::Object, T>)
      if (owner) d.ownerHandle = owner->Handle();
    return d;
  }
};

}  // namespace Core
