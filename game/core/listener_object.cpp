/*
 * Unpacks a delegate for the engine event; removal matches on owner and handler, so its callback
 * is not used.
 */
#include "game/core/listener_object.h"

namespace Core {

void ListenerObject::AddListener(ActionDelegateWithData param) {
  _listeners.Add(std::move(param.callback), param.owner, param.ownerHandle, param.handler);
}

void ListenerObject::RemoveListener(const ActionDelegateWithData& param) {
  _listeners.Remove(param.owner, param.handler);
}

}  // namespace Core
