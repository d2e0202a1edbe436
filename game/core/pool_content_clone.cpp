// Kept apart from the pool so that programs that never call it need no content loader linked.
#include "engine/content/content.h"
#include "game/core/object_pool_manager.h"

namespace Managers {

void ObjectPoolManager::UseContentLibrary(engine::ContentLibrary& library) {
  // The library outlives the scenes it loads: the app owns it for the whole run.
  SetCloneFunction([&library](const engine::Node& source, engine::Node& parent) -> engine::Node* {
    auto copy = library.CloneNode(source, &parent);
    if (!copy) {
      engine::LogError("object pool: cannot copy '{}': {}", source.Name(), copy.Error());
      return nullptr;
    }
    return &*copy;
  });
}

}  // namespace Managers
