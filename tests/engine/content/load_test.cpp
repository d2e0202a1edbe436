/*
 * Writes small JSON documents and asset files, loads them through a ContentLibrary and compares
 * the resulting nodes, components and error texts with what was authored. Probe components count
 * their Awake and OnEnable calls and record what they saw in Awake, which is how the tests observe
 * that a tree is completely filled in before it wakes. The cases go from single field types
 * through references, wake-up rules and scenes to templates with overrides, caching and assets.
 * The last part adds a component whose setter throws, to show that a failed build leaves no
 * objects behind.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/content/template_data.h"
#include "engine/core/transform_math.h"
#include "test_types.h"

namespace engine::test {
namespace {

using ::testing::HasSubstr;

// The tolerance of 1e-4 applies to each axis by itself. Angles need it because they are read back
// from a quaternion and carry rounding error.
bool Near(const glm::vec3& a, const glm::vec3& b) {
  return glm::all(glm::epsilonEqual(a, b, 1e-4f));
}

TEST_F(ContentTest, NodePropertiesAndEveryFieldTypeAreRead) {
  Write("hello.txt", "hello");
  Write("prefab.json", R"({"nodes": [{"name": "Prefab"}]})");
  // The root's component refers to "#kid" before the child with that id appears in the text, so
  // references can only be resolved once the later nodes are known.
  Node& n = Load(R"({"nodes": [{
    "name": "Root", "tag": "Player", "layer": 5, "active": true,
    "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
    "components": [{"type": "AllFields", "id": "all",
      "count": -7, "speed": 2.5, "flag": true, "label": "hi",
      "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4], "rotation": [90, 0, 0],
      "color": "#FF000080", "mode": "B", "target": "#kid", "probe": "#kid", "anyComponent": "#all",
      "slot": {"cell": 4, "node": {"ref": "kid"}},
      "ints": [1, 2, 3], "flags": [true, false], "nodes": ["#kid", null], "slots": [{"cell": 9}],
      "modes": ["B", "A"], "colors": [[0, 0.5, 1], "#00FF00"],
      "prefab": "prefab.json", "text": "./hello.txt", "size": [4, 5, 6]}],
    "children": [{"id": "kid", "name": "Kid", "components": [{"type": "Probe", "value": 3}]}]
  }]})");
  EXPECT_EQ(n.Name(), "Root");
  EXPECT_EQ(n.Tag(), "Player");
  EXPECT_EQ(n.Layer(), 5);
  EXPECT_TRUE(Near(n.LocalPosition(), {1, 2, 3}));
  EXPECT_TRUE(Near(n.LocalEulerAngles(), {0, 90, 0}));
  // A single number for scale applies to all three axes.
  EXPECT_TRUE(Near(n.LocalScale(), {2, 2, 2}));
  auto* a = n.GetComponent<AllFields>();
  ASSERT_NE(a, nullptr);
  Node* kid = n.FindChild("Kid");
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(a->count, -7);
  EXPECT_FLOAT_EQ(a->speed, 2.5f);
  EXPECT_TRUE(a->flag);
  EXPECT_EQ(a->label, "hi");
  EXPECT_EQ(a->v2, glm::vec2(1, 2));
  EXPECT_EQ(a->v3, glm::vec3(1, 2, 3));
  EXPECT_EQ(a->v4, glm::vec4(1, 2, 3, 4));
  EXPECT_TRUE(Near(EulerFromQuat(a->rotation), {90, 0, 0}));
  // The hex digits run red, green, blue, alpha: the final 80 is 128, so alpha is 128/255, about
  // 0.5.
  EXPECT_EQ(a->color, Color(1, 0, 0, 128.f / 255.f));
  EXPECT_EQ(a->mode, Mode::B);
  EXPECT_EQ(a->target.Get(), kid);
  EXPECT_EQ(a->probe.Get(), kid->GetComponent<Probe>());  // a node id: that node's Probe
  // "#all" is the id of this very component, so a component may refer to itself.
  EXPECT_EQ(a->anyComponent.Get(), a);
  EXPECT_EQ(a->slot.cell, 4);
  // The object form {"ref": "kid"} names the id without the hash and finds the same node as
  // "#kid".
  EXPECT_EQ(a->slot.node.Get(), kid);
  EXPECT_EQ(a->ints, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(a->flags, (std::vector<bool>{true, false}));
  ASSERT_EQ(a->nodes.size(), 2u);
  EXPECT_EQ(a->nodes[0].Get(), kid);
  // A null in a list of references keeps its place as an empty entry, which is why the size above
  // is 2.
  EXPECT_EQ(a->nodes[1].Get(), nullptr);
  ASSERT_EQ(a->slots.size(), 1u);
  EXPECT_EQ(a->slots[0].cell, 9);
  EXPECT_EQ(a->modes, (std::vector<Mode>{Mode::B, Mode::A}));
  ASSERT_EQ(a->colors.size(), 2u);
  // Three numbers, or six hex digits as in the next entry, leave alpha at 1.
  EXPECT_EQ(a->colors[0], Color(0, 0.5f, 1, 1));
  EXPECT_EQ(a->colors[1], Color(0, 1, 0, 1));
  ASSERT_TRUE(a->prefab);
  EXPECT_EQ(a->prefab.Path(), "prefab.json");
  EXPECT_EQ(a->prefab->RootName(0), "Prefab");
  ASSERT_TRUE(a->text);
  // The reference holds the normalised path: it was authored as "./hello.txt".
  EXPECT_EQ(a->text.Path(), "hello.txt");
  EXPECT_EQ(a->text->text, "hello");
  // Size is reached through an accessor, so this covers a property as opposed to a plain field.
  EXPECT_EQ(a->Size(), glm::vec3(4, 5, 6));
}

TEST_F(ContentTest, UnauthoredFieldsKeepTheirDefaults) {
  Node& n = Load(R"({"nodes": [{"components": [{"type": "AllFields", "count": 1}]}]})");
  auto* a = n.GetComponent<AllFields>();
  // A node without a name is called "Node".
  EXPECT_EQ(n.Name(), "Node");
  EXPECT_EQ(a->count, 1);
  EXPECT_EQ(a->Size(), glm::vec3(1));
  EXPECT_EQ(a->color, Color::White());
  EXPECT_FALSE(a->prefab);
}

TEST_F(ContentTest, AwakeAndOnEnableRunOnceAfterEveryFieldOfTheTreeIsSet) {
  // The first node's Awake reads the second, which comes later in the file.
  Node& root = Load(R"({"nodes": [{"name": "R", "children": [
    {"components": [{"type": "Probe", "value": 1, "other": "#late", "target": "#lateNode"}]},
    {"id": "lateNode", "components": [{"type": "Probe", "id": "late", "value": 42}]}
  ]}]})");
  auto* first = root.Child(0)->GetComponent<Probe>();
  auto* second = root.Child(1)->GetComponent<Probe>();
  // 42 is authored on the later sibling, so seeing it in the first Awake proves that values and
  // references were set across the whole tree before anything woke.
  EXPECT_FLOAT_EQ(first->otherValueInAwake, 42.f);
  EXPECT_TRUE(first->targetSetInAwake);
  for (Probe* p : {first, second}) {
    EXPECT_EQ(p->awakeCalls, 1);
    EXPECT_EQ(p->enableCalls, 1);
  }
  // Running frames afterwards must not wake or enable the components a second time.
  engine.Frames(2);
  EXPECT_EQ(first->awakeCalls, 1);
  EXPECT_EQ(first->enableCalls, 1);
}

TEST_F(ContentTest, InactiveAndDisabledPartsStayAsleep) {
  Node& root = Load(R"({"nodes": [{"children": [
    {"name": "Off", "active": false, "components": [{"type": "Probe"}]},
    {"name": "On", "components": [{"type": "Probe", "enabled": false}, {"type": "Probe"}]}
  ]}]})");
  auto* off = root.FindChild("Off")->GetComponent<Probe>();
  EXPECT_EQ(off->awakeCalls, 0);
  EXPECT_FALSE(root.FindChild("Off")->ActiveSelf());
  std::vector<Probe*> on;
  root.FindChild("On")->GetComponents(on);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_FALSE(on[0]->Enabled());
  // Here the node is active and only the component is disabled. Its Awake count is not checked, so
  // the test fixes nothing about Awake for this case.
  EXPECT_EQ(on[0]->enableCalls, 0);
  EXPECT_EQ(on[1]->enableCalls, 1);
}

TEST_F(ContentTest, InactiveRootIsBuiltButNotWoken) {
  Node& root = Load(R"({"nodes": [{"active": false, "components": [{"type": "Probe"}]}]})");
  EXPECT_FALSE(root.ActiveSelf());
  EXPECT_EQ(root.GetComponent<Probe>()->awakeCalls, 0);
  // Activating the node runs the Awake that loading held back.
  root.SetActive(true);
  EXPECT_EQ(root.GetComponent<Probe>()->awakeCalls, 1);
}

TEST_F(ContentTest, InstantiatesUnderAParent) {
  Node& parent = scene().CreateNode("Parent");
  Node& n = Load(R"({"nodes": [{"name": "Child", "position": [1, 0, 0]}]})", &parent);
  EXPECT_EQ(n.Parent(), &parent);
  EXPECT_TRUE(n.ActiveInHierarchy());
}

TEST_F(ContentTest, SceneFileLoadsEveryRootWithReferencesAcrossRoots) {
  // The "// comment" key sits beside "nodes" and must not make the file invalid.
  Write("scenes/main.json", R"({"// comment": "managers first", "nodes": [
    {"name": "Manager", "components": [{"type": "Probe", "other": "#player", "target": "#cam"}]},
    {"name": "Player", "components": [{"type": "Probe", "id": "player", "value": 7}]},
    {"name": "Camera", "id": "cam"}
  ]})");
  auto r = lib->LoadScene("scenes/main.json", scene());
  ASSERT_TRUE(r) << r.Error();
  ASSERT_EQ(scene().Roots().size(), 3u);
  auto* m = scene().FindNode("Manager")->GetComponent<Probe>();
  // Manager is the first root and reads Player, the second. It sees 7 only if every root is built
  // before the first one wakes.
  EXPECT_FLOAT_EQ(m->otherValueInAwake, 7.f);
  EXPECT_EQ(m->target.Get(), scene().FindNode("Camera"));
}

TEST_F(ContentTest, TemplatesAreCachedByNormalisedPath) {
  Write("t/a.json", R"({"nodes": [{"name": "A"}]})");
  auto a = lib->LoadTemplate("t/a.json");
  // The test writes no t/x directory, so this path has to be collapsed as text to "t/a.json"
  // before the file is looked up.
  auto b = lib->LoadTemplate("t/./x/../a.json");
  ASSERT_TRUE(a && b);
  // Both calls return the same template object, not merely equal ones.
  EXPECT_EQ(a->get(), b->get());
}

// Libraries of one process over one root share what they parsed, and nothing else: each checks
// the file against its own types, and a file rewritten in between (here with text of the same
// length, as quick edits often are) is read as it is now.
TEST_F(ContentTest, LibrariesOverOneRootShareParsedFilesButNotWhatTheyHold) {
  const std::string first = R"({"nodes": [{"name": "A", "components": [{"type": "Probe"}]}]})";
  Write("t/a.json", first);
  auto mine = lib->LoadTemplate("t/a.json");
  ASSERT_TRUE(mine) << mine.Error();

  ContentLibrary same(root / "content");
  RegisterTestTypes(same.Types());
  auto shared = same.LoadTemplate("t/a.json");
  ASSERT_TRUE(shared) << shared.Error();
  EXPECT_NE(shared->get(), mine->get());  // a template of its own, its types its own
  EXPECT_EQ((*shared)->GetData().doc, (*mine)->GetData().doc);
  auto built = same.Instantiate(**shared, scene());
  ASSERT_TRUE(built) << built.Error();
  EXPECT_NE(built->GetComponent<Probe>(), nullptr);

  ContentLibrary bare(root / "content");  // no types registered
  auto refused = bare.LoadTemplate("t/a.json");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.Error(), HasSubstr("Probe"));

  std::string second = first;
  // The quotes are part of the search text so that only the name's value matches. Three characters
  // replace three, which keeps the length equal, so a size comparison alone could not reveal the
  // change.
  second.replace(second.find("\"A\""), 3, "\"B\"");
  ASSERT_EQ(second.size(), first.size());
  Write("t/a.json", second);
  ContentLibrary later(root / "content");
  RegisterTestTypes(later.Types());
  auto changed = later.LoadTemplate("t/a.json");
  ASSERT_TRUE(changed) << changed.Error();
  EXPECT_EQ((*changed)->RootName(0), "B");
  EXPECT_EQ((*mine)->RootName(0), "A");  // what was loaded before stays as it was
}

TEST(ContentPaths, NormalisedPathsAreTheLexicalNormalForm) {
  // Plain paths come back as they are; every other one as the filesystem library normalises it.
  for (const char* path :
       {"a.json", "levels/level_01.json", "a/b/c.txt", "a/./b.json", "./a", "a//b", "a/../b",
        "../a", "a/", "/a/b", ".", "..", "a/.", "a/..", ".hidden/x", "a..b/c", "a/b\\c"}) {
    SCOPED_TRACE(path);
    // For example, "a/./b.json" becomes "a/b.json", "a/.." becomes "." and "a/." becomes "a/" with
    // its slash kept, while "../a" stays as it is because nothing before the dots can cancel them.
    EXPECT_EQ(ContentLibrary::NormalisePath(path),
              std::filesystem::path(path).lexically_normal().generic_string());
  }
}

TEST_F(ContentTest, TemplateInstanceWithOverrides) {
  Write("templates/fridge.json",
        R"({"nodes": [{"name": "Fridge", "components": [{"type": "Probe", "value": 1}],
    "children": [
      {"name": "Door", "id": "door", "components": [{"type": "Probe", "value": 2}, {"type": "Probe", "value": 3}],
       "children": [{"name": "Handle", "id": "handle", "components": [{"type": "Probe", "value": 4, "target": "#door"}]}]},
      {"name": "Light", "active": true}
    ]}]})");
  // An override without "node" addresses the instance's root. Others find their node by name, or
  // by the template's own id with a hash. "index" counts from zero among components of the named
  // type, so 1 on Door means the Probe whose value was 3.
  Node& root = Load(R"({"nodes": [{"name": "Kitchen", "children": [
    {"id": "left", "template": "templates/fridge.json", "name": "LeftFridge", "position": [5, 0, 0],
     "overrides": [
       {"component": "Probe", "set": {"value": 10}},
       {"node": "Door", "component": "Probe", "index": 1, "set": {"value": 30, "target": "#marker"}},
       {"node": "#handle", "component": "Probe", "set": {"value": 40}},
       {"node": "Light", "set": {"active": false, "name": "Lamp"}}
     ],
     "components": [{"type": "AllFields", "id": "extra", "target": "#left"}],
     "children": [{"name": "Sticker"}]},
    {"template": "templates/fridge.json"},
    {"name": "Marker", "id": "marker"}
  ]}]})");
  Node* left = root.FindChild("LeftFridge");
  ASSERT_NE(left, nullptr);
  EXPECT_TRUE(Near(left->LocalPosition(), {5, 0, 0}));
  EXPECT_FLOAT_EQ(left->GetComponent<Probe>()->value, 10.f);
  std::vector<Probe*> door;
  left->FindChild("Door")->GetComponents(door);
  // The override named index 1, so the Probe at index 0 keeps the template's value.
  EXPECT_FLOAT_EQ(door[0]->value, 2.f);
  EXPECT_FLOAT_EQ(door[1]->value, 30.f);
  EXPECT_EQ(door[1]->target.Get(),
            root.FindChild("Marker"));  // override refs resolve in the outer file
  Probe* handle = left->Find("Door/Handle")->GetComponent<Probe>();
  EXPECT_FLOAT_EQ(handle->value, 40.f);
  EXPECT_EQ(handle->target.Get(),
            left->FindChild("Door"));  // the template's own refs: its own nodes
  // The override renamed Light, so the node must be looked up by its new name.
  ASSERT_NE(left->FindChild("Lamp"), nullptr);
  EXPECT_FALSE(left->FindChild("Lamp")->ActiveSelf());
  EXPECT_NE(left->FindChild("Sticker"), nullptr);
  // "#left" is the id the outer file gave the instance, and it leads to the instance's root.
  // Components listed beside the template are added to that same node, next to the template's own
  // Probe.
  EXPECT_EQ(left->GetComponent<AllFields>()->target.Get(), left);
  // The second instance is untouched by the first one's overrides.
  Node* plain = root.FindChild("Fridge");
  // This instance gives no name and keeps the template's. The lookup is unambiguous because the
  // first instance was renamed to LeftFridge.
  ASSERT_NE(plain, nullptr);
  EXPECT_FLOAT_EQ(plain->GetComponent<Probe>()->value, 1.f);
  EXPECT_TRUE(plain->FindChild("Light")->ActiveSelf());
  EXPECT_EQ(plain->Find("Door/Handle")->GetComponent<Probe>()->target.Get(),
            plain->FindChild("Door"));
  // An overridden component still wakes just once.
  EXPECT_EQ(handle->awakeCalls, 1);
}

TEST_F(ContentTest, NestedTemplatesInstanceTemplates) {
  Write("inner.json",
        R"({"nodes": [{"name": "Inner", "components": [{"type": "Probe", "value": 1}]}]})");
  Write("outer.json",
        R"({"nodes": [{"name": "Outer", "children": [{"template": "inner.json"}]}]})");
  // The override reaches through two levels: Inner comes from inner.json, which outer.json
  // instances, and its value goes from 1 to 5.
  Node& n = Load(R"({"nodes": [{"template": "outer.json",
    "overrides": [{"node": "Inner", "component": "Probe", "set": {"value": 5}}]}]})");
  EXPECT_EQ(n.Name(), "Outer");
  EXPECT_FLOAT_EQ(n.FindChild("Inner")->GetComponent<Probe>()->value, 5.f);
}

TEST_F(ContentTest, InstantiateFromALoadedTemplateMakesIndependentCopies) {
  Write("t.json", R"({"nodes": [{"components": [{"type": "Probe", "id": "p", "other": "#p"}]}]})");
  auto t = lib->LoadTemplate("t.json");
  ASSERT_TRUE(t) << t.Error();
  auto a = lib->Instantiate(**t, scene());
  auto b = lib->Instantiate(**t, scene());
  ASSERT_TRUE(a && b);
  auto* pa = a->GetComponent<Probe>();
  auto* pb = b->GetComponent<Probe>();
  // Each copy's "#p" must lead to its own Probe. A reference resolved once and kept in the
  // template would make both copies point to the same component.
  EXPECT_EQ(pa->other.Get(), pa);
  EXPECT_EQ(pb->other.Get(), pb);
}

TEST_F(ContentTest, InstantiateWithoutSceneUsesTheRunningEngine) {
  auto t = lib->ParseTemplate(R"({"nodes": [{"name": "X"}]})", "x.json");
  ASSERT_TRUE(t);
  // A null scene selects the running engine's scene, so the node is then found in the fixture's
  // scene.
  auto n = lib->Instantiate(**t, nullptr);
  ASSERT_TRUE(n) << n.Error();
  EXPECT_EQ(scene().FindNode("X"), &*n);
}

TEST_F(ContentTest, AssetsLoadOnceAndAreShared) {
  Write("a.txt", "x");
  int loads = 0;
  // The loader counts its calls and returns an empty asset without reading the file. It holds
  // loads by reference, so it must not run after this test body ends.
  lib->Types().AddAssetLoader<TextAsset>(
      "Text", [&](const AssetRequest&) -> Expected<std::shared_ptr<TextAsset>> {
        ++loads;
        return std::make_shared<TextAsset>();
      });
  Node& n = Load(R"({"nodes": [{"components": [{"type": "AllFields", "text": "a.txt"},
                                               {"type": "AllFields", "text": "a.txt"}]}]})");
  std::vector<AllFields*> all;
  n.GetComponents(all);
  EXPECT_EQ(loads, 1);
  // Two components name the same file and receive one shared object, after a single loader call.
  EXPECT_EQ(all[0]->text.Get(), all[1]->text.Get());
}

TEST_F(ContentTest, AssetsLoadedWhenUsedAreOnlyNamedByTheirFileAndNotCachedWhenLoaded) {
  Write("big/a.txt", "x");
  int loads = 0;
  lib->Types().AddAssetLoader<TextAsset>(
      "Text", [&](const AssetRequest&) -> Expected<std::shared_ptr<TextAsset>> {
        ++loads;
        return std::make_shared<TextAsset>();
      });
  // Paths accepted by this predicate are only recorded when a document loads. The loader then runs
  // when the asset is asked for explicitly.
  lib->Types().LoadWhenUsed<TextAsset>(
      [](std::string_view path) { return path.substr(0, 4) == "big/"; });
  Node& n = Load(R"({"nodes": [{"components": [{"type": "AllFields", "text": "big/./a.txt"}]}]})");
  const AssetRef<TextAsset>& named = n.GetComponent<AllFields>()->text;
  // The path is already normalised, from "big/./a.txt", and can be passed straight on to a later
  // load.
  EXPECT_EQ(named.Path(), "big/a.txt");
  EXPECT_EQ(named.Get(), nullptr);
  EXPECT_EQ(loads, 0);

  auto first = lib->LoadUncachedAsset<TextAsset>(named.Path());
  auto second = lib->LoadUncachedAsset<TextAsset>(named.Path());
  ASSERT_TRUE(first && second);
  // Each uncached load runs the loader again and yields a separate object, hence two loads in
  // total.
  EXPECT_NE(first->get(), second->get());
  EXPECT_EQ(loads, 2);

  // A named file must still exist inside the root when the file loads.
  for (const char* path : {"big/none.txt", "big/../../big/a.txt"}) {
    // The first file was never written. The second path collapses to "../big/a.txt", which climbs
    // out of the content root.
    SCOPED_TRACE(path);
    // Doubled braces are fmt's escape for literal ones; the single pair takes the path.
    auto r = lib->ParseTemplate(
        fmt::format(R"({{"nodes": [{{"components": [{{"type": "AllFields", "text": "{}"}}]}}]}})",
                    path),
        "named.json");
    ASSERT_FALSE(r);
    // The message gives the document's name, the position of the faulty field within it, and the
    // path as authored rather than normalised.
    EXPECT_THAT(r.Error(), ::testing::HasSubstr("named.json: /nodes/0/components/0/text: expected "
                                                "the path of a Text file, found \"" +
                                                std::string(path) + "\""));
  }
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// A component whose setter refuses values above 9. It throws before assigning, so a refused call
// leaves the old level in place.
class Picky : public Component {
 public:
  int32_t Level() const { return _level; }
  void SetLevel(int32_t v) {
    if (v > 9) throw std::invalid_argument("level above 9");
    _level = v;
  }

 private:
  int32_t _level = 0;
};

TEST_F(ContentTest, ThrowingSetterBuildsNothing) {
  // Registering a getter and setter pair makes loading go through SetLevel, where a plain field
  // would be written without the check.
  lib->Types().AddComponent<Picky>("Picky").Property("level", &Picky::Level, &Picky::SetLevel);
  // Counted before the load, so that any object left over from the failed build shows up as a
  // difference at the end.
  const size_t objects = Object::LiveCount();
  // Validation uses a scratch value, so the setter first throws while building.
  auto r = lib->InstantiateFromString(
      R"({"nodes": [{"components": [{"type": "Probe"}, {"type": "Picky", "level": 12}]}]})",
      "picky.json", scene());
  ASSERT_FALSE(r);
  // The exception does not escape the call. Its text comes back in the error, after the document's
  // name.
  EXPECT_THAT(r.Error(), ::testing::HasSubstr("picky.json: could not be built: level above 9"));
  // The valid Probe stands before Picky on the same node, so whatever was built for it has to be
  // taken down again too.
  EXPECT_EQ(scene().NodeCount(), 0u);
  EXPECT_EQ(Object::LiveCount(), objects);
}

}  // namespace
}  // namespace engine::test
