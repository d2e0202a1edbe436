#include "game/core/listener_object.h"

namespace Core {

void ListenerObject::ProcessDelegates(const ActionData::BaseActionData* data) const {
  // Hold the snapshot locally and never touch `this` again: a listener may subscribe to a new ID
  // (the manager's map may move this object) or clear every listener (destroying it).
  std::shared_ptr<const List> snapshot = _thisActionDelegateWithData;
  if (!snapshot) return;
  for (const auto& listener : *snapshot) (*listener)(data);
}

void ListenerObject::AddListener(ActionDelegateWithData param) {
  auto next = _thisActionDelegateWithData ? std::make_shared<List>(*_thisActionDelegateWithData)
                                          : std::make_shared<List>();
  next->push_back(std::make_shared<const ActionDelegateWithData>(std::move(param)));
  _thisActionDelegateWithData = std::move(next);
}

void ListenerObject::RemoveListener(const ActionDelegateWithData& param) {
  if (!_thisActionDelegateWithData) return;
  const List& list = *_thisActionDelegateWithData;
  for (size_t i = list.size(); i-- > 0;) {
    if (*list[i] == param) {
      auto next = std::make_shared<List>(list);
      next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
      _thisActionDelegateWithData = std::move(next);
      return;
    }
  }
}

}  // namespace Core
