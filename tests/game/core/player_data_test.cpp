// The tuning record: its one default of its own, and loading it from the authored template.
#include "game/core/player_data.h"

#include <gtest/gtest.h>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "game/core/register_core.h"

namespace {

TEST(PlayerDataTest, OnlyTheHighlightIntervalHasADefaultThatMatters) {
  engine::Engine engine;
  auto& data = engine.GetScene().CreateNode("Tuning").AddComponent<Core::PlayerData>();
  EXPECT_FLOAT_EQ(data.highlightInterval, 0.3f);
  EXPECT_FALSE(data.doPhysicsOnPlace);
}

TEST(PlayerDataTest, TheAuthoredRecordAgreesWithTheTemplatesLayers) {
  engine::Engine engine;
  engine::ContentLibrary library(std::string(COLDCELLS_SOURCE_DIR) + "/content");
  RegisterGameCoreTypes(library.Types());
  auto tpl = library.LoadTemplate("templates/player_data.json");
  ASSERT_TRUE(tpl) << tpl.Error();
  auto node = library.Instantiate(**tpl, engine.GetScene());
  ASSERT_TRUE(node) << node.Error();
  auto* data = node->GetComponent<Core::PlayerData>();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->itemLayerMask, 1 << 7);  // the item handles' layer (ItemHandle::ITEM_LAYER)
  EXPECT_EQ(data->containerCellLayerMask, 1 << 8);  // the layer of templates/container_cell.json
  EXPECT_EQ(data->freeFormLayerMask, 1 << 9);       // the layer of templates/basket.json
  EXPECT_EQ(data->moveEase, engine::Ease::OutQuad);
  EXPECT_FLOAT_EQ(data->highlightInterval, 0.3f);
}

}  // namespace
