#pragma once
// Levels built in code for the level-flow tests, on the grid tests' scene (physics, tweens, the
// bus, the pool, the service layer, the tuning record). A level has a fridge with four sections;
// each section has a row of 1 x 3 containers (some items start inside them) and loose items.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/render/particle_system.h"
#include "game/level/level_flow.h"
#include "tests/game/grid/grid_fixture.h"

namespace level_test {

using namespace MonoObjects;
using grid_test::Near;

// Stands in for the player controller: it hands out the shared tuning record.
class FakePlayerController : public engine::Component, public Controllers::PlayerControllerLink {
 public:
  engine::Ref<Core::PlayerData> data;
  Core::PlayerData* LinkedPlayerData() override { return data.Get(); }
};

// Stands in for the camera rig: records every move asked of it.
class FakeCameraRig : public engine::Component, public Controllers::CameraRigLink {
 public:
  struct Call {
    engine::Node* target;
    float duration;
    bool doRotate;
    engine::Ease ease;
  };
  std::vector<Call> calls;
  void MoveTo(engine::Node& target, float duration, bool doRotate, engine::Ease ease) override {
    calls.push_back({&target, duration, doRotate, ease});
  }
};

struct ContainerSpec {
  std::vector<std::string> start;  // kinds that start inside, at cells 0, 1, ...
};
struct SectionSpec {
  std::vector<ContainerSpec> containers{ContainerSpec{}};
  std::vector<std::string> loose;  // kinds of the loose items
};

struct BuiltLevel {
  Level* level = nullptr;
  Controllers::FridgeController* fridge = nullptr;
  FridgeData* data = nullptr;
  Basket* basket = nullptr;
  engine::Node* moveArea = nullptr;
  engine::Node* basketStart = nullptr;
  engine::ParticleSystem* confetti = nullptr;
  std::array<std::vector<Container*>, 4> containers;
  std::array<std::vector<Item*>, 4> startItems;
  std::array<std::vector<Item*>, 4> looseItems;
};

class LevelFixture : public grid_test::GridFixture {
 protected:
  static constexpr float SECTION_SPACING = 30.f;
  static constexpr float CONTAINER_SPACING = 5.f;

  FakePlayerController* player = nullptr;
  FakeCameraRig* rig = nullptr;

  void SetUp() override {
    GridFixture::SetUp();
    RegisterLevelTypes(library->Types());
    engine::Scene& scene = engine.GetScene();
    player = &scene.CreateNode("PlayerController").AddComponent<FakePlayerController>();
    player->data = engine::Ref<Core::PlayerData>(playerData);
    rig = &scene.CreateNode("CameraRig").AddComponent<FakeCameraRig>();
  }

  static glm::vec3 SectionOrigin(int i) {
    return {SECTION_SPACING * static_cast<float>(i), 0.f, 0.f};
  }

  static engine::Node& Child(engine::Node& parent, const std::string& name,
                             glm::vec3 worldPosition) {
    engine::Node& n = parent.GetScene().CreateNode(name, &parent);
    n.SetPosition(worldPosition);
    return n;
  }

  // A whole level under a new scene root, woken only once every field is set. `openOffset` is
  // where the moving parts and container blocks go when opened, relative to where they are.
  BuiltLevel BuildLevel(const std::array<SectionSpec, 4>& sections,
                        glm::vec3 openOffset = {0.f, 0.f, 0.f}, const std::string& name = "Level") {
    engine::Scene& scene = engine.GetScene();
    BuiltLevel b;
    engine::Node& root = scene.CreateNode(name);
    root.SetActive(false);
    b.level = &root.AddComponent<Level>();
    engine::Node& fridgeNode = Child(root, "Fridge", {0, 0, 0});
    b.data = &fridgeNode.AddComponent<FridgeData>();
    b.fridge = &fridgeNode.AddComponent<Controllers::FridgeController>();
    b.fridge->fridge = engine::Ref<FridgeData>(b.data);
    FridgeData& f = *b.data;
    f.openCloseDuration = 0.2f;
    f.hingeRotation = {0.f, 100.f, 0.f};
    auto part = [&](engine::Ref<engine::Node>& field, engine::Ref<engine::Node>& marker,
                    const char* partName, glm::vec3 at) {
      field = engine::Ref<engine::Node>(Child(fridgeNode, partName, at));
      marker = engine::Ref<engine::Node>(
          Child(fridgeNode, std::string("Open ") + partName, at + openOffset));
    };
    part(f.freezer, f.openFreezer, "Freezer", {0, 10, 0});
    part(f.freezerDrawer, f.openFreezerDrawer, "FreezerDrawer", {0, 9, 0});
    part(f.centerDrawer, f.openCenterDrawer, "CenterDrawer", {0, 8, 0});
    part(f.doubleDrawerL, f.openDoubleDrawerL, "DrawerL", {-1, 7, 0});
    part(f.doubleDrawerR, f.openDoubleDrawerR, "DrawerR", {1, 7, 0});
    f.hingeL = engine::Ref<engine::Node>(Child(fridgeNode, "HingeL", {-2, 5, 1}));
    f.hingeR = engine::Ref<engine::Node>(Child(fridgeNode, "HingeR", {2, 5, 1}));

    for (int i = 0; i < 4; ++i) {
      const glm::vec3 o = SectionOrigin(i);
      const std::string s = std::to_string(i);
      engine::Node& containersNode = Child(fridgeNode, "Containers " + s, o);
      f.containerParents.emplace_back(containersNode);
      f.containerOpen.emplace_back(Child(fridgeNode, "ContainersOpen " + s, o + openOffset));
      engine::Node& itemsNode = Child(fridgeNode, "Items " + s, o + glm::vec3(0, 5, 20));
      f.itemParents.emplace_back(itemsNode);
      f.cameraParents.emplace_back(Child(fridgeNode, "Camera " + s, o + glm::vec3(0, 10, -10)));
      f.basketParents.emplace_back(Child(fridgeNode, "BasketPoint " + s, o + glm::vec3(0, 0, -8)));
      f.moveAreaParents.emplace_back(Child(fridgeNode, "MoveArea " + s, o + glm::vec3(0, 1, -2)));

      const SectionSpec& plan = sections[static_cast<size_t>(i)];
      for (size_t k = 0; k < plan.containers.size(); ++k) {
        Authoring::ContainerDesc d;
        d.rows = 1;
        d.columns = 3;
        d.position = o + glm::vec3(CONTAINER_SPACING * static_cast<float>(k), 0, 0);
        auto c = Authoring::MakeContainer(*library, &containersNode, d);
        EXPECT_TRUE(c) << c.Error();
        b.containers[static_cast<size_t>(i)].push_back(&*c);
        const auto& start = plan.containers[k].start;
        for (size_t cell = 0; cell < start.size(); ++cell) {
          // Over cell `cell` of the container, as if held there.
          const glm::vec3 at =
              d.position + glm::vec3(static_cast<float>(cell) - 1.f, grid_test::HOLD_HEIGHT, 0.f);
          b.startItems[static_cast<size_t>(i)].push_back(
              &MakeLevelItem(c->GetNode(), start[cell], at));
        }
      }
      for (size_t k = 0; k < plan.loose.size(); ++k)
        b.looseItems[static_cast<size_t>(i)].push_back(&MakeLevelItem(
            itemsNode, plan.loose[k], o + glm::vec3(2.f * static_cast<float>(k), 5, 20)));
    }

    engine::Node& basketNode = Load("templates/basket.json", &root);
    basketNode.SetPosition({0, 0, -8});
    b.basket = basketNode.GetComponent<Basket>();
    b.moveArea = &Child(root, "MoveArea", {0, 0, 0});
    b.basketStart = &Child(root, "BasketStart", {-10, 0, -20});
    b.confetti = &Child(root, "Confetti", {0, 3, 0}).AddComponent<engine::ParticleSystem>();
    b.confetti->playOnAwake = false;

    b.level->basket = engine::Ref<Basket>(b.basket);
    b.level->moveArea = engine::Ref<engine::Node>(b.moveArea);
    b.level->basketStartPoint = engine::Ref<engine::Node>(b.basketStart);
    b.level->_fridgeController = engine::Ref<Controllers::FridgeController>(b.fridge);
    b.level->_confetti = {engine::Ref<engine::ParticleSystem>(b.confetti)};
    root.SetActive(true);
    return b;
  }

  Item& MakeLevelItem(engine::Node& parent, const std::string& id, glm::vec3 at) {
    Authoring::ItemDesc d;
    d.id = id;
    d.position = at;
    auto i = Authoring::MakeItem(*library, &parent, d);
    EXPECT_TRUE(i) << i.Error();
    i->soundEffect = engine::AssetRef<engine::AudioClip>("settle", settleClip);
    return *i;
  }

  // A section whose loose items have all reached the basket.
  void WaitForSetup(size_t looseCount) {
    Seconds(1.f + 0.1f * static_cast<float>(looseCount) + 0.5f);
  }

  // Over cell `cell` of the container; the player places it and reports it to the level.
  bool PlaceOnto(Level& level, Item& item, Container& c, int cell) {
    bool placed = PlaceAt(item, CellAt(c, 0, cell).WorldPosition());
    if (placed)
      level.RemoveItem(item);
    else
      level.AddItem(item);
    return placed;
  }

  // Records the bus events in the order they were raised, with their records.
  struct BusRecord {
    int id;
    int star = -1;
    int money = -1;
    int itemCount = -1;
  };
  std::vector<BusRecord> raised;
  void RecordBus(std::initializer_list<int> ids) {
    for (int id : ids)
      bus->AddAction(
          id, Core::ActionDelegateWithData(
                  this, static_cast<uintptr_t>(id) + 1000,
                  [this, id](const Core::ActionData::BaseActionData* d) {
                    BusRecord r{id};
                    if (auto* s =
                            dynamic_cast<const Core::ActionData::SectionObjectiveFinishData*>(d)) {
                      r.star = s->star;
                      r.money = s->money;
                    }
                    if (auto* l = dynamic_cast<const Core::ActionData::LevelData*>(d))
                      r.itemCount = l->TotalItemCount;
                    raised.push_back(r);
                  }));
  }
  int RaisedCount(int id) const {
    int n = 0;
    for (const auto& r : raised) n += r.id == id;
    return n;
  }
};

}  // namespace level_test
