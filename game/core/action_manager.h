#pragma once
// ActionManager: the event bus. Listeners subscribe to an action ID; a raise calls every listener
// of the ID at once, in subscription order, on the list as it was when the raise began
// (listeners added during it wait for the next raise, ones removed during it are still called).
// Raises may nest: a listener's own raise runs completely before the outer one goes on.
//
// A listener that throws stops the dispatch it is in. The exception travels out through every
// enclosing raise (each of those listeners failed too) and is caught and logged by the outermost
// TriggerAction, so a faulty listener never takes the frame loop down.
#include <unordered_map>

#include "game/core/action_data.h"
#include "game/core/action_delegate_with_data.h"
#include "game/core/listener_object.h"
#include "game/core/mono_singleton.h"

namespace Managers {

class ActionManager : public Core::MonoSingleton<ActionManager> {
 public:
  void TriggerAction(int action, const Core::ActionData::BaseActionData* data = nullptr);
  void AddAction(int action, Core::ActionDelegateWithData newAction);  // equal ones run twice
  void RemoveListener(int triggerName, const Core::ActionDelegateWithData& processToRemove);
  void ClearListeners();
  static int GetTriggerIndex();  // the next action ID: 0 on the first call

  size_t ListenerCount(int action) const;    // for tests and the state dump
  bool HasListenerObject(int action) const;  // an ID keeps its object once it had a listener
  int DispatchDepth() const { return _dispatchDepth; }

  // Told of every raise, before its dispatch, listeners or not (the headless runner records the
  // bus with it). It only watches: it must not raise or subscribe. Null stops it.
  using TriggerObserver = void (*)(void* context, int action,
                                   const Core::ActionData::BaseActionData* data);
  static void SetTriggerObserver(TriggerObserver observer, void* context) {
    _observer = observer;
    _observerContext = context;
  }

 private:
  std::unordered_map<int, Core::ListenerObject> _actionListeners;
  int _dispatchDepth = 0;
  static inline int _lastTriggerIndex = -1;
  static inline TriggerObserver _observer = nullptr;
  static inline void* _observerContext = nullptr;
};

}  // namespace Managers
