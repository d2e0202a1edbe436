/*
 * Loads small JSON scenes into a fresh engine and checks what the registered core types make of
 * them: pool records, a path of node references and tween settings. The fixture registers the
 * game's types and two test components before any scene is loaded, since the scene strings name
 * them, and makes its library the pool's source of copies. That clone function is static state, so
 * the fixture sets it up and clears it again around the tests.
 */
#include "game/core/register_core.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/content.h"
#include "game/core/core.h"

namespace {

class Beep : public Core::MonoPooled {
 public:
  float volume = 1.f;
};

class Walker : public engine::Component {
 public:
  Utils::Path path;
  Utils::TweenData move;
};

// References point both ways: #beep is declared before the pool that uses it, while #a and #b come
// after the path that names them. The volume of 0.25 differs from the default of 1, so a copy that
// lost its fields would show.
constexpr const char* SCENE = R"({"nodes": [
  {"id": "beepTemplate", "name": "Beep", "active": false,
   "components": [{"type": "Beep", "id": "beep", "volume": 0.25}]},
  {"name": "ObjectPoolManager", "components": [{"type": "ObjectPoolManager", "pooledObjects": [
    {"_name": "beeps", "template": "#beep", "count": 3},
    {"_name": "none", "template": null, "count": 0}]}]},
  {"name": "ActionManager", "components": [{"type": "ActionManager"}]},
  {"name": "Walker", "components": [{"type": "Walker",
    "path": {"points": ["#a", "#b"]}, "move": {"duration": 0.5, "ease": "InOutSine"}}],
   "children": [{"id": "a", "name": "A", "position": [1, 0, 0]}, {"id": "b", "name": "B", "position": [2, 0, 0]}]}
]})";

class RegisterCoreTest : public ::testing::Test {
 protected:
  RegisterCoreTest() {
    RegisterGameCoreTypes(library.Types());
    library.Types().AddComponent<Beep>("Beep").Field("volume", &Beep::volume);
    library.Types()
        .AddComponent<Walker>("Walker")
        .Field("path", &Walker::path)
        .Field("move", &Walker::move);
    Managers::ObjectPoolManager::UseContentLibrary(library);
  }
  // The body runs before the members are destroyed, so the static clone function is dropped while
  // the library it was set up from still exists.
  ~RegisterCoreTest() override { Managers::ObjectPoolManager::SetCloneFunction(nullptr); }
  engine::Engine engine;
  engine::ContentLibrary library{std::filesystem::temp_directory_path()};
};

TEST_F(RegisterCoreTest, ASceneFileBuildsThePoolFromItsTemplateWithTheContentClone) {
  auto loaded = library.LoadSceneFromString(SCENE, "core_scene.json", engine.GetScene());
  ASSERT_TRUE(loaded) << loaded.Error();
  auto* pool = Managers::ObjectPoolManager::Instance();
  ASSERT_NE(pool, nullptr);
  // The record with a null template and a count of 0 loads as well, but adds no copies.
  ASSERT_EQ(pool->pooledObjects.size(), 2u);
  EXPECT_EQ(pool->pooledObjects[0]._name, "beeps");
  ASSERT_EQ(pool->IdleCount<Beep>(), 3u);
  for (Beep* b : pool->IdleCopies<Beep>()) {
    EXPECT_EQ(b->volume, 0.25f);  // authored fields are copied
    EXPECT_FALSE(b->GetNode().ActiveSelf());
    EXPECT_EQ(b->GetNode().Parent()->Name(), "Beep Parent");
  }
  Beep* taken = pool->GetFromPool<Beep>();
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(taken->GetNode().ActiveInHierarchy());
  EXPECT_NE(Managers::ActionManager::Instance(), nullptr);
}

TEST_F(RegisterCoreTest, PathsAndTweenSettingsLoadAsRecords) {
  auto loaded = library.LoadSceneFromString(SCENE, "core_scene.json", engine.GetScene());
  ASSERT_TRUE(loaded) << loaded.Error();
  auto* walker = engine.GetScene().FindObjectOfType<Walker>();
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->path.GetPath(), (std::vector<glm::vec3>{{1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(walker->move.duration, 0.5f);
  EXPECT_EQ(walker->move.ease, engine::Ease::InOutSine);
}

TEST_F(RegisterCoreTest, AnUnknownEaseIsALoadError) {
  auto loaded = library.LoadSceneFromString(
      R"({"nodes": [{"components": [{"type": "Walker", "move": {"ease": "Wobbly"}}]}]})",
      "bad.json", engine.GetScene());
  EXPECT_FALSE(loaded);
  // A load that fails on one bad value must leave no half-built nodes behind.
  EXPECT_EQ(engine.GetScene().Roots().size(), 0u);
}

}  // namespace
