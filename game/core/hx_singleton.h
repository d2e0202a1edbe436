#pragma once
// HXSingleton<T>: a manager that registers itself when it is created (Awake). A later duplicate,
// created while the registered one still exists, destroys its own whole node at the end of the
// frame and does not register.
#include "engine/core/core.h"

namespace Halvex {

template <typename T>
class HXSingleton : public engine::Component {
 public:
  static T* Instance() { return _instance.Get(); }  // null when none, or once it was destroyed
  static void ResetInstance() { _instance.Reset(); }

 protected:
  HXSingleton() = default;
  // Subclasses that override this call it first and stop when IsDuplicate() is true.
  void Awake() override {
    if (_instance.Get()) {
      _duplicate = true;
      GetScene().Destroy(GetNode());
      return;
    }
    _instance = engine::Ref<T>(static_cast<T*>(this));
  }
  bool IsDuplicate() const { return _duplicate; }

 private:
  // Weak, so a destroyed instance reads as absent instead of dangling.
  static inline engine::Ref<T> _instance;
  bool _duplicate = false;
};

}  // namespace Halvex
