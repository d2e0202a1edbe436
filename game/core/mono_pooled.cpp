#include "game/core/mono_pooled.h"

#include "game/core/object_pool_manager.h"

namespace Core {

void MonoPooled::ReturnToPool() {
  if (auto* pool = Managers::ObjectPoolManager::Instance()) {
    pool->ReturnToPool(this);
    return;
  }
  // Without a pool the copy still leaves play; nothing else could take it back.
  engine::LogWarning("'{}' returned to a pool that does not exist; deactivating it",
                     GetNode().Name());
  GetNode().SetActive(false);
}

}  // namespace Core
