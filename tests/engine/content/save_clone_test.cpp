/*
 * Checks the ways content leaves or is copied within a scene: saving nodes to JSON, loading that
 * JSON again, and cloning live nodes directly. One rich document covers many field kinds and
 * references, and the tests follow those references by pointer to see that they end in the new
 * tree and not in the old one. Failure cases check that a reference out of the saved set, an
 * unregistered component type or a clone into its own subtree gives an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_types.h"

namespace engine::test {
namespace {

using ::testing::HasSubstr;

// References here run in several directions: the root's fields name "#a" and "#b" before those
// nodes appear, and B refers back to the root's Probe through "#own". The field "probe" names a
// node, and the loader finds the Probe on it. Tests using this text have to write t.txt first,
// since a missing asset is a load error.
constexpr const char* RICH = R"({"nodes": [{
  "name": "Root", "tag": "T", "layer": 3, "position": [1, 2, 3], "rotation": [10, 20, 30], "scale": [1, 2, 1],
  "components": [
    {"type": "AllFields", "count": 5, "speed": 0.1, "flag": true, "label": "x", "v2": [1, 2], "v3": [0.3, 0, 0],
     "v4": [1, 1, 1, 1], "rotation": [0, 45, 0], "color": "#336699", "mode": "B", "target": "#b",
     "probe": "#b", "anyComponent": "#own", "slot": {"cell": 2, "node": "#a"}, "ints": [4, 5],
     "flags": [false, true], "nodes": ["#a", "#b", null], "slots": [{"cell": 1, "node": "#b"}],
     "modes": ["A"], "colors": [[1, 0, 0, 0.5]], "text": "t.txt", "size": [2, 2, 2]},
    {"type": "Probe", "id": "own", "value": 3, "enabled": false}
  ],
  "children": [
    {"name": "A", "id": "a", "active": false},
    {"name": "B", "id": "b", "components": [{"type": "Probe", "value": 9, "other": "#own", "target": "#a"}]}
  ]}]})";

// Saves, reloads and saves again, then compares the two saved documents. Equality alone would miss
// a field that both saves drop, which is why single values of the reloaded tree are checked as
// well.
TEST_F(ContentTest, LoadSaveLoadRoundTripKeepsEverything) {
  Write("t.txt", "text");
  Node& first = Load(RICH);
  auto saved = lib->SaveNode(first);
  ASSERT_TRUE(saved) << saved.Error();
  // SaveNode gives one node, while a file needs an object with a "nodes" array. The explicit
  // array() makes sure that a single element is still wrapped in an array.
  nlohmann::json file = {{"nodes", nlohmann::json::array({*saved})}};
  Node& second = Load(file.dump());
  auto again = lib->SaveNode(second);
  ASSERT_TRUE(again) << again.Error();
  EXPECT_EQ(*saved, *again) << saved->dump(2) << "\n---\n" << again->dump(2);

  // Spot checks on the reloaded copy, references included.
  auto* a = second.GetComponent<AllFields>();
  // Looked up below the second tree while the first is still in use, so a reference that landed in
  // the first tree would fail the pointer comparisons.
  Node* b = second.FindChild("B");
  EXPECT_EQ(a->target.Get(), b);
  EXPECT_EQ(a->probe.Get(), b->GetComponent<Probe>());
  EXPECT_EQ(a->anyComponent.Get(), second.GetComponent<Probe>());
  EXPECT_EQ(a->slots[0].node.Get(), b);
  EXPECT_EQ(b->GetComponent<Probe>()->other.Get(), second.GetComponent<Probe>());
  EXPECT_FALSE(second.GetComponent<Probe>()->Enabled());
  EXPECT_FALSE(second.FindChild("A")->ActiveSelf());
  EXPECT_EQ(a->text.Path(), "t.txt");
  // 0x33 is 51, and 51 / 255 is 0.2; the others give 0.4 and 0.6. Six hex digits carry no alpha,
  // which is expected to be 1. The outer parentheses keep the macro from splitting its arguments
  // at the commas.
  EXPECT_EQ(a->color, (Color{0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 1}));
  EXPECT_EQ((*saved)["components"][0]["speed"], 0.1);  // written as authored, not 0.10000000149...
}

// References in a file are ids of nodes in that same file, so a target outside the saved nodes
// could not be written in a form that loads again. The error names both the node being saved and
// the target.
TEST_F(ContentTest, SaveRefusesReferencesLeavingTheSavedNodes) {
  Node& outside = scene().CreateNode("Outside");
  Node& n = Load(R"({"nodes": [{"name": "N", "components": [{"type": "Probe"}]}]})");
  n.GetComponent<Probe>()->target = Ref<Node>(outside);
  auto r = lib->SaveNode(n);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.Error(), HasSubstr("cannot save \"N\""));
  EXPECT_THAT(r.Error(), HasSubstr("found a reference to node \"Outside\""));
}

// Saves two roots together, with a reference from one to the other. It crosses trees but stays
// within the saved set, so it is allowed.
TEST_F(ContentTest, SaveNodesWritesAFileTheSceneLoaderReads) {
  Node& a = Load(R"({"nodes": [{"name": "A", "components": [{"type": "Probe", "value": 2}]}]})");
  Node& b = scene().CreateNode("B");
  b.AddComponent<Probe>().other = Ref<Probe>(a.GetComponent<Probe>());
  auto doc = lib->SaveNodes({&a, &b});
  ASSERT_TRUE(doc) << doc.Error();
  // Removes the originals, so the two roots counted below can come only from the file. The
  // references a and b must not be used after this.
  scene().DestroyAll();
  auto r = lib->LoadSceneFromString(doc->dump(), "saved.json", scene());
  ASSERT_TRUE(r) << r.Error();
  ASSERT_EQ(scene().Roots().size(), 2u);
  auto* pb = scene().FindNode("B")->GetComponent<Probe>();
  // The value 2 belongs to A's Probe. Seeing it in B's Awake shows that the reference was bound,
  // and A's field set, before Awake ran.
  EXPECT_FLOAT_EQ(pb->otherValueInAwake, 2.f);
}

// The type was never registered with the library, so its fields are unknown. The save has to
// report the type by name and not leave the component out silently.
TEST_F(ContentTest, SavingAnUnregisteredComponentFails) {
  Node& n = scene().CreateNode("N");
  n.AddComponent<Unregistered>();
  auto r = lib->SaveNode(n);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.Error(), HasSubstr("test::Unregistered"));
}

TEST_F(ContentTest, CloneCopiesFieldsAndRemapsInternalReferences) {
  Write("t.txt", "text");
  Node& outside = scene().CreateNode("Outside");
  Node& src = Load(RICH);
  auto* srcAll = src.GetComponent<AllFields>();
  // Differs from the 2, 2, 2 in the document, so the 7 expected in the copy proves that the clone
  // reads the live component and not the template it came from.
  srcAll->SetSize({7, 7, 7});
  srcAll->target = Ref<Node>(outside);  // an outside reference stays as it is
  Node& parent = scene().CreateNode("Parent");

  // The second argument is the parent for the copy; a later test passes null and gets a root.
  auto r = lib->CloneNode(src, &parent);
  ASSERT_TRUE(r) << r.Error();
  Node& copy = *r;
  EXPECT_NE(&copy, &src);
  EXPECT_EQ(copy.Parent(), &parent);
  EXPECT_EQ(copy.Name(), "Root");
  EXPECT_EQ(copy.Tag(), "T");
  EXPECT_EQ(copy.Layer(), 3);
  EXPECT_EQ(copy.LocalPosition(), src.LocalPosition());
  EXPECT_EQ(copy.LocalScale(), src.LocalScale());
  EXPECT_FALSE(copy.FindChild("A")->ActiveSelf());

  auto* all = copy.GetComponent<AllFields>();
  Node* copyA = copy.FindChild("A");
  Node* copyB = copy.FindChild("B");
  EXPECT_EQ(all->count, 5);
  EXPECT_EQ(all->Size(), glm::vec3(7));
  EXPECT_EQ(all->label, "x");
  EXPECT_EQ(all->mode, Mode::B);
  EXPECT_EQ(all->ints, srcAll->ints);
  // The same pointer on both sides: the asset is shared, and only the handle to it is copied.
  EXPECT_EQ(all->text.Get(), srcAll->text.Get());
  EXPECT_EQ(all->target.Get(), &outside);
  // Internal references must point at the matching object in the copy. The following lines repeat
  // this for a plain component, a record, a vector and a vector of records, since each holds its
  // reference in a different place.
  EXPECT_EQ(all->probe.Get(), copyB->GetComponent<Probe>());
  EXPECT_EQ(all->anyComponent.Get(), copy.GetComponent<Probe>());
  EXPECT_EQ(all->slot.node.Get(), copyA);  // inside a record
  ASSERT_EQ(all->nodes.size(), 3u);
  EXPECT_EQ(all->nodes[0].Get(), copyA);  // inside a vector
  EXPECT_EQ(all->nodes[1].Get(), copyB);
  // The null entry keeps its position, so the indices of the other entries do not shift.
  EXPECT_EQ(all->nodes[2].Get(), nullptr);
  EXPECT_EQ(all->slots[0].node.Get(), copyB);  // a vector of records
  auto* probeB = copyB->GetComponent<Probe>();
  EXPECT_EQ(probeB->other.Get(), copy.GetComponent<Probe>());
  EXPECT_EQ(probeB->target.Get(), copyA);
  EXPECT_FALSE(copy.GetComponent<Probe>()->Enabled());
  // Creation ran once, after the fields were copied.
  EXPECT_EQ(probeB->awakeCalls, 1);
  // The 3 is the value of the root's Probe, reached through the remapped "other". Had Awake run
  // before the fields were copied, it would not have been there to read.
  EXPECT_FLOAT_EQ(probeB->otherValueInAwake, 3.f);
  EXPECT_TRUE(probeB->targetSetInAwake);
  // The source is untouched.
  EXPECT_EQ(src.FindChild("B")->GetComponent<Probe>()->target.Get(), src.FindChild("A"));
}

// The copy takes over the inactive state, so its Probe must not wake. Waking it first and
// switching it off afterwards would leave awakeCalls at 1.
TEST_F(ContentTest, CloneOfAnInactiveNodeStaysAsleep) {
  Node& src = Load(R"({"nodes": [{"active": false, "components": [{"type": "Probe"}]}]})");
  auto r = lib->CloneNode(src, nullptr);
  ASSERT_TRUE(r) << r.Error();
  EXPECT_EQ(r->Parent(), nullptr);
  EXPECT_FALSE(r->ActiveSelf());
  EXPECT_EQ(r->GetComponent<Probe>()->awakeCalls, 0);
}

// The offending component sits on a child, so the root could already be copied by the time it is
// met. The unchanged node count shows that no partial copy remains, and the error gives the path
// from the source's root.
TEST_F(ContentTest, CloneWithAnUnregisteredComponentFailsAndBuildsNothing) {
  Node& src = Load(R"({"nodes": [{"name": "Pooled", "children": [{"name": "Part"}]}]})");
  src.FindChild("Part")->AddComponent<Unregistered>();
  const size_t nodes = scene().NodeCount();
  auto r = lib->CloneNode(src, nullptr);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.Error(), HasSubstr("cannot clone: node \"Pooled/Part\""));
  EXPECT_THAT(r.Error(), HasSubstr("test::Unregistered"));
  EXPECT_EQ(scene().NodeCount(), nodes);
}

TEST_F(ContentTest, CloneSkipsWhatIsAboutToBeDestroyed) {
  Node& src = Load(R"({"nodes": [{"children": [{"name": "Doomed"}, {"name": "Kept"}]}]})");
  // No frame runs after this call, so the clone meets a node marked for destruction but not yet
  // gone. Copying it would bring the doomed node back to life in the clone.
  scene().Destroy(*src.FindChild("Doomed"));
  auto r = lib->CloneNode(src, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ChildCount(), 1u);
  EXPECT_NE(r->FindChild("Kept"), nullptr);
}

// The new parent lies below the source, so the tree being copied would grow while it is walked.
// The request has to be turned down as an error.
TEST_F(ContentTest, CloneIntoItsOwnSubtreeIsRefused) {
  Node& src = Load(R"({"nodes": [{"children": [{"name": "Kid"}]}]})");
  auto r = lib->CloneNode(src, src.FindChild("Kid"));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.Error(), HasSubstr("into its own subtree"));
}

}  // namespace
}  // namespace engine::test
