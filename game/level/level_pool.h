#pragma once
// LevelPool: the regular level templates in play order.
//
// Authored as a record (content record "LevelPool") on the LevelManager:
//   "levelPool": {"levels": ["levels/level_01.json", "levels/level_02.json", ...]}
// Each template's root carries a Level. Level files are only named when the scene loads (the
// entry holds the checked path and no template); the level manager makes a level when it is
// first needed, through a LevelSource.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/content/template.h"
#include "engine/core/node.h"

namespace Managers {

// The making of one level template, a bounded part of the work per step.
class LevelSteps {
 public:
  virtual ~LevelSteps() = default;
  virtual bool Step() = 0;  // does the next part; true once the template or its error is ready
  virtual engine::Expected<std::shared_ptr<const engine::Template>> Result() = 0;
};
using LevelSource = std::function<std::unique_ptr<LevelSteps>(const std::string& path)>;

// The building of a level's nodes from its template, a bounded part of the work per step, so a
// big level is built over a few frames. Dropping an unfinished one leaves nothing in the scene.
class LevelBuild {
 public:
  virtual ~LevelBuild() = default;
  virtual bool Step() = 0;  // does the next part; true once only Finish is left
  // Builds what is left and activates it: the level's root node, or null (the error logged).
  virtual engine::Node* Finish() = 0;
};

struct LevelPool {
  std::vector<engine::AssetRef<engine::Template>> levels;

  int32_t Length() const { return static_cast<int32_t>(levels.size()); }
  // The template at `index` (0..Length-1); null for an index outside, an empty entry or one
  // only named.
  const engine::Template* GetLevel(int32_t index) const {
    if (index < 0 || index >= Length()) return nullptr;
    return levels[static_cast<size_t>(index)].Get();
  }
};

}  // namespace Managers
