// The render world's lists: renderers, cameras, lights and particle systems join when they go live
// and leave when they stop, and a gather reads them in scene order whatever order they joined in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine {
namespace {

// Holds an engine and a separate render world that the tests gather by hand, so no render system
// takes part. The scene reference is initialised from the engine, which therefore has to be
// declared first. The world is reused from one gather to the next, as a renderer would do.
class RenderWorldTest : public ::testing::Test {
 protected:
  Engine engine;
  Scene& scene = engine.GetScene();
  RenderWorld world;

  MeshRenderer& Drawn(const char* name, Node* parent = nullptr) {
    return scene.CreateNode(name, parent).AddComponent<MeshRenderer>();
  }
  // The names of the drawn renderers' nodes, in gathered order, with "*" for static ones.
  std::string DrawnNames() {
    // Gathers afresh on every call, so the string shows the scene as it is now and not as it was
    // at the last frame.
    world.Collect(scene);
    std::string out;
    for (const DrawItem& d : world.Draws()) {
      if (!out.empty()) out += " ";
      out += d.renderer->GetNode().Name();
      if (d.isStatic) out += "*";
    }
    return out;
  }
};

// Each change of membership or order, on a small tree: a (with children a1, a2), b, c.
TEST_F(RenderWorldTest, GatheredRenderersFollowLifetimeAndSceneOrder) {
  // One row is one change to a freshly built tree: the label for failure messages, the action, and
  // the names expected afterwards. The action gets the nodes by index, so the order in which the
  // loop below fills the vector is part of the table's meaning.
  struct Case {
    const char* change;
    std::function<void(Scene&, std::vector<Node*>&)> act;
    const char* drawn;
  };
  // nodes: 0 a, 1 a1, 2 a2, 3 b, 4 c
  const Case cases[] = {
      {"nothing", [](Scene&, std::vector<Node*>&) {}, "a a1 a2 b c"},
      {"a renderer disabled and enabled again joins in its place",
       [](Scene&, std::vector<Node*>& n) {
         // Leaving and rejoining puts this renderer behind the others in joining order. It must
         // still come out first, because its node is first in the scene.
         n[0]->GetComponent<MeshRenderer>()->SetEnabled(false);
         n[0]->GetComponent<MeshRenderer>()->SetEnabled(true);
       },
       "a a1 a2 b c"},
      {"a disabled renderer",
       [](Scene&, std::vector<Node*>& n) { n[3]->GetComponent<MeshRenderer>()->SetEnabled(false); },
       "a a1 a2 c"},
      {"a node deactivated takes its children",
       [](Scene&, std::vector<Node*>& n) { n[0]->SetActive(false); }, "b c"},
      {"a node deactivated and activated again",
       [](Scene&, std::vector<Node*>& n) {
         n[0]->SetActive(false);
         n[0]->SetActive(true);
       },
       "a a1 a2 b c"},
      {"a destroyed node is left out at once",
       [](Scene& s, std::vector<Node*>& n) { s.Destroy(*n[1]); }, "a a2 b c"},
      {"a destroyed renderer is left out at once",
       [](Scene& s, std::vector<Node*>& n) { s.Destroy(*n[4]->GetComponent<MeshRenderer>()); },
       "a a1 a2 b"},
      {"a node reparented", [](Scene&, std::vector<Node*>& n) { n[4]->SetParent(n[0]); },
       "a a1 a2 c b"},
      {"a node made a root", [](Scene&, std::vector<Node*>& n) { n[1]->SetParent(nullptr); },
       "a a2 b c a1"},
      {"siblings reordered", [](Scene&, std::vector<Node*>& n) { n[2]->SetSiblingIndex(0); },
       "a a2 a1 b c"},
      {"roots reordered", [](Scene&, std::vector<Node*>& n) { n[4]->SetSiblingIndex(0); },
       "c a a1 a2 b"},
      {"a renderer added to a node that had none joins in scene order",
       [](Scene& s, std::vector<Node*>& n) {
         // A new child goes in last, so x is first moved to the front; that is why Child(0) on the
         // next line finds it.
         s.CreateNode("x", n[0]).SetSiblingIndex(0);
         n[0]->Child(0)->AddComponent<MeshRenderer>();
       },
       "a x a1 a2 b c"},
      {"a renderer added under an inactive node joins when it is activated",
       [](Scene&, std::vector<Node*>& n) {
         n[3]->SetActive(false);
         // b already has a renderer, so it holds two once active again and its name is expected
         // twice.
         n[3]->AddComponent<MeshRenderer>();
         n[3]->SetActive(true);
       },
       "a a1 a2 b b c"},
      {"an invisible renderer",
       [](Scene&, std::vector<Node*>& n) { n[2]->GetComponent<MeshRenderer>()->visible = false; },
       "a a1 b c"},
      {"a static batch marks its node and those below",
       [](Scene&, std::vector<Node*>& n) { n[0]->AddComponent<StaticBatch>(); }, "a* a1* a2* b c"},
      {"a disabled static batch marks nothing",
       [](Scene&, std::vector<Node*>& n) { n[0]->AddComponent<StaticBatch>().SetEnabled(false); },
       "a a1 a2 b c"},
      {"a node moved under a static batch is marked",
       [](Scene&, std::vector<Node*>& n) {
         // The batch sits on b, and c only comes under it by the move that follows. The mark
         // therefore has to follow the present parent, not the one c had when its renderer joined.
         n[3]->AddComponent<StaticBatch>();
         n[4]->SetParent(n[3]);
       },
       "a a1 a2 b* c*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Clears the previous case's tree. Its nodes have to be out of the lists at once, because the
    // new tree is gathered below with no frame in between.
    scene.DestroyAll();
    std::vector<Node*> n;
    n.push_back(&Drawn("a").GetNode());
    n.push_back(&Drawn("a1", n[0]).GetNode());
    n.push_back(&Drawn("a2", n[0]).GetNode());
    n.push_back(&Drawn("b").GetNode());
    n.push_back(&Drawn("c").GetNode());
    // This first gather matters: the lists are already in order when the change comes, so the next
    // gather shows whether the change itself was noticed.
    EXPECT_EQ(DrawnNames(), "a a1 a2 b c");
    c.act(scene, n);
    // Checked before any frame has run, so destroyed nodes and renderers must drop out while their
    // destruction is still pending.
    EXPECT_EQ(DrawnNames(), c.drawn);
    engine.Frame();  // destruction takes effect; the lists stay right
    EXPECT_EQ(DrawnNames(), c.drawn);
  }
}

TEST_F(RenderWorldTest, CamerasLightsAndParticleSystemsJoinAndLeave) {
  Node& eye = scene.CreateNode("eye");
  auto& camera = eye.AddComponent<Camera>();
  Node& sun = scene.CreateNode("sun");
  auto& light = sun.AddComponent<Light>();
  Node& sparks = scene.CreateNode("sparks");
  auto& particles = sparks.AddComponent<ParticleSystem>();
  // Particles are emitted by hand, so the system has live ones at the gather without a frame being
  // run.
  particles.Emit(3);
  world.Collect(scene);
  // The size is asserted before element 0 is read, since indexing an empty vector is undefined.
  ASSERT_EQ(world.Cameras().size(), 1u);
  EXPECT_EQ(world.Cameras()[0].camera, &camera);
  ASSERT_EQ(world.Lights().size(), 1u);
  EXPECT_EQ(world.Lights()[0].light, &light);
  ASSERT_EQ(world.ParticleSystems().size(), 1u);
  EXPECT_EQ(world.ParticleSystems()[0].system, &particles);

  // Two ways of going off are covered: the camera by its own enabled flag, the light through its
  // node. The particle system is left alone and must stay listed.
  camera.SetEnabled(false);
  sun.SetActive(false);
  particles.Emit(2);
  world.Collect(scene);
  EXPECT_TRUE(world.Cameras().empty());
  EXPECT_TRUE(world.Lights().empty());
  EXPECT_EQ(world.ParticleSystems().size(), 1u);

  camera.SetEnabled(true);
  sun.SetActive(true);
  // Gathered twice after this, once while the destruction is pending and once after the frame has
  // carried it out; the system must be absent both times.
  scene.Destroy(sparks);
  world.Collect(scene);
  EXPECT_EQ(world.Cameras().size(), 1u);
  EXPECT_EQ(world.Lights().size(), 1u);
  EXPECT_TRUE(world.ParticleSystems().empty());
  engine.Frame();
  world.Collect(scene);
  EXPECT_TRUE(world.ParticleSystems().empty());
  EXPECT_EQ(world.Cameras().size(), 1u);
}

// Two engines, one after the other, each with its own scene: lists are per scene, and a scene's
// lists go with its last member.
TEST_F(RenderWorldTest, EachSceneGathersOnlyItsOwnMembers) {
  Drawn("here");
  {
    // The second engine lives inside the first one's lifetime, so two scenes have members at the
    // same moment. The inner world is declared after its engine and is therefore destroyed before
    // it.
    Engine other;
    other.GetScene().CreateNode("there").AddComponent<MeshRenderer>();
    RenderWorld otherWorld;
    otherWorld.Collect(other.GetScene());
    ASSERT_EQ(otherWorld.Draws().size(), 1u);
    EXPECT_EQ(otherWorld.Draws()[0].renderer->GetNode().Name(), "there");
    // Gathers the outer scene while the other still exists, then again below once that engine is
    // gone; neither may change the result.
    EXPECT_EQ(DrawnNames(), "here");
  }
  EXPECT_EQ(DrawnNames(), "here");
  // Removes the scene's last member. The renderer added afterwards shows that a scene which has
  // lost its lists can start new ones.
  scene.DestroyAll();
  EXPECT_EQ(DrawnNames(), "");
  Drawn("again");
  EXPECT_EQ(DrawnNames(), "again");
}

}  // namespace
}  // namespace engine
