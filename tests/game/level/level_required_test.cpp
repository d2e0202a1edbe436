// A level's required references are checked when its file loads: a level without its basket or
// its fridge fails there, naming the JSON path, instead of failing later in play.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "game/levels/level_check.h"

namespace {

using ::testing::HasSubstr;

struct RequiredCase {
  const char* name;
  const char* levelFields;  // the Level component's fields beside "type"
  const char* error;        // empty: the file loads
};

const RequiredCase CASES[] = {
    {"Complete", R"("basket": "#basket", "_fridgeController": "#fridge")", ""},
    {"NoBasket", R"("_fridgeController": "#fridge")",
     "level.json: /nodes/0/components/0/basket: expected the required field \"basket\" of Level, "
     "found none"},
    {"NullBasket", R"("basket": null, "_fridgeController": "#fridge")",
     "/nodes/0/components/0/basket: expected the required field \"basket\" of Level, found null"},
    {"NoFridge", R"("basket": "#basket")",
     "/nodes/0/components/0/_fridgeController: expected the required field \"_fridgeController\" "
     "of Level, found none"},
};

TEST(LevelRequiredFields, ALevelWithoutItsBasketOrFridgeFailsToLoadAtItsPath) {
  engine::Engine engine;
  engine::ContentLibrary library(std::string(COLDCELLS_SOURCE_DIR) + "/content");
  Levels::RegisterLevelContentTypes(library.Types());
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(R"({"nodes": [{"name": "Level", "components": [)") +
                             R"({"type": "Level", )" + c.levelFields + R"(}], "children": [)" +
                             R"({"name": "Basket", "components": [{"type": "Basket", "id": )" +
                             R"("basket"}]}, {"name": "Fridge", "components": [)" +
                             R"({"type": "FridgeController", "id": "fridge"}]}]}]})";
    auto tpl = library.ParseTemplate(text, "level.json");
    if (*c.error == '\0') {
      EXPECT_TRUE(tpl) << tpl.Error();
    } else {
      ASSERT_FALSE(tpl);
      EXPECT_THAT(tpl.Error(), HasSubstr(c.error));
    }
  }
}

}  // namespace
