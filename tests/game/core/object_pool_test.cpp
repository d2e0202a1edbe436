/*
 * Checks the object pool from set-up to reuse. A test makes templates under an inactive node,
 * hands rows of template and count to a manager, and then takes and returns copies while watching
 * the queue for each type. Cloning goes through a static function that the fixture replaces with
 * one for the three test types. The rules kept here are first in, first out, no growth when a
 * queue runs dry, no double entries, and no resetting of a copy's parent or position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/core.h"

namespace {

using Managers::ObjectPoolManager;

std::vector<std::string> g_events;

// Counts its own Init and Awake calls, so the tests can tell that set-up did each once and that
// reuse repeats no Init.
class Sfx : public Core::MonoPooled {
 public:
  int initCount = 0;
  int awakeCount = 0;
  MonoPooled* Init() override {
    ++initCount;
    g_events.push_back("init:" + GetNode().Name());
    return this;
  }

 protected:
  void Awake() override { ++awakeCount; }
};

class Burst : public Core::MonoPooled {};

// Takes a second copy of its own type while it is being activated.
class Greedy : public Core::MonoPooled {
 public:
  Greedy* other = nullptr;
  // Off until a test sets it, so that copies which become active during set-up take nothing from a
  // pool that is still being filled.
  bool armed = false;

 protected:
  void OnEnable() override {
    if (armed) other = ObjectPoolManager::Instance()->GetFromPool<Greedy>();
  }
};

// The content loader's clone is swapped for one that rebuilds the few test types.
engine::Node* TestClone(const engine::Node& source, engine::Node& parent) {
  engine::Node& copy = parent.GetScene().CreateNode(source.Name(), &parent);
  // Takes over the template's own flag, not its effective state. A template is idle only because
  // of its inactive parent, so its copy starts active and wakes as its component is added.
  copy.SetActive(source.ActiveSelf());
  for (const auto& c : source.Components()) {
    if (dynamic_cast<Sfx*>(c.get())) copy.AddComponent<Sfx>();
    if (dynamic_cast<Burst*>(c.get())) copy.AddComponent<Burst>();
    if (dynamic_cast<Greedy*>(c.get())) copy.AddComponent<Greedy>();
  }
  return &copy;
}

class ObjectPoolTest : public ::testing::Test {
 protected:
  ObjectPoolTest() {
    g_events.clear();
    ObjectPoolManager::SetCloneFunction(TestClone);
    templates.SetActive(false);  // authored templates stay out of play
  }
  // The clone function is static and would otherwise stay in place for later tests.
  ~ObjectPoolTest() override { ObjectPoolManager::SetCloneFunction(nullptr); }

  template <typename T>
  T& Template(const std::string& name) {
    // Placed under the inactive node, so the template itself never wakes or plays.
    return scene.CreateNode(name, &templates).AddComponent<T>();
  }
  // The manager reads its rows when it is created, as a loaded scene would set them first.
  ObjectPoolManager& MakePool(std::vector<Core::MonoPooledData> rows) {
    engine::Node& n = scene.CreateNode("ObjectPoolManager");
    // Inactive while the rows are filled in, because switching the node on is what starts the
    // set-up. Rows set after that would come too late.
    n.SetActive(false);
    auto& pool = n.AddComponent<ObjectPoolManager>();
    pool.pooledObjects = std::move(rows);
    n.SetActive(true);
    return pool;
  }
  static Core::MonoPooledData Row(Core::MonoPooled& tpl, int count) {
    Core::MonoPooledData row;
    row.templateObject = engine::Ref<Core::MonoPooled>(&tpl);
    row.count = count;
    return row;
  }

  engine::Engine engine;
  engine::Scene& scene = engine.GetScene();
  engine::Node& templates = scene.CreateNode("Templates");
};

TEST_F(ObjectPoolTest, SetUpMakesInactiveCopiesQueuedInCreationOrderPerType) {
  Sfx& a = Template<Sfx>("SfxA");
  Sfx& b = Template<Sfx>("SfxB");
  Burst& burst = Template<Burst>("Burst");
  auto& pool = MakePool({Row(a, 2), Row(burst, 1), Row(b, 3)});

  ASSERT_EQ(pool.IdleCount<Sfx>(), 5u);  // two rows of one type share a queue
  EXPECT_EQ(pool.IdleCount<Burst>(), 1u);
  std::vector<std::string> names;
  // The queue is shared by type, so the copies of the first and third rows follow each other, 2
  // and then 3, and the Burst row between them leaves no trace.
  for (Sfx* s : pool.IdleCopies<Sfx>()) {
    names.push_back(s->GetNode().Name());
    EXPECT_FALSE(s->GetNode().ActiveSelf());
    EXPECT_TRUE(s->IsInPool());
    EXPECT_EQ(s->initCount, 1);
    EXPECT_EQ(s->awakeCount, 1);  // woken before Init, though the template is inactive
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SfxA", "SfxA", "SfxB", "SfxB", "SfxB"}));

  // One " Parent" node per row, named after the type, under the manager.
  engine::Node& root = pool.GetNode();
  // Parents go by row, not by type: the two Sfx rows get one each, with the same name.
  ASSERT_EQ(root.ChildCount(), 3u);
  EXPECT_EQ(root.Child(0)->Name(), "Sfx Parent");
  EXPECT_EQ(root.Child(0)->ChildCount(), 2u);
  EXPECT_EQ(root.Child(1)->Name(), "Burst Parent");
  EXPECT_EQ(root.Child(2)->Name(), "Sfx Parent");
  EXPECT_EQ(root.Child(2)->ChildCount(), 3u);
}

TEST_F(ObjectPoolTest, RowsWithoutCopiesOrTemplateMakeNoParentNode) {
  Sfx& a = Template<Sfx>("SfxA");
  Core::MonoPooledData noTemplate;
  noTemplate.count = 3;
  // A zero count, an absent template and a negative count are each passed over, and set-up goes
  // on.
  auto& pool = MakePool({Row(a, 0), noTemplate, Row(a, -2)});
  EXPECT_EQ(pool.GetNode().ChildCount(), 0u);
  EXPECT_EQ(pool.IdleCount<Sfx>(), 0u);
}

TEST_F(ObjectPoolTest, TakingActivatesTheOldestAndReturningQueuesAtTheBack) {
  Sfx& a = Template<Sfx>("Sfx");
  auto& pool = MakePool({Row(a, 3)});
  std::vector<Sfx*> made = pool.IdleCopies<Sfx>();

  Sfx* first = pool.GetFromPool<Sfx>();
  Sfx* second = pool.GetFromPool<Sfx>();
  EXPECT_EQ(first, made[0]);
  EXPECT_EQ(second, made[1]);  // two takes, two different players
  EXPECT_TRUE(first->GetNode().ActiveSelf());
  EXPECT_FALSE(first->IsInPool());
  EXPECT_EQ(pool.IdleCount<Sfx>(), 1u);

  // Returned in the opposite order from the taking, so the queue shows the order of return: it
  // holds made[2] alone, then second, then first.
  second->ReturnToPool();
  first->ReturnToPool();
  EXPECT_FALSE(first->GetNode().ActiveSelf());
  EXPECT_EQ(pool.IdleCopies<Sfx>(), (std::vector<Sfx*>{made[2], second, first}));
  EXPECT_EQ(pool.GetFromPool<Sfx>(), made[2]);
  EXPECT_EQ(pool.GetFromPool<Sfx>(), second);
  EXPECT_EQ(pool.GetFromPool<Sfx>(), first);
  EXPECT_EQ(first->initCount, 1);  // never initialised again
}

TEST_F(ObjectPoolTest, AReturnedCopyComesBackWhereItWasLeft) {
  Sfx& a = Template<Sfx>("Sfx");
  auto& pool = MakePool({Row(a, 1)});
  engine::Node& elsewhere = scene.CreateNode("elsewhere");
  Sfx* s = pool.GetFromPool<Sfx>();
  s->GetNode().SetParent(&elsewhere);
  s->GetNode().SetPosition({1.f, 2.f, 3.f});
  // The pool only switches the copy off and queues it. Whoever takes it next gets the old parent
  // and position and must set its own.
  pool.ReturnToPool(s);
  Sfx* again = pool.GetFromPool<Sfx>();
  ASSERT_EQ(again, s);
  EXPECT_TRUE(again->GetNode().ActiveInHierarchy());
  EXPECT_EQ(again->GetNode().Parent(), &elsewhere);
  EXPECT_EQ(again->GetNode().Position(), glm::vec3(1.f, 2.f, 3.f));
}

TEST_F(ObjectPoolTest, EmptyOrMissingQueuesYieldNull) {
  Sfx& a = Template<Sfx>("Sfx");
  auto& pool = MakePool({Row(a, 1)});
  ASSERT_NE(pool.GetFromPool<Sfx>(), nullptr);
  // The one copy is out, and the pool makes no new one, so callers have to check for null. A type
  // without a row gives the same answer.
  EXPECT_EQ(pool.GetFromPool<Sfx>(), nullptr);
  EXPECT_EQ(pool.GetFromPool<Burst>(), nullptr);
}

TEST_F(ObjectPoolTest, ReturningACopyTwiceQueuesItOnce) {
  Sfx& a = Template<Sfx>("Sfx");
  auto& pool = MakePool({Row(a, 2)});
  Sfx* s = pool.GetFromPool<Sfx>();
  s->ReturnToPool();
  // A second entry would let two later callers take the same copy. The count of 2 is this copy and
  // the one that was never taken.
  s->ReturnToPool();
  EXPECT_EQ(pool.IdleCount<Sfx>(), 2u);
}

TEST_F(ObjectPoolTest, ACopyDestroyedWithAForeignParentIsSkipped) {
  Sfx& a = Template<Sfx>("Sfx");
  auto& pool = MakePool({Row(a, 2)});
  std::vector<Sfx*> made = pool.IdleCopies<Sfx>();
  Sfx* s = pool.GetFromPool<Sfx>();
  engine::Node& holder = scene.CreateNode("holder");
  s->GetNode().SetParent(&holder);
  s->ReturnToPool();  // idle, but under a node that goes away
  scene.Destroy(holder);
  engine.Frame();
  // The queue holds made[1] and then the destroyed made[0]. The first take gets the living copy;
  // the second finds only the dead entry, drops it and gives null.
  EXPECT_EQ(pool.GetFromPool<Sfx>(), made[1]);
  EXPECT_EQ(pool.GetFromPool<Sfx>(), nullptr);
}

TEST_F(ObjectPoolTest, ACopyTakingAnotherWhileActivatingGetsADifferentOne) {
  Greedy& g = Template<Greedy>("Greedy");
  auto& pool = MakePool({Row(g, 2)});
  // Armed only now, after set-up has finished.
  for (Greedy* copy : pool.IdleCopies<Greedy>()) copy->armed = true;
  Greedy* first = pool.GetFromPool<Greedy>();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->other, nullptr);
  // The first copy must leave the queue before it is activated, or the take inside its OnEnable
  // would hand it out again. That inner take activates the second copy, which is armed too, asks
  // in turn and gets null from the empty queue.
  EXPECT_NE(first->other, first);
  EXPECT_EQ(pool.IdleCount<Greedy>(), 0u);
}

TEST_F(ObjectPoolTest, ReturnToPoolReachesTheManagerThroughItsSingleton) {
  Sfx& a = Template<Sfx>("Sfx");
  auto& pool = MakePool({Row(a, 1)});
  EXPECT_EQ(ObjectPoolManager::Instance(), &pool);
  Sfx* s = pool.GetFromPool<Sfx>();
  // The copy is given no manager here; it finds the one in the scene by itself, so a return needs
  // a living manager.
  s->ReturnToPool();
  EXPECT_EQ(pool.IdleCount<Sfx>(), 1u);
}

TEST_F(ObjectPoolTest, WithoutACloneSetUpMakesNothingAndSaysSo) {
  // Has to come before MakePool, which runs the set-up. The rows are then left without copies, and
  // a take gives null as from any empty queue.
  ObjectPoolManager::SetCloneFunction(nullptr);
  Sfx& a = Template<Sfx>("Sfx");
  auto& pool = MakePool({Row(a, 2)});
  EXPECT_EQ(pool.IdleCount<Sfx>(), 0u);
  EXPECT_EQ(pool.GetFromPool<Sfx>(), nullptr);
}

}  // namespace
