// The most crowded sections of the shipped levels, reached by playing the sections before them:
// once their groceries have dropped into the basket and come to rest, they lie spread over it,
// never inside each other nor stacked in towers on the places they dropped from.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "app/control/level_bot.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "game/grid/basket.h"
#include "game/grid/item.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

// A box collider in the world: its centre and its three half-extent axes.
struct Box {
  glm::vec3 centre;
  std::array<glm::vec3, 3> half;
};

Box WorldBox(const engine::BoxCollider& c) {
  const glm::mat4& m = c.GetNode().LocalToWorld();
  Box b;
  b.centre = glm::vec3(m * glm::vec4(c.Center(), 1.f));
  for (int i = 0; i < 3; ++i) b.half[i] = glm::vec3(m[i]) * (c.Size()[i] * 0.5f);
  return b;
}

// How deep two boxes reach into each other: the least overlap of their projections over the
// separating axes (faces of both, and the crossings of their edges); 0 or less when apart.
float Depth(const Box& a, const Box& b) {
  std::vector<glm::vec3> axes;
  for (const auto& h : a.half) axes.push_back(h);
  for (const auto& h : b.half) axes.push_back(h);
  for (const auto& ha : a.half)
    for (const auto& hb : b.half) axes.push_back(glm::cross(ha, hb));
  float depth = 1e9f;
  for (glm::vec3 axis : axes) {
    const float len = glm::length(axis);
    if (len < 1e-5f) continue;  // parallel edges: the face axes cover it
    axis /= len;
    auto radius = [&](const Box& box) {
      float r = 0.f;
      for (const auto& h : box.half) r += std::abs(glm::dot(h, axis));
      return r;
    };
    const float gap = std::abs(glm::dot(b.centre - a.centre, axis));
    depth = std::min(depth, radius(a) + radius(b) - gap);
  }
  return depth;
}

// The pool index of a level file, as the level manager numbers them.
int PoolIndexOf(const std::string& file) {
  std::ifstream scene(std::string(COLDCELLS_SOURCE_DIR) + "/content/scenes/main.json");
  const json main = json::parse(scene, nullptr, false);
  if (main.is_discarded()) return -1;
  for (const auto& node : main["nodes"])
    for (const auto& component : node.value("components", json::array()))
      if (component.value("type", "") == "LevelManager") {
        const json& levels = component["levelPool"]["levels"];
        for (size_t i = 0; i < levels.size(); ++i)
          if (levels[i] == file) return static_cast<int>(i);
      }
  return -1;
}

struct CrowdedSection {
  const char* file;
  size_t section;     // from 0
  bool onePlaceEach;  // no more groceries than the basket has drop points
};

class CrowdedBasketTest : public ScenarioFixture,
                          public ::testing::WithParamInterface<CrowdedSection> {
 protected:
  bool Do(const json& command) {
    bool ok = session->RunLine(command.dump(), ++line_, "crowded_basket");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  int line_ = 0;
};

// Bullet lets resting bodies sink into each other by a few hundredths; an item spawned inside
// another is pushed out of it by far more, or stays stuck in it.
constexpr float ALLOWED_DEPTH = 0.08f;
// Centres nearer than this across, one above the other: a grocery that landed on another.
constexpr float TOWER_OFFSET = 0.35f;

TEST_P(CrowdedBasketTest, GroceriesComeToRestOutsideEachOther) {
  const int index = PoolIndexOf(GetParam().file);
  ASSERT_GE(index, 0) << GetParam().file << " is not in the level pool";
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "LevelIndex"}, {"value", index}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  json solution =
      app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content", GetParam().file);
  std::vector<app::control::SectionPlan> plans;
  std::string error;
  ASSERT_TRUE(app::control::ParseSolution(solution, plans, error)) << error;
  ASSERT_GT(plans.size(), GetParam().section);

  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnTapToPlay"}}));
  ASSERT_TRUE(Do({{"cmd", "raise"}, {"event", "OnLevelStartedID"}}));
  app::control::LevelBot bot(*session);
  for (size_t s = 0; s < GetParam().section; ++s) {
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
    ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
    ASSERT_TRUE(bot.PlaySection(plans[s])) << bot.Error();
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}, {"maxFrames", 600}}));
    ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Next Button"}}));
  }
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 6}}));  // all dropped and at rest
  ASSERT_EQ(State()["level"]["section"], GetParam().section + 1);

  // The groceries over the basket (those of the section laid in containers from the start are
  // elsewhere).
  glm::vec3 basket(0.f);
  std::function<void(const engine::Node&)> findBasket = [&](const engine::Node& n) {
    if (n.GetComponent<MonoObjects::Basket>() && n.ActiveInHierarchy()) basket = n.Position();
    for (const auto& c : n.Children()) findBasket(*c);
  };
  for (const auto& r : game->GetEngine().GetScene().Roots()) findBasket(*r);
  auto overBasket = [&](const glm::vec3& p) {
    return std::abs(p.x - basket.x) < 6.f && std::abs(p.z - basket.z) < 4.f && p.y > basket.y - 1.f;
  };
  std::vector<std::pair<std::string, Box>> loose;
  std::function<void(const engine::Node&)> walk = [&](const engine::Node& n) {
    const auto* item = n.GetComponent<MonoObjects::Item>();
    if (item && n.ActiveInHierarchy() && !item->IsPlaced() && overBasket(n.Position())) {
      if (const auto* box = n.GetComponentInChildren<engine::BoxCollider>())
        loose.emplace_back(n.Name(), WorldBox(*box));
      return;
    }
    for (const auto& c : n.Children()) walk(*c);
  };
  for (const auto& r : game->GetEngine().GetScene().Roots()) walk(*r);
  ASSERT_GE(loose.size(), 10u) << "the section is not a crowded one";
  for (size_t i = 0; i < loose.size(); ++i)
    for (size_t j = i + 1; j < loose.size(); ++j) {
      const Box& a = loose[i].second;
      const Box& b = loose[j].second;
      EXPECT_LE(Depth(a, b), ALLOWED_DEPTH)
          << loose[i].first << " and " << loose[j].first << " lie inside each other";
      // Dropped on the same place one after another, groceries stand in towers; with a place for
      // each, none should.
      const float across = glm::length(glm::vec2(a.centre.x - b.centre.x, a.centre.z - b.centre.z));
      EXPECT_FALSE(GetParam().onePlaceEach && across < TOWER_OFFSET &&
                   std::abs(a.centre.y - b.centre.y) > 0.3f)
          << loose[j].first << " stands right on top of " << loose[i].first << " at (" << a.centre.x
          << ", " << a.centre.z << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Sections, CrowdedBasketTest,
                         ::testing::Values(CrowdedSection{"levels/level_12.json", 3, true},
                                           CrowdedSection{"levels/level_09.json", 1, false}),
                         [](const ::testing::TestParamInfo<CrowdedSection>& info) {
                           std::string name = info.param.file;
                           name = name.substr(name.find('_') + 1, 2);
                           return "Level" + name + "Section" +
                                  std::to_string(info.param.section + 1);
                         });

}  // namespace
}  // namespace scenario_test
