/*
 * Builds a fresh engine for each test: SetUp adds the systems, loads the content library, then
 * creates the bus, services, player data and pool, each step using what the earlier ones made.
 * Containers, items and baskets hang under one shared level node. HoldAt and Release call the item
 * first and then fire the matching bus action, and PlaceAt chains both and runs frames until a
 * glide can end. These helpers leave the clock alone unless they go through Seconds, so a test can
 * inspect the state right after a release, before a tween or a physics step has run.
 */
#pragma once
// A small real scene for the grid tests: physics, tweens, silent audio, the bus, the pool (sound
// players and bursts), the service layer, the tuning record, and containers, items and a basket
// built from the content templates. Helpers hold and release items the way the player does.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>
#include <memory>
#include <string>
#include <vector>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/register_render.h"
#include "engine/tween/register_tween.h"
#include "engine/tween/tween.h"
#include "game/core/core.h"
#include "game/core/player_data.h"
#include "game/core/player_prefs.h"
#include "game/core/register_core.h"
#include "game/grid/grid.h"
#include "game/services/hx_manager.h"
#include "tests/game/grid/grid_registration.h"

namespace grid_test {

using namespace MonoObjects;

inline constexpr int ITEM_LAYER = 7;
inline constexpr int CELL_LAYER = 8;
inline constexpr int BASKET_LAYER = 9;
inline constexpr int MOVABLE_LAYER = 10;
// Seconds divides by this step to get a frame count, so it has to match the time one engine frame
// advances.
inline constexpr float DT = 1.f / 60.f;
inline constexpr float HOLD_HEIGHT = 1.f;  // held items are carried this high above the cells

inline bool Kinematic(MonoObjects::Item& item) { return item._rigidbody->IsKinematic(); }

// Compares each axis on its own against an absolute tolerance, not the distance between the
// points. Angles are plain numbers here, so 0 and 360 degrees are not near each other.
inline bool Near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

// The engine is declared first and so destroyed last, after the library and the clip reference.
// The raw pointers are borrowed from the engine or its scene and must not be deleted.
class GridFixture : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::PhysicsWorld* physics = nullptr;
  engine::AudioSystem* audio = nullptr;
  std::unique_ptr<engine::ContentLibrary> library;
  Managers::ActionManager* bus = nullptr;
  Managers::ObjectPoolManager* pool = nullptr;
  Halvex::HXManager* services = nullptr;
  Core::PlayerData* playerData = nullptr;
  engine::Node* level = nullptr;
  engine::AudioClipPtr settleClip;

  // The log, the time scale and the prefs are reached through static calls and outlive a fixture,
  // so they are reset before anything is built. LogCount relies on this to count one test's lines.
  void SetUp() override {
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    engine::Time::SetTimeScale(1.f);
    Core::PlayerPrefs::SetStore(nullptr);
    Core::PlayerPrefs::ResetMemoryStore();
    physics = &engine.AddSystem(std::make_unique<engine::PhysicsWorld>());
    audio = &engine.AddSystem(std::make_unique<engine::AudioSystem>());
    library =
        std::make_unique<engine::ContentLibrary>(std::string(COLDCELLS_SOURCE_DIR) + "/content");
    // Has to come after the audio system, whose clip library it is given, and before the first
    // Load, since templates name their component types.
    RegisterAll(library->Types(), &audio->Clips());
    settleClip = audio->Clips().Add("settle", engine::Synth::Blip(880.f, 0.25f));

    engine::Scene& scene = engine.GetScene();
    bus = &scene.CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
    services = &Halvex::HXManager::Create(scene);
    playerData = Load("templates/player_data.json").GetComponent<Core::PlayerData>();
    // Tests compare the idle counts with these sizes: four sound players at rest, three while one
    // sound plays.
    MakePool(4, 2);
    level = &scene.CreateNode("Level");
  }

  // Nodes are destroyed here, while the systems and the library that the members own are still
  // alive.
  void TearDown() override {
    engine.GetScene().DestroyAll();
    engine::Time::SetTimeScale(1.f);
  }

  // The path is relative to the content directory. The scene owns the returned node.
  engine::Node& Load(const std::string& path, engine::Node* parent = nullptr) {
    auto tpl = library->LoadTemplate(path);
    EXPECT_TRUE(tpl) << tpl.Error();
    auto made = library->Instantiate(**tpl, engine.GetScene(), parent);
    EXPECT_TRUE(made) << made.Error();
    return *made;
  }

  // Templates kept asleep under an inactive node; the pool copies them when it wakes.
  void MakePool(int32_t soundPlayers, int32_t bursts) {
    engine::Scene& scene = engine.GetScene();
    engine::Node& prototypes = scene.CreateNode("Prototypes");
    prototypes.SetActive(false);
    auto& sound = Load("templates/sound_player.json", &prototypes);
    auto& burst = Load("templates/container_particle.json", &prototypes);
    Managers::ObjectPoolManager::UseContentLibrary(*library);
    engine::Node& node = scene.CreateNode("ObjectPoolManager");
    // The node sleeps while its component is added and filled. Were it active, the pool would wake
    // with an empty pooledObjects list and copy nothing.
    node.SetActive(false);
    pool = &node.AddComponent<Managers::ObjectPoolManager>();
    Core::MonoPooledData a;
    a.templateObject =
        engine::Ref<Core::MonoPooled>(sound.GetComponent<Core::AudioSourceController>());
    a.count = soundPlayers;
    Core::MonoPooledData b;
    b.templateObject = engine::Ref<Core::MonoPooled>(burst.GetComponent<ContainerParticle>());
    b.count = bursts;
    pool->pooledObjects = {a, b};
    node.SetActive(true);
  }

  // Rows run along z and columns along x, centred on the position: 2 x 3 at the origin has cells
  // at x -1, 0, 1 and z -0.5, 0.5. Pass active = false to change the container before it is
  // activated.
  Container& AddContainer(int32_t rows, int32_t columns, glm::vec3 position = {0, 0, 0},
                          bool active = true) {
    Authoring::ContainerDesc d;
    d.rows = rows;
    d.columns = columns;
    d.position = position;
    auto c = Authoring::MakeContainer(*library, level, d);
    EXPECT_TRUE(c) << c.Error();
    if (active) c->Activate();
    return *c;
  }

  // The default position is far from the containers near the origin, so a new item lies over none
  // of their cells until it is held there. The clip is set before Activate.
  Item& AddItem(int32_t rows, int32_t columns, std::string id = "milk",
                glm::vec3 position = {0, 5, 20}) {
    Authoring::ItemDesc d;
    d.rows = rows;
    d.columns = columns;
    d.id = std::move(id);
    d.position = position;
    auto i = Authoring::MakeItem(*library, level, d);
    EXPECT_TRUE(i) << i.Error();
    i->soundEffect = engine::AssetRef<engine::AudioClip>("settle", settleClip);
    i->Activate();
    return *i;
  }

  // A failed build records a test failure and yields an empty section. This helper does not call
  // Activate on what it returns.
  Authoring::Section AddSection(std::string_view json) {
    auto s = Authoring::MakeSection(*library, level, json);
    EXPECT_TRUE(s) << s.Error();
    if (!s) return {};
    for (Item* i : s->items)
      i->soundEffect = engine::AssetRef<engine::AudioClip>("settle", settleClip);
    return *s;
  }

  Basket& AddBasket(glm::vec3 position) {
    engine::Node& n = Load("templates/basket.json", level);
    n.SetPosition(position);
    return *n.GetComponent<Basket>();
  }

  // Picks the item up and carries it so its origin is at `cellPoint` + HOLD_HEIGHT up.
  void HoldAt(Item& item, glm::vec3 cellPoint) {
    item.Hold(*playerData);
    bus->TriggerAction(Core::ActionIDHolder::ItemHold());
    item.Move(cellPoint + glm::vec3(0, HOLD_HEIGHT, 0));
  }
  // The drop action fires whatever the outcome. True covers more than a fresh fit: an item that
  // returns to its former cells, or one that will place itself on landing, also reports true.
  bool Release(Item& item, bool canDrop = true) {
    bool placed = item.TryToPlace(playerData->dragSpeed, canDrop);
    bus->TriggerAction(Core::ActionIDHolder::ItemDrop());
    return placed;
  }
  // Holds over `cellPoint`, releases, and lets any glide finish.
  bool PlaceAt(Item& item, glm::vec3 cellPoint) {
    HoldAt(item, cellPoint);
    bool placed = Release(item);
    Seconds(1.f);
    return placed;
  }

  // The added 0.5 rounds to the nearest frame: 0.1 s gives 6. Plain truncation could lose a frame
  // to float error.
  void Seconds(float s) { engine.Frames(static_cast<int>(s / DT + 0.5f)); }

  int AdRequests() const { return services->adsManager->GetStats().interstitialRequests; }
  size_t IdleSoundPlayers() const { return pool->IdleCount<Core::AudioSourceController>(); }
  size_t IdleBursts() const { return pool->IdleCount<ContainerParticle>(); }

  // Row grows with z and column with x. Indices are not checked, and a negative one would turn
  // into a huge size_t.
  static Cell& CellAt(Cellular& owner, int row, int column) {
    return *owner.LocalGridArea[static_cast<size_t>(row)][static_cast<size_t>(column)];
  }
  // Matches the whole line, not a part of it, and counts since SetUp cleared the log.
  static int LogCount(std::string_view text) {
    int n = 0;
    for (const auto& l : engine::Log::Lines())
      if (l.text == text) ++n;
    return n;
  }
};

}  // namespace grid_test
