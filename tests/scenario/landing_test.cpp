// Where a held grocery lands is where the pointer is: in every section of every shipped level,
// at the reference screen, a grocery carried over each container highlights the cells under the
// pointer, within a third of a cell's width on the screen.
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

class LandingTest : public ScenarioFixture, public ::testing::WithParamInterface<int> {
 protected:
  bool Do(const json& command) {
    bool ok = session->RunLine(command.dump(), ++line_, "landing");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  static glm::vec2 OnScreen(const json& world) {
    glm::vec3 s = engine::Camera::Main()->WorldToScreenPoint(
        {world[0].get<float>(), world[1].get<float>(), world[2].get<float>()});
    return {s.x, s.y};
  }
  static const json* Find(const json& list, const json& id) {
    for (const auto& e : list)
      if (e["id"] == id) return &e;
    return nullptr;
  }
  int line_ = 0;
};

// The cells of a rows x columns footprint at (row, column) of a container, or empty when it does
// not fit inside.
json Footprint(const json& container, int row, int column, int rows, int columns) {
  json out = json::array();
  for (const auto& cell : container["cells"]) {
    int r = cell["location"][0].get<int>(), c = cell["location"][1].get<int>();
    if (r >= row && r < row + rows && c >= column && c < column + columns) out.push_back(cell);
  }
  return out.size() == static_cast<size_t>(rows * columns) ? out : json::array();
}

TEST_P(LandingTest, TheHighlightedCellsAreUnderThePointerInEverySection) {
  ASSERT_EQ(engine::Screen::Width(), 1080);
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "LevelIndex"}, {"value", GetParam()}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "raise"}, {"event", "OnLevelStartedID"}}));
  for (int section = 0; section < 4; ++section) {
    SCOPED_TRACE("section " + std::to_string(section + 1));
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
    ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 3}}));  // containers on, groceries landed
    json s = State();
    int checked = 0;
    for (const auto& ref : s["level"]["containers"]) {
      const json* container = Find(s["containers"], ref["id"]);
      ASSERT_NE(container, nullptr);
      // A loose grocery of this section small enough for the container, picked up (another may
      // lie on top of it), and its first place there.
      const json* held = nullptr;
      json cells;
      glm::vec2 basket(0.f);
      for (const auto& item : s["items"]) {
        if (!item["active"] || item["placed"] || !Find(s["level"]["unplacedItems"], item["id"]))
          continue;
        const int rows = item["size"][0], columns = item["size"][1];
        cells = Footprint(*container, 0, 0, rows, columns);
        if (cells.empty()) continue;
        basket = OnScreen(item["position"]);
        ASSERT_TRUE(Do({{"cmd", "down"}, {"nodeId", item["id"]}}));
        json now = State();
        if (!now["held"].is_null() && now["held"]["id"] == item["id"]) {
          held = &item;
          break;
        }
        ASSERT_TRUE(Do({{"cmd", "up"}}));
        ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 0.5}}));
      }
      if (!held) continue;
      glm::vec2 target(0.f);
      for (const auto& c : cells) target += OnScreen(c["position"]);
      target /= static_cast<float>(cells.size());

      ASSERT_TRUE(Do({{"cmd", "drag"}, {"screen", {target.x, target.y}}, {"frames", 12}}));
      ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 0.4}}));  // at least one highlight pass
      json now = State();
      glm::vec2 centre(0.f);
      int highlighted = 0;
      for (const auto& c : Find(now["containers"], ref["id"])->at("cells"))
        if (c["highlight"] != "none") {
          centre += OnScreen(c["position"]);
          ++highlighted;
        }
      const json& first = cells[0]["position"];
      json beside = first;
      beside[0] = first[0].get<float>() + (*container)["cellSize"].get<float>();
      const float cellWidth = glm::distance(OnScreen(first), OnScreen(beside));
      EXPECT_EQ(highlighted, static_cast<int>(cells.size()))
          << (*container)["name"] << ": the cells under the pointer";
      if (highlighted > 0) {
        centre /= static_cast<float>(highlighted);
        EXPECT_LT(glm::distance(centre, target), cellWidth / 3.f)
            << (*container)["name"] << ": pointer (" << target.x << ", " << target.y
            << "), highlighted cells around (" << centre.x << ", " << centre.y << "), a cell is "
            << cellWidth << " px wide";
      }
      // Back over the basket, which takes it back: the section stays as it was.
      ASSERT_TRUE(Do({{"cmd", "up"}, {"screen", {basket.x, basket.y}}}));
      ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 0.5}}));
      ++checked;
    }
    EXPECT_GT(checked, 0) << "no container of the section could be tried";
    if (section < 3) {
      ASSERT_TRUE(Do({{"cmd", "raise"}, {"event", "PassNextSection"}}));
    }
  }
}

// The unload levels carry groceries through a box first; their own scenario tests play them.
INSTANTIATE_TEST_SUITE_P(ShippedLevels, LandingTest, ::testing::ValuesIn(RegularLevelIndexes()));

}  // namespace
}  // namespace scenario_test
