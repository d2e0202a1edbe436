/*
 * Checks when the scene calls a component's callbacks, and in which order, as nodes are created,
 * switched on and off, and destroyed. Small components append "tag.Callback" to one global list,
 * and the tests compare that list after each step or frame. Creation and activation act at once,
 * while destruction takes effect at the end of a frame, so many tests look both before and after
 * engine.Frame().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"

namespace {

using engine::Component;
using engine::Engine;
using engine::Node;
using engine::Ref;

// Global so that it outlives the components and engines that write to it: the teardown test reads
// it after its engine is gone.
std::vector<std::string> g_calls;

class Recorder : public Component {
 public:
  explicit Recorder(std::string tag = "r") : _tag(std::move(tag)) {}
  int updates = 0;

 protected:
  void Awake() override { g_calls.push_back(_tag + ".Awake"); }
  void OnEnable() override { g_calls.push_back(_tag + ".OnEnable"); }
  void Start() override { g_calls.push_back(_tag + ".Start"); }
  void FixedUpdate() override { g_calls.push_back(_tag + ".FixedUpdate"); }
  void Update() override {
    ++updates;
    g_calls.push_back(_tag + ".Update");
  }
  void LateUpdate() override { g_calls.push_back(_tag + ".LateUpdate"); }
  void OnDisable() override { g_calls.push_back(_tag + ".OnDisable"); }
  void OnDestroy() override { g_calls.push_back(_tag + ".OnDestroy"); }

 private:
  std::string _tag;
};

// Clearing in SetUp also drops what the previous test's engine logged while it was torn down,
// after that test's body. The engine must stay declared before scene, which is initialized from
// it.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  Engine engine;
  engine::Scene& scene = engine.GetScene();
};

// Start comes with the first frame and not again: the second frame logs only the three per-frame
// calls, which a node marked for destruction still gets, and then the two closing ones.
TEST_F(LifecycleTest, CallbacksRunInFrameOrder) {
  Node& n = scene.CreateNode("n");
  n.AddComponent<Recorder>();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));  // creation at once
  engine.Frame();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.FixedUpdate",
                                               "r.Update", "r.LateUpdate"}));
  g_calls.clear();
  scene.Destroy(n);
  EXPECT_TRUE(g_calls.empty());  // destruction waits for the end of the frame
  engine.Frame();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate",
                                               "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveNodeDefersAwakeUntilActivated) {
  Node& n = scene.CreateNode("n");
  n.SetActive(false);
  auto& r = n.AddComponent<Recorder>();
  engine.Frame();
  EXPECT_TRUE(g_calls.empty());
  n.SetActive(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  engine.Frame();
  EXPECT_EQ(r.updates, 1);
}

TEST_F(LifecycleTest, DisabledComponentAwakesButDoesNotRun) {
  Node& n = scene.CreateNode("n");
  // Inactive first, so that the component can be disabled before its Awake; on an active node
  // AddComponent would have called OnEnable at once.
  n.SetActive(false);
  auto& r = n.AddComponent<Recorder>();
  r.SetEnabled(false);
  n.SetActive(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake"}));
  engine.Frames(2);
  EXPECT_EQ(r.updates, 0);
  r.SetEnabled(true);
  engine.Frame();
  EXPECT_EQ(r.updates, 1);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.Start"), 1);
}

TEST_F(LifecycleTest, ActiveStatePropagatesThroughHierarchy) {
  Node& parent = scene.CreateNode("p");
  Node& child = scene.CreateNode("c", &parent);
  Node& grandchild = scene.CreateNode("g", &child);
  grandchild.AddComponent<Recorder>("g");
  // Drops the Awake and OnEnable from creation, so the sizes below count only what the activation
  // changes cause.
  g_calls.clear();
  parent.SetActive(false);
  EXPECT_FALSE(grandchild.ActiveInHierarchy());
  EXPECT_TRUE(grandchild.ActiveSelf());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"g.OnDisable"}));
  // Changed while the parent is off, so nothing is logged. When the parent comes back this flag
  // alone keeps the grandchild inactive, and the list stays at its single OnDisable.
  child.SetActive(false);
  parent.SetActive(true);
  EXPECT_FALSE(grandchild.ActiveInHierarchy());  // child still holds it off
  EXPECT_EQ(g_calls.size(), 1u);
  child.SetActive(true);
  EXPECT_TRUE(grandchild.ActiveInHierarchy());
  EXPECT_EQ(g_calls.back(), "g.OnEnable");
}

// Destroying a node takes its components and children with it. IsDestroyed is true at once, but
// references to all three turn null only when the frame ends.
TEST_F(LifecycleTest, RefTurnsNullAtEndOfFrameDestruction) {
  Node& n = scene.CreateNode("n");
  Ref<Node> nodeRef(n);
  Ref<Recorder> compRef(n.AddComponent<Recorder>());
  Node& child = scene.CreateNode("child", &n);
  Ref<Node> childRef(child);
  scene.Destroy(n);
  EXPECT_TRUE(nodeRef);  // still there for the rest of the frame
  EXPECT_TRUE(n.IsDestroyed());
  engine.Frame();
  EXPECT_FALSE(nodeRef);
  EXPECT_FALSE(compRef);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(nodeRef.Get(), nullptr);
  EXPECT_TRUE(scene.Roots().empty());
}

TEST_F(LifecycleTest, DestroyingOneComponentKeepsTheNode) {
  Node& n = scene.CreateNode("n");
  auto& a = n.AddComponent<Recorder>("a");
  n.AddComponent<Recorder>("b");
  Ref<Recorder> ra(a);
  scene.Destroy(a);
  engine.Frame();
  EXPECT_FALSE(ra);
  ASSERT_EQ(n.Components().size(), 1u);
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "a.OnDestroy"), g_calls.end());
}

// Destroys its own node while its Update is running, which works because the object lives on until
// the end of the frame.
class SelfDestroyer : public Component {
 public:
  int updates = 0;

 protected:
  void Update() override {
    ++updates;
    GetScene().Destroy(GetNode());
    GetScene().Destroy(GetNode());  // twice is harmless
  }
};

TEST_F(LifecycleTest, DestroyFromOwnUpdateIsSafe) {
  Node& n = scene.CreateNode("n");
  // A Ref, since a plain reference would dangle after the first frame. The two extra frames show
  // that no call is left over for the destroyed component.
  Ref<SelfDestroyer> r(n.AddComponent<SelfDestroyer>());
  engine.Frame();
  EXPECT_FALSE(r);
  engine.Frames(2);
}

class Spawner : public Component {
 public:
  Recorder* spawned = nullptr;

 protected:
  void Update() override {
    // The pointer doubles as a flag, so one node is made however many frames run.
    if (!spawned) spawned = &GetScene().CreateNode("spawned").AddComponent<Recorder>("s");
  }
};

TEST_F(LifecycleTest, ComponentCreatedDuringUpdateStartsNextFrame) {
  auto& spawner = scene.CreateNode("spawner").AddComponent<Spawner>();
  engine.Frame();
  ASSERT_NE(spawner.spawned, nullptr);
  EXPECT_EQ(spawner.spawned->updates, 0);
  engine.Frame();
  EXPECT_EQ(spawner.spawned->updates, 1);
}

// Components with some of the per-frame calls: the scene stops calling a component's empty
// base versions, and that must never drop or reorder the calls of those that have them.
class UpdateOnly : public Component {
 public:
  explicit UpdateOnly(std::string tag) : tag(std::move(tag)) {}
  std::string tag;

 protected:
  void Update() override { g_calls.push_back(tag + ".Update"); }
};
// Declares no Update of its own; the inherited one must still count as a call to make.
class InheritsUpdate final : public UpdateOnly {
 public:
  using UpdateOnly::UpdateOnly;
};
class FixedAndLate final : public Component {
 public:
  explicit FixedAndLate(std::string tag) : _tag(std::move(tag)) {}

 protected:
  void FixedUpdate() override { g_calls.push_back(_tag + ".FixedUpdate"); }
  void LateUpdate() override { g_calls.push_back(_tag + ".LateUpdate"); }

 private:
  std::string _tag;
};
class Quiet final : public Component {};

// Order is by stage first, then by when a component went live within the stage: a and c share
// Update, and b alone has FixedUpdate and LateUpdate. The 200 quiet components sit between a and b
// and must leave no trace in the list.
TEST_F(LifecycleTest, PerFrameCallsKeepTheirOrderWhileComponentsWithoutThemAreSkipped) {
  auto& a = scene.CreateNode("a").AddComponent<UpdateOnly>("a");
  Node& quietNode = scene.CreateNode("quiet");
  std::vector<Quiet*> quiet;
  for (int i = 0; i < 200; ++i) quiet.push_back(&quietNode.AddComponent<Quiet>());
  auto& b = scene.CreateNode("b").AddComponent<FixedAndLate>("b");
  scene.CreateNode("c").AddComponent<InheritsUpdate>("c");
  const std::vector<std::string> first{"b.FixedUpdate", "a.Update", "c.Update", "b.LateUpdate"};
  engine.Frame();
  EXPECT_EQ(g_calls, first);

  // Quiet components going and coming back (enough to compact the lists) change nothing.
  for (int round = 0; round < 2; ++round) {
    for (Quiet* q : quiet) q->SetEnabled(false);
    g_calls.clear();
    engine.Frame();
    EXPECT_EQ(g_calls, first) << "round " << round;
    for (Quiet* q : quiet) q->SetEnabled(true);
    g_calls.clear();
    engine.Frame();
    EXPECT_EQ(g_calls, first) << "round " << round;
  }

  // A component live again takes its calls after those that stayed live, as before.
  a.SetEnabled(false);
  // One component goes off by its own flag and the other through its node, which leaves c as the
  // only one logging.
  b.GetNode().SetActive(false);
  g_calls.clear();
  engine.Frame();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c.Update"}));
  // Since c stayed live, a now follows it in Update, the reverse of the first order. With b alone
  // in its two stages, its return shows no change of order.
  b.GetNode().SetActive(true);
  a.SetEnabled(true);
  g_calls.clear();
  engine.Frame();
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"b.FixedUpdate", "c.Update", "a.Update", "b.LateUpdate"}));
  // 200 quiet components plus a, b and c: those without per-frame calls still count as live.
  EXPECT_EQ(scene.LiveComponentCount(), 203u);
}

TEST_F(LifecycleTest, FindObjectOfTypeSkipsInactiveAndFollowsSceneOrder) {
  Node& a = scene.CreateNode("a");
  Node& a1 = scene.CreateNode("a1", &a);
  Node& b = scene.CreateNode("b");
  auto& ra1 = a1.AddComponent<Recorder>("a1");
  auto& rb = b.AddComponent<Recorder>("b");
  EXPECT_EQ(scene.FindObjectOfType<Recorder>(), &ra1);
  a.SetActive(false);
  // The component under a is skipped although its own node was never switched off: the search goes
  // by the state in the hierarchy.
  EXPECT_EQ(scene.FindObjectOfType<Recorder>(), &rb);
  a.SetActive(true);
  std::vector<Recorder*> all;
  scene.FindObjectsOfType(all);
  // The first one was enabled again after the second, yet still comes first: searches follow the
  // scene tree, unlike the per-frame calls, which follow the order of going live.
  EXPECT_EQ(all, (std::vector<Recorder*>{&ra1, &rb}));
  EXPECT_EQ(a.GetComponentInChildren<Recorder>(), &ra1);
  // The search upwards begins at the node itself, while GetComponent on the next line looks at
  // neither children nor parents.
  EXPECT_EQ(a1.GetComponentInParent<Recorder>(), &ra1);
  EXPECT_EQ(a.GetComponent<Recorder>(), nullptr);
}

TEST_F(LifecycleTest, InstanceIdsAreUnique) {
  Node& a = scene.CreateNode("a");
  Node& b = scene.CreateNode("b");
  EXPECT_NE(a.GetInstanceID(), b.GetInstanceID());
}

TEST_F(LifecycleTest, EngineTeardownRunsDestroyCallbacks) {
  {
    // A second engine beside the fixture's; the end of the block destroys it with a live component
    // inside.
    Engine inner;
    inner.GetScene().CreateNode("n").AddComponent<Recorder>("t");
  }
  EXPECT_EQ(g_calls.back(), "t.OnDestroy");
}

}  // namespace
