// Shipped levels as the level manager builds and runs them: every section of the first, a middle
// and the last level sets up with its start items placed and its loose items in the basket. (All
// levels are checked for loading and solvability by the levels module's own tests.)
#include <gtest/gtest.h>

#include "engine/content/content.h"
#include "engine/runtime/runtime.h"
#include "game/core/core.h"
#include "game/core/player_data.h"
#include "game/core/player_prefs.h"
#include "game/grid/grid.h"
#include "game/level/level_flow.h"
#include "game/levels/level_check.h"
#include "game/levels/level_template.h"
#include "game/services/hx_manager.h"

namespace {

using namespace MonoObjects;
using Core::ActionIDHolder;

const std::string CONTENT = std::string(COLDCELLS_SOURCE_DIR) + "/content";

class TuningLink : public engine::Component, public Controllers::PlayerControllerLink {
 public:
  engine::Ref<Core::PlayerData> data;
  Core::PlayerData* LinkedPlayerData() override { return data.Get(); }
};

TEST(ShippedLevel, EverySectionSetsUpThroughTheLevelManager) {
  engine::Log::SetEcho(false);
  Core::PlayerPrefs::SetStore(nullptr);
  Core::PlayerPrefs::ResetMemoryStore();
  engine::Engine engine;
  engine::InstallEngineSystems(engine, {});
  engine::ContentLibrary library(CONTENT);
  Levels::RegisterLevelContentTypes(library.Types());
  engine::Scene& scene = engine.GetScene();
  Managers::ActionManager& bus =
      scene.CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
  Halvex::HXManager::Create(scene);
  auto tuning = library.LoadTemplate("templates/player_data.json");
  ASSERT_TRUE(tuning) << tuning.Error();
  auto tuningNode = library.Instantiate(**tuning, scene);
  ASSERT_TRUE(tuningNode) << tuningNode.Error();
  scene.CreateNode("PlayerController").AddComponent<TuningLink>().data =
      engine::Ref<Core::PlayerData>(tuningNode->GetComponent<Core::PlayerData>());
  Managers::LevelManager::UseContentLibrary(library);
  Managers::LevelManager& manager =
      scene.CreateNode("LevelManager").AddComponent<Managers::LevelManager>();
  // The fridge levels; an unload level drops its groceries into a box instead of the basket
  // (tests/game/chores and the whole-game scenario cover those).
  std::vector<std::string> paths;
  for (const auto& p : Levels::ShippedLevels(CONTENT))
    if (p.find("levels/unload_") == std::string::npos) paths.push_back(p);
  ASSERT_FALSE(paths.empty());
  if (paths.size() > 3) paths = {paths.front(), paths[paths.size() / 2], paths.back()};
  for (const auto& path : paths) {
    auto tpl = library.LoadAsset<engine::Template>(path);
    ASSERT_TRUE(tpl) << tpl.Error();
    manager.levelPool.levels.push_back(*tpl);
  }
  ASSERT_GE(manager.levelPool.Length(), 1);

  for (int32_t index = 0; index < manager.levelPool.Length(); ++index) {
    SCOPED_TRACE(manager.levelPool.levels[static_cast<size_t>(index)].Path());
    bus.TriggerAction(ActionIDHolder::PrepareLevelID());
    Level* level = manager.CurrentLevel();
    ASSERT_NE(level, nullptr);
    bus.TriggerAction(ActionIDHolder::OnLevelStartedID());
    for (int section = 0; section < 4; ++section) {
      SCOPED_TRACE(section);
      engine::Node* items = level->_fridgeController->GetCurrentItemsParent();
      ASSERT_NE(items, nullptr);
      const size_t loose = items->ChildCount();
      engine.Frames(static_cast<int>((1.f + 0.1f * static_cast<float>(loose)) * 60.f) + 30);
      EXPECT_TRUE(level->IsContainersSetup());
      EXPECT_FALSE(level->Containers().empty());
      EXPECT_EQ(level->UnplacedItemsCount(), loose)
          << "every item that starts inside a container is placed";
      for (const auto& child : items->Children()) EXPECT_TRUE(child->ActiveSelf()) << child->Name();
      bus.TriggerAction(ActionIDHolder::PassNextSection());
    }
    EXPECT_FALSE(level->HasNextSection());
    bus.TriggerAction(ActionIDHolder::OnLevelCompleted());
  }
  EXPECT_EQ(manager.CurrentLevelIndex(), 0) << "wrapped after the last level";
  EXPECT_EQ(engine::Log::Contains("Already placed Item"), false);
  scene.DestroyAll();
}

}  // namespace
