#pragma once
// The ordered listeners of one action ID, on an engine::Event: a dispatch walks the list as it was
// when the raise began, skips listeners whose owner is gone, and the bus sweeps those afterwards.
#include "engine/core/event.h"
#include "game/core/action_delegate_with_data.h"

namespace Core {

class ListenerObject {
 public:
  // In subscription order. Never touches `this` after the first listener runs (a listener may
  // clear the bus, destroying this object). True when it met listeners whose owner is gone.
  bool ProcessDelegates(const ActionData::BaseActionData* data) const {
    return _listeners.Raise(data);
  }
  void AddListener(ActionDelegateWithData param);            // at the end
  void RemoveListener(const ActionDelegateWithData& param);  // the most recent equal one, if any
  void SweepGone() { _listeners.SweepGone(); }
  size_t Count() const { return _listeners.Count(); }

 private:
  engine::Event<const ActionData::BaseActionData*> _listeners;
};

}  // namespace Core
