#pragma once
// The ordered listeners of one action ID. The list is replaced on change and never copied on a
// raise: a dispatch walks the list as it was when the raise began.
#include <memory>
#include <vector>

#include "game/core/action_delegate_with_data.h"

namespace Core {

class ListenerObject {
 public:
  void ProcessDelegates(const ActionData::BaseActionData* data) const;  // in subscription order
  void AddListener(ActionDelegateWithData param);                       // at the end
  void RemoveListener(const ActionDelegateWithData& param);  // the most recent equal one, if any
  size_t Count() const {
    return _thisActionDelegateWithData ? _thisActionDelegateWithData->size() : 0;
  }

 private:
  using List = std::vector<std::shared_ptr<const ActionDelegateWithData>>;
  std::shared_ptr<const List> _thisActionDelegateWithData;
};

}  // namespace Core
