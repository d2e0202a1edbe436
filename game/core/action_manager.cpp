/*
 * Keeps one ListenerObject per action ID and passes subscriptions and raises on to it. A raise
 * tells the observer first, then finds the ID's listeners, dispatches to them and finally sweeps
 * those whose owner is gone. The depth count separates the outermost raise, which catches
 * exceptions, from nested ones, which let them through.
 */
#include "game/core/action_manager.h"

#include <exception>

namespace Managers {

void ActionManager::TriggerAction(int action, const Core::ActionData::BaseActionData* data) {
  if (_observer) _observer(_observerContext, action, data);
  auto it = _actionListeners.find(action);
  if (it == _actionListeners.end()) return;
  // Lowers the depth even when an exception leaves a nested raise; a count left too high would
  // make later outermost raises skip the try block.
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  } guard(_dispatchDepth);
  // Stays false when a listener throws, so the sweep is then left to a later raise.
  bool gone = false;
  if (_dispatchDepth > 1) {
    gone = it->second.ProcessDelegates(data);
  } else {
    try {
      gone = it->second.ProcessDelegates(data);
    } catch (const std::exception& e) {
      engine::LogError("a listener of action {} failed, the raise stopped: {}", action, e.what());
    } catch (...) {
      engine::LogError("a listener of action {} failed, the raise stopped", action);
    }
  }
  // Listeners of destroyed owners go now. Looked up again: a listener may have cleared the bus.
  if (gone)
    if (auto again = _actionListeners.find(action); again != _actionListeners.end())
      again->second.SweepGone();
}

void ActionManager::AddAction(int action, Core::ActionDelegateWithData newAction) {
  _actionListeners[action].AddListener(std::move(newAction));
}

void ActionManager::RemoveListener(int triggerName,
                                   const Core::ActionDelegateWithData& processToRemove) {
  // An unknown ID is ignored; operator[] would create an entry for it.
  auto it = _actionListeners.find(triggerName);
  if (it != _actionListeners.end()) it->second.RemoveListener(processToRemove);
}

void ActionManager::ClearListeners() { _actionListeners.clear(); }

int ActionManager::GetTriggerIndex() { return ++_lastTriggerIndex; }

size_t ActionManager::ListenerCount(int action) const {
  auto it = _actionListeners.find(action);
  return it == _actionListeners.end() ? 0 : it->second.Count();
}

bool ActionManager::HasListenerObject(int action) const {
  return _actionListeners.count(action) != 0;
}

}  // namespace Managers
