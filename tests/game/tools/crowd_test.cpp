// The crowd showcase's parts: the spawner's template split and release rules, the destroyer
// removing what enters it and nothing else, the walker, and point markers drawn only on demand.
#include <algorithm>
#include <map>

#include "engine/content/content.h"
#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "engine/render/render_world.h"
#include "tools_fixture.h"

namespace tools_test {
namespace {

// Every call returns a separate object, so tests can tell controllers apart by pointer alone. An
// invalid controller fails the test but is still returned, since EXPECT does not stop it.
std::shared_ptr<engine::AnimatorController> Controller(const std::string& name) {
  auto c = std::make_shared<engine::AnimatorController>();
  c->name = name;
  c->states.push_back({"idle", 1.f, true, ""});
  c->states.push_back({"walk", 1.f, true, ""});
  c->transitions.push_back({"*", "walk", "walk"});
  std::string error;
  EXPECT_TRUE(c->Validate(error)) << error;
  return c;
}

// Sets up a spawner with its templates and lists the copies it releases. Tests call MakeSpawner
// first, then step frames.
class CrowdTest : public ToolsFixture {
 protected:
  std::unique_ptr<engine::ContentLibrary> library;
  engine::Node* templates = nullptr;
  std::vector<engine::Node*> characters;
  // own[i] is the controller template i starts with, kept so a test can see whether the spawner
  // replaced it.
  std::vector<std::shared_ptr<engine::AnimatorController>> own;
  std::shared_ptr<engine::AnimatorController> fAnim = Controller("F"), mAnim = Controller("M");
  engine::Node* spawnerNode = nullptr;
  SPAWNER* spawner = nullptr;

  void SetUp() override {
    ToolsFixture::SetUp();
    library =
        std::make_unique<engine::ContentLibrary>(std::string(COLDCELLS_SOURCE_DIR) + "/content");
    engine::RegisterEngineTypes(library->Types());
    RegisterToolsTypes(library->Types());
    // The spawner gets a raw pointer through a static call, while the fixture keeps ownership of
    // the library.
    SPAWNER::UseContentLibrary(library.get());
    // A fixed seed keeps the random choices the same from run to run.
    engine::Random::Global().Seed(7);
  }
  void TearDown() override {
    // Cleared while the library still exists, so the static pointer is not left dangling when the
    // fixture is destroyed.
    SPAWNER::UseContentLibrary(nullptr);
    ToolsFixture::TearDown();
  }

  // `n` inactive templates "T0".."Tn-1", each with an animator of its own controller.
  void MakeSpawner(int n, float deviation = 0.f) {
    engine::Scene& scene = engine.GetScene();
    templates = &scene.CreateNode("Templates");
    // Switching off the parent makes the templates inactive through the hierarchy. Being its
    // children also keeps them out of the scene roots that Copies searches.
    templates->SetActive(false);
    for (int i = 0; i < n; ++i) {
      engine::Node& t = scene.CreateNode("T" + std::to_string(i), templates);
      own.push_back(Controller("own" + std::to_string(i)));
      t.AddComponent<engine::Animator>().SetController(own.back());
      characters.push_back(&t);
    }
    spawnerNode = &scene.CreateNode("Spawner");
    spawnerNode->SetPosition({10.f, 0.f, 5.f});
    // The quarter turn moves the spawner's right axis away from world x, so a copy offset along
    // the world axis would be noticed.
    spawnerNode->SetEulerAngles({0.f, 90.f, 0.f});
    spawner = &spawnerNode->AddComponent<SPAWNER>();
    // The fields are filled after AddComponent but before the first frame, which is when the tests
    // expect the controllers to be handed out.
    for (engine::Node* c : characters) spawner->characters.emplace_back(c);
    spawner->F_anim = engine::AssetRef<engine::AnimatorController>("f.json", fAnim);
    spawner->M_anim = engine::AssetRef<engine::AnimatorController>("m.json", mAnim);
    spawner->deviation = deviation;
  }
  // Released copies: scene roots named after a template.
  std::vector<engine::Node*> Copies() {
    std::vector<engine::Node*> out;
    // A name of exactly two characters starting with T matches "T0" to "T9" and leaves out
    // "Templates", so MakeSpawner should be given at most ten templates.
    for (const auto& r : engine.GetScene().Roots())
      if (r->Name().size() == 2 && r->Name()[0] == 'T' && !r->IsDestroyed()) out.push_back(r.get());
    return out;
  }
};

TEST_F(CrowdTest, FiveTemplatesSplitBetweenTheTwoControllers) {
  MakeSpawner(5);
  engine.Frame();
  auto controllerOf = [&](int i) {
    return characters[static_cast<size_t>(i)]->GetComponent<engine::Animator>()->Controller();
  };
  // With five templates, 0 and 1 take F, 2 keeps its own, 3 takes M and 4 is untouched.
  EXPECT_EQ(controllerOf(0), fAnim);
  EXPECT_EQ(controllerOf(1), fAnim);
  EXPECT_EQ(controllerOf(2), own[2]);  // the middle keeps its own
  EXPECT_EQ(controllerOf(3), mAnim);
  EXPECT_EQ(controllerOf(4), own[4]);  // the last is left alone...
  // 7200 frames are 120 seconds. With gaps of at most about 3 seconds that gives around 40 copies
  // or more, so the bound of 30 leaves some slack.
  engine.Frames(60 * 120);
  for (engine::Node* c : Copies()) EXPECT_NE(c->Name(), "T4");  // ...and never released
  EXPECT_GT(Copies().size(), 30u);
}

TEST_F(CrowdTest, TheFirstCopyComesOnTheSecondFrameThenEveryOneToThreeSeconds) {
  MakeSpawner(3, 20.f);
  engine.Frame();
  EXPECT_TRUE(Copies().empty());
  engine.Frame();
  ASSERT_EQ(Copies().size(), 1u);
  // Intervals: whole seconds 1, 2 or 3, each seen; the copy lands within a unit to either side
  // of the spawner, turned by no more than the deviation.
  std::map<int, int> intervals;
  // The first copy is already counted, so the loop measures only the gaps between later ones.
  size_t seen = 1;
  int64_t last = engine::Time::FrameCount();
  const glm::vec3 right = spawnerNode->Right();
  const glm::quat facing = spawnerNode->Rotation();
  for (int f = 0; f < 60 * 200; ++f) {
    engine.Frame();
    auto copies = Copies();
    if (copies.size() == seen) continue;
    // The count may grow by only one per frame, otherwise the gap measured below would belong to
    // more than one copy.
    ASSERT_EQ(copies.size(), seen + 1);
    seen = copies.size();
    // Integer division drops the extra frame or so: a gap of 121 frames gives 121 / 60 = 2
    // seconds.
    const int64_t now = engine::Time::FrameCount();
    // A copy follows the frame on which the counter passes the interval.
    intervals[static_cast<int>((now - last) / 60)]++;
    last = now;
    // Takes the newest copy to be the last one among the scene roots.
    engine::Node* copy = copies.back();
    const glm::vec3 offset = copy->Position() - spawnerNode->Position();
    // Subtracting the part along the right axis leaves any forward or vertical shift, which has to
    // be zero apart from rounding.
    EXPECT_LT(glm::length(offset - right * glm::dot(offset, right)), 1e-4f);
    EXPECT_LE(std::abs(glm::dot(offset, right)), 1.f + 1e-4f);
    const float turn = glm::degrees(glm::angle(glm::inverse(facing) * copy->Rotation()));
    EXPECT_LE(turn, 20.f + 1e-3f);
    EXPECT_TRUE(copy->ActiveInHierarchy());
  }
  // Three different keys, all within 1 to 3, prove that each of the three lengths occurred.
  EXPECT_EQ(intervals.size(), 3u);
  for (const auto& [seconds, count] : intervals) {
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 3);
  }
}

TEST_F(CrowdTest, FewerThanTwoTemplatesReleaseNothing) {
  MakeSpawner(1);
  // The last template is never released, so a single one leaves nothing to choose. 300 frames are
  // 5 seconds, longer than the longest interval.
  engine.Frames(300);
  EXPECT_TRUE(Copies().empty());
}

TEST_F(CrowdTest, TheSpawnerWaitsInGameTime) {
  MakeSpawner(3);
  engine.Frames(2);
  ASSERT_EQ(Copies().size(), 1u);
  engine::Time::SetTimeScale(0.f);
  // Ten real seconds, over three times the longest interval, must release nothing while game time
  // stands still.
  engine.Frames(60 * 10);
  EXPECT_EQ(Copies().size(), 1u);
}

// The volume is a trigger box 2 units wide around the origin, so it reaches from -1 to 1 on each
// axis.
class DestroyerTest : public ToolsFixture {
 protected:
  engine::Node* volume = nullptr;
  void SetUp() override {
    ToolsFixture::SetUp();
    volume = &engine.GetScene().CreateNode("Exit");
    volume->AddComponent<engine::BoxCollider>().SetSize({2.f, 2.f, 2.f});
    volume->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
    volume->AddComponent<DESTROYER>();
  }
  // The body is kinematic, so it stays where the test or a component puts it and does not fall.
  engine::Node& Walker(const std::string& name, glm::vec3 at) {
    engine::Node& n = engine.GetScene().CreateNode(name);
    n.SetPosition(at);
    n.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    n.AddComponent<engine::SphereCollider>().SetRadius(0.4f);
    return n;
  }
};

TEST_F(DestroyerTest, WhatEntersIsRemovedAndNothingElse) {
  engine::Node& in = Walker("in", {5.f, 0.f, 0.f});
  engine::Node& out = Walker("out", {5.f, 3.f, 0.f});
  engine::Node& wall = engine.GetScene().CreateNode("wall");  // a static neighbour
  // The wall spans x from 1.25 to 1.75 and so stands 0.25 clear of the volume.
  wall.SetPosition({1.5f, 0.f, 0.f});
  wall.AddComponent<engine::BoxCollider>().SetSize({0.5f, 4.f, 4.f});
  // The plain references would dangle once a node is removed, whereas Ref::Get then returns null
  // and can still be asked.
  engine::Ref<engine::Node> inRef(in), outRef(out), wallRef(wall), volumeRef(volume);
  engine.Frames(3);
  ASSERT_TRUE(inRef.Get());
  in.SetPosition({0.5f, 0.f, 0.f});
  // At height 3 with radius 0.4 the sphere's lowest point is 2.6, above the volume's top at 1.
  out.SetPosition({0.5f, 3.f, 0.f});  // passes above the volume
  engine.Frames(2);
  EXPECT_EQ(inRef.Get(), nullptr);
  EXPECT_NE(outRef.Get(), nullptr);
  EXPECT_NE(wallRef.Get(), nullptr);
  EXPECT_NE(volumeRef.Get(), nullptr);
}

TEST_F(DestroyerTest, TheColliderNodeGoesNotItsParent) {
  engine::Node& person = Walker("person", {5.f, 0.f, 0.f});
  engine::Node& hand = engine.GetScene().CreateNode("hand", &person);
  // In the world the hand is at 5 - 4.5 = 0.5, inside the volume, while the parent's own sphere
  // starts at x = 4.6.
  hand.SetLocalPosition({-4.5f, 0.f, 0.f});  // reaches into the volume; the body stays out
  hand.AddComponent<engine::SphereCollider>().SetRadius(0.2f);
  engine::Ref<engine::Node> personRef(person), handRef(hand);
  engine.Frames(3);
  EXPECT_EQ(handRef.Get(), nullptr);
  EXPECT_NE(personRef.Get(), nullptr);
}

TEST_F(DestroyerTest, ACrowdWalkerWalksIntoTheExit) {
  engine::Node& w = Walker("walker", {0.f, 0.f, -6.f});
  auto& walker = w.AddComponent<MonoObjects::CrowdWalker>();
  walker.speed = 3.f;
  walker.bobHeight = 0.f;
  engine::Ref<engine::Node> ref(w);
  engine.Frames(60);
  ASSERT_TRUE(ref.Get());
  // One step is 3 / 60 = 0.05. The expected 59 steps end at -3.05, and the tolerance of 0.06 also
  // admits one step more or less.
  EXPECT_NEAR(w.Position().z, -6.f + 3.f * 59.f / 60.f, 0.06f);
  engine::Time::SetTimeScale(0.f);
  const float frozen = w.Position().z;
  engine.Frames(30);
  EXPECT_EQ(w.Position().z, frozen);
  engine::Time::SetTimeScale(1.f);
  // The sphere touches the volume when its centre reaches z = -1.4. From about -3.05 that takes 33
  // steps, so 60 frames are enough for the walker to be removed.
  engine.Frames(60);
  EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(ToolsFixture, PointMarkersAreDrawnOnlyWhenAskedFor) {
  engine::Node& marker = engine.GetScene().CreateNode("Marker");
  marker.SetPosition({1.f, 2.f, 3.f});
  // An uneven scale other than 1 would show up in the drawn matrix if the marker took it over.
  marker.SetLocalScale({2.f, 4.f, 2.f});
  auto& gizmo = marker.AddComponent<Halvex::PointGizmo>();
  gizmo._radius = 0.5f;
  gizmo._color = {0.f, 1.f, 0.f, 1.f};
  engine::RenderWorld world;  // what a drawing backend would be given after the frame
  // Each call collects the scene again, so a reference to a draw item should not be used after the
  // next call.
  auto drawnMarkers = [&] {
    world.Collect(engine.GetScene());
    return std::count_if(world.Draws().begin(), world.Draws().end(),
                         [&](const engine::DrawItem& d) { return d.renderer == &gizmo; });
  };
  engine.Frame();
  EXPECT_EQ(drawnMarkers(), 0);
  Halvex::PointGizmo::SetDrawMarkers(true);
  engine.Frame();
  // Switched off before counting: the frame already stepped still has its marker, and the static
  // flag cannot leak into other tests if the assertion below ends this one.
  Halvex::PointGizmo::SetDrawMarkers(false);
  // Has to be an ASSERT, because the search below dereferences its result without checking for the
  // end.
  ASSERT_EQ(drawnMarkers(), 1);
  const engine::DrawItem& d =
      *std::find_if(world.Draws().begin(), world.Draws().end(),
                    [&](const engine::DrawItem& i) { return i.renderer == &gizmo; });
  EXPECT_EQ(d.color, gizmo._color);
  // A sphere of diameter 1 scaled to radius 0.5 in world units, whatever the node's scale.
  const glm::vec3 centre(d.world[3]);
  EXPECT_LT(glm::distance(centre, glm::vec3(1.f, 2.f, 3.f)), 1e-5f);
  // A column's length is the scale on that axis: 2 * 0.5 = 1. The node's own scale would have
  // given 2, 4 and 2.
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(glm::length(glm::vec3(d.world[axis])), 1.f, 1e-5f) << axis;
  // The marker lasts for one frame only, so the next frame with the flag off draws none.
  engine.Frame();
  EXPECT_EQ(drawnMarkers(), 0);
}

}  // namespace
}  // namespace tools_test
