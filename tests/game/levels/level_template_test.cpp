// The expansion of a level file into the level template: containers and groceries under the
// fridge's section parents, grids built cell by cell, starting groceries over the cells they
// start on, and level paths loading through the template asset loader.
#include "game/levels/level_template.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/geometric.hpp>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/physics/collider.h"
#include "engine/runtime/runtime.h"
#include "game/grid/grid.h"
#include "game/level/fridge_data.h"
#include "game/level/level.h"
#include "game/levels/level_check.h"

namespace {

using namespace MonoObjects;

const std::string CONTENT = std::string(COLDCELLS_SOURCE_DIR) + "/content";

class LevelTemplateTest : public ::testing::Test {
 protected:
  LevelTemplateTest() : library(CONTENT) {
    engine::InstallEngineSystems(engine, {});
    Levels::RegisterLevelContentTypes(library.Types());
    Levels::EnsureGameSounds();
    auto cat = Levels::LoadCatalogue(library);
    EXPECT_TRUE(cat) << cat.Error();
    catalogue = *cat;
  }

  engine::Node& Build(const std::string& firstSection) {
    const std::string plain =
        R"({"containers": [{"size": [1, 1], "at": [0, 0]}], "groceries": [{"kind": "can"}]})";
    const std::string text = R"({"name": "Probe", "sections": [)" + firstSection + "," + plain +
                             "," + plain + "," + plain + "]}";
    auto level = Levels::ParseLevelFile(text, "levels/probe.json", catalogue);
    EXPECT_TRUE(level) << level.Error();
    auto doc = Levels::ExpandLevel(*level, library);
    EXPECT_TRUE(doc) << doc.Error();
    auto tpl = library.ParseTemplate(doc->dump(), "levels/probe.json");
    EXPECT_TRUE(tpl) << tpl.Error();
    auto made = library.Instantiate(**tpl, engine.GetScene(), nullptr);
    EXPECT_TRUE(made) << made.Error();
    return *made;
  }

  engine::Engine engine;
  engine::ContentLibrary library;
  Levels::GroceryCatalogue catalogue;
};

TEST_F(LevelTemplateTest, SectionsHoldTheirContainersAndGroceries) {
  engine::Node& root =
      Build(R"({"containers": [{"size": [2, 3], "at": [1, 2]}, {"size": [1, 4], "at": [4, 0]}],
      "groceries": [{"kind": "butter", "inside": 1, "cells": [[0, 2]]}, {"kind": "apple", "count": 2}, {"kind": "eggs"}]})");
  auto* level = root.GetComponent<Level>();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(level->basket);
  ASSERT_TRUE(level->moveArea);
  ASSERT_TRUE(level->_fridgeController);
  auto* fridge = root.GetComponentInChildren<FridgeData>(true);
  ASSERT_NE(fridge, nullptr);
  ASSERT_GE(fridge->containerParents.size(), 4u);

  engine::Node& containers = *fridge->containerParents[0];
  std::vector<Container*> boxes;
  for (const auto& child : containers.Children())
    if (auto* c = child->GetComponent<Container>()) boxes.push_back(c);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->GetNode().Name(), "Container 2x3");
  EXPECT_EQ(boxes[0]->rows, 2);
  EXPECT_EQ(boxes[0]->columns, 3);
  ASSERT_EQ(boxes[0]->cells.size(), 6u);
  // Tray cells are one unit; the 2x3 at tray row 1, column 2 has its centre 3.5 - 4.5 = -1 along
  // x and 2 - 3.5 = -1.5 along z from the tray's centre.
  const glm::vec3 local = boxes[0]->GetNode().LocalPosition();
  EXPECT_FLOAT_EQ(local.x, -1.f);
  EXPECT_FLOAT_EQ(local.z, -1.5f);
  // Cells are listed row by row and belong to their grid.
  for (size_t k = 0; k < boxes[0]->cells.size(); ++k) {
    Cell* cell = boxes[0]->cells[k].Get();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->cellular.Get(), boxes[0]);
    EXPECT_EQ(cell->location, glm::ivec2(static_cast<int>(k) / 3, static_cast<int>(k) % 3));
  }

  // The butter starts on cells 2 and 3 of the 1x4: its first cell is right over cell 2.
  Item* butter = nullptr;
  for (const auto& child : boxes[1]->GetNode().Children())
    if (auto* i = child->GetComponent<Item>()) butter = i;
  ASSERT_NE(butter, nullptr);
  EXPECT_EQ(butter->id, "butter");
  ASSERT_EQ(butter->cells.size(), 2u);
  const glm::vec3 under = boxes[1]->cells[2]->WorldPosition();
  const glm::vec3 first = butter->cells[0]->WorldPosition();
  EXPECT_NEAR(first.x, under.x, 1e-4);
  EXPECT_NEAR(first.z, under.z, 1e-4);
  EXPECT_NEAR(first.y - under.y, Levels::ITEM_LIFT, 1e-4);

  // Loose groceries wait under the section's item parent, with colliders sized to them.
  engine::Node& items = *fridge->itemParents[0];
  ASSERT_EQ(items.ChildCount(), 3u);
  Item* eggs = items.Children()[2]->GetComponent<Item>();
  ASSERT_NE(eggs, nullptr);
  EXPECT_EQ(eggs->id, "eggs");
  EXPECT_EQ(eggs->rows, 2);
  EXPECT_EQ(eggs->columns, 3);
  EXPECT_EQ(eggs->cells.size(), 6u);
  auto* box = dynamic_cast<engine::BoxCollider*>(eggs->cellularCollider.Get());
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->Size().x, 3.f);
  EXPECT_FLOAT_EQ(box->Size().z, 2.f);
  ASSERT_TRUE(eggs->modelParent);
  ASSERT_GE(eggs->modelParent->ChildCount(), 1u);
  EXPECT_NE(eggs->modelParent->Children()[0]->GetComponent<ItemHandle>(), nullptr);
}

// Level 1 made from a copy of the content with one authored piece edited; `check` sees the
// result while its engine and library are there.
using MadeLevel = engine::Expected<std::shared_ptr<const engine::Template>>;
void MakeWithEditedPiece(
    const char* piece, const std::function<void(nlohmann::json&)>& edit,
    const std::function<void(engine::Engine&, engine::ContentLibrary&, const MadeLevel&)>& check) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() /
                        fmt::format("cc-level-template-{}", static_cast<long>(::getpid()));
  fs::remove_all(root);
  fs::copy(CONTENT, root, fs::copy_options::recursive);
  const fs::path file = root / piece;
  nlohmann::json doc = nlohmann::json::parse(std::ifstream(file));
  edit(doc);
  std::ofstream(file, std::ios::trunc) << doc.dump();
  {
    engine::Engine engine;
    engine::InstallEngineSystems(engine, {});
    engine::ContentLibrary library(root);
    Levels::RegisterLevelContentTypes(library.Types());
    MadeLevel tpl = engine::Unexpected{""};
    EXPECT_NO_THROW(tpl = Levels::LoadLevelTemplate(library, "levels/level_01.json"));
    check(engine, library, tpl);
  }
  fs::remove_all(root);
}

// The expansion reads the container and fridge templates loosely; a wrong shape there is
// reported with the file and the place, never thrown.
TEST(LevelTemplateFaults, AWrongPieceIsReportedWithItsPlace) {
  struct Case {
    const char* piece;
    const char* pointer;  // replaced in the piece
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"templates/container.json", "/nodes/0/children/0/components/0", "null",
       "templates/container.json: /nodes/0/children/0/components/0: expected a component object "
       "with a \"type\", found null"},
      {"templates/container.json", "/nodes/0/children/0/components", "{}",
       "/nodes/0/children/0/components: expected an array of components, found {} (an object)"},
      {"templates/container.json", "/nodes/0/children/0", "7",
       "/nodes/0/children/0: expected a node object, found 7"},
      {"templates/container.json", "/nodes/0/children/0/components/0/blendShapes", "\"wide\"",
       "/blendShapes: expected an array of blend shapes, found \"wide\" (a string)"},
      {"templates/container.json", "/nodes/0/children/0/components/0/blendShapes/0", "[1]",
       "/blendShapes/0: expected a blend shape object, found [1] (an array)"},
      {"templates/fridge.json", "/nodes/0/components/0/itemParents/2", "\"#nowhere\"",
       "templates/fridge.json: expected the section parents of section 2 in the fridge"},
      {"templates/fridge.json", "/nodes/0/children/9/children/3/children/0/children", "7",
       "templates/fridge.json: node \"#containers3\": children: expected an array of nodes, "
       "found 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    MakeWithEditedPiece(
        c.piece,
        [&](nlohmann::json& doc) {
          doc[nlohmann::json::json_pointer(c.pointer)] = nlohmann::json::parse(c.value);
        },
        [&](engine::Engine&, engine::ContentLibrary&, const MadeLevel& tpl) {
          ASSERT_FALSE(tpl);
          EXPECT_NE(tpl.Error().find(c.message), std::string::npos) << tpl.Error();
        });
  }
}

// A section's parent may sit inside another section's: each section's groceries still go under
// their own parent, however much the sections before them have added around it.
TEST(LevelTemplateFaults, SectionParentsInsideOneAnotherEachGetTheirOwnGroceries) {
  MakeWithEditedPiece(
      "templates/fridge.json",
      [](nlohmann::json& doc) {
        nlohmann::json& sections = doc["nodes"][0]["children"][9]["children"];
        nlohmann::json items1 = sections[1]["children"][5];
        sections[1]["children"].erase(5);
        // items1 first among containers0's children: section 0's containers come after it.
        sections[0]["children"][0]["children"] = nlohmann::json::array({items1});
      },
      [](engine::Engine& engine, engine::ContentLibrary& library, const MadeLevel& tpl) {
        ASSERT_TRUE(tpl) << tpl.Error();
        auto made = library.Instantiate(**tpl, engine.GetScene(), nullptr);
        ASSERT_TRUE(made) << made.Error();
        auto* fridge = made->GetComponentInChildren<FridgeData>(true);
        ASSERT_NE(fridge, nullptr);
        engine::Node& containers0 = *fridge->containerParents[0];
        engine::Node& items1 = *fridge->itemParents[1];
        ASSERT_EQ(items1.Parent(), &containers0);
        // Level 1's second section: six loose apples; the first section's two containers beside.
        ASSERT_EQ(items1.ChildCount(), 6u);
        for (const auto& grocery : items1.Children()) EXPECT_EQ(grocery->Name(), "apple");
        EXPECT_EQ(containers0.ChildCount(), 3u);
      });
}

TEST_F(LevelTemplateTest, LevelPathsLoadAsExpandedTemplates) {
  EXPECT_TRUE(Levels::IsLevelPath("levels/level_01.json"));
  EXPECT_TRUE(Levels::IsLevelPath("levels/./level_01.json"));
  EXPECT_FALSE(Levels::IsLevelPath("templates/level.json"));
  EXPECT_FALSE(Levels::IsLevelPath("levels/README.md"));

  auto tpl = library.LoadAsset<engine::Template>("levels/level_01.json");
  ASSERT_TRUE(tpl) << tpl.Error();
  EXPECT_EQ((*tpl)->RootName(0), "First Shopping");
  auto plain = library.LoadAsset<engine::Template>("templates/grocery.json");
  ASSERT_TRUE(plain) << plain.Error();
  EXPECT_EQ((*plain)->RootName(0), "Grocery");

  auto missing = library.LoadAsset<engine::Template>("levels/no_such_level.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.Error().find("levels/no_such_level.json"), std::string::npos)
      << missing.Error();
}

}  // namespace
