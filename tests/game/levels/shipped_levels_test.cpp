// Every shipped level loads, keeps its authored rules, builds with full grids, and reaches three
// stars in every section.
#include <gtest/gtest.h>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/runtime/runtime.h"
#include "game/levels/level_check.h"

namespace {

// Runs the level check over each level found in the content folder, with one engine and one
// library shared by all of them. A level that fails its check is reported with its error, and the
// loop goes on to the next.
const std::string SHIPPED_CONTENT = std::string(COLDCELLS_SOURCE_DIR) + "/content";

TEST(ShippedLevels, EveryLevelLoadsAndReachesThreeStars) {
  engine::Engine engine;
  engine::InstallEngineSystems(engine, {});
  engine::ContentLibrary library(SHIPPED_CONTENT);
  Levels::RegisterLevelContentTypes(library.Types());
  const auto levels = Levels::ShippedLevels(SHIPPED_CONTENT);
  // Without a lower bound, an empty list would skip the loop and pass.
  EXPECT_GE(levels.size(), 30u);
  for (const auto& path : levels) {
    SCOPED_TRACE(path);
    Levels::LevelReport r = Levels::CheckLevel(library, path, true);
    engine.Frame();
    EXPECT_TRUE(r.Ok()) << r.error;
    if (!r.Ok()) continue;
    EXPECT_EQ(r.sections.size(), 4u);
    for (size_t i = 0; i < r.sections.size(); ++i)
      EXPECT_EQ(r.sections[i].solution.stars, 3)
          << "section " << i << ": " << r.sections[i].solution.reason;
  }
}

}  // namespace
