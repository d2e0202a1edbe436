#pragma once
// LevelPool: the regular level templates in play order.
//
// Authored as a record (content record "LevelPool") on the LevelManager:
//   "levelPool": {"levels": ["levels/level_01.json", "levels/level_02.json", ...]}
// Each template's root carries a Level.
#include <cstdint>
#include <vector>

#include "engine/content/registry.h"
#include "engine/content/template.h"

namespace Managers {

struct LevelPool {
  std::vector<engine::AssetRef<engine::Template>> levels;

  int32_t Length() const { return static_cast<int32_t>(levels.size()); }
  // The template at `index` (0..Length-1); null for an index outside or an empty entry.
  const engine::Template* GetLevel(int32_t index) const {
    if (index < 0 || index >= Length()) return nullptr;
    return levels[static_cast<size_t>(index)].Get();
  }
};

}  // namespace Managers
