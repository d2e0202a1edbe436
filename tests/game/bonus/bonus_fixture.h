#pragma once
// Levels for the bonus tests: a short level file expanded by the real level expansion (fridge,
// basket, bonus nodes and big container included), built on the grid tests' scene and started
// the way the level manager starts it. Helpers drop groceries the way the player controller does.
#include <string>
#include <vector>

#include "game/bonus/bonus_big_container.h"
#include "game/bonus/bonus_fast.h"
#include "game/bonus/register_bonus.h"
#include "game/level/level_flow.h"
#include "game/level/register_level.h"
#include "game/levels/level_template.h"
#include "game/levels/register_levels.h"
#include "tests/game/level/level_fixture.h"

namespace bonus_test {

using namespace MonoObjects;
using grid_test::Near;

class BonusLevelFixture : public grid_test::GridFixture {
 protected:
  Level* built = nullptr;

  void SetUp() override {
    GridFixture::SetUp();
    RegisterLevelTypes(library->Types());
    RegisterLevelsTypes(library->Types());
    RegisterBonusTypes(library->Types());
    scene().CreateNode("PlayerController").AddComponent<level_test::FakePlayerController>().data =
        engine::Ref<Core::PlayerData>(playerData);
  }

  engine::Scene& scene() { return engine.GetScene(); }

  // Four sections; `first` is the first one's JSON, the others hold one loose apple each.
  Level& MakeLevel(const std::string& first) {
    const std::string rest =
        R"({"containers": [{"size": [1, 2], "at": [0, 0]}], "groceries": [{"kind": "apple"}]})";
    const std::string text = R"({"name": "Bonus Test", "sections": [)" + first + "," + rest + "," +
                             rest + "," + rest + "]}";
    Levels::EnsureGameSounds();
    auto catalogue = Levels::LoadCatalogue(*library);
    EXPECT_TRUE(catalogue) << catalogue.Error();
    _catalogue = *catalogue;
    auto file = Levels::ParseLevelFile(text, "levels/bonus_test.json", _catalogue);
    EXPECT_TRUE(file) << file.Error();
    auto doc = Levels::ExpandLevel(*file, *library);
    EXPECT_TRUE(doc) << doc.Error();
    auto tpl = library->ParseTemplate(doc->dump(), "levels/bonus_test.json");
    EXPECT_TRUE(tpl) << tpl.Error();
    _template = *tpl;
    auto made = library->Instantiate(*_template, scene(), nullptr);
    EXPECT_TRUE(made) << made.Error();
    built = made->GetComponent<Level>();
    built->Initialize(1);
    return *built;
  }

  Halvex::BonusFast& Fast() {
    return *built->GetNode().GetComponentInChildren<Halvex::BonusFast>();
  }
  Halvex::BonusBigContainer& Big() {
    return *built->GetNode().GetComponentInChildren<Halvex::BonusBigContainer>();
  }

  // The section's set-up with every loose grocery in the basket.
  void StartAndSettle() {
    built->StartLevel();
    Seconds(3.f);
  }

  std::vector<Item*> Loose(const std::string& kind) const {
    std::vector<Item*> out;
    for (const auto& ref : *built->unPlacedItems)
      if (ref && ref->id == kind) out.push_back(ref.Get());
    return out;
  }

  // Held over container cell (row, column) and let go; reported to the level as the player
  // controller reports it. Glides are left running.
  bool Drop(Item& item, Container& c, int row, int column) {
    HoldAt(item, CellAt(c, row, column).WorldPosition());
    const bool placed = Release(item);
    if (placed)
      built->RemoveItem(item);
    else
      built->AddItem(item);
    return placed;
  }

  Container& SectionContainer(size_t index) { return *built->Containers()[index]; }

 private:
  Levels::GroceryCatalogue _catalogue;
  std::shared_ptr<const engine::Template> _template;
};

}  // namespace bonus_test
