/*
 * Gives the kitchen tests a scene in two stages. SetUp builds the bus, bubble pool and camera rig
 * and starts noting three level actions with their frames; MakeKitchen then adds the door, people,
 * bags and paths and connects them to the director. A test raises an action on the bus, lets
 * frames pass and reads the noted actions or the state of the nodes. The pool, rig, people and
 * director are filled in while their node is inactive and switched on last, so activation finds
 * complete references.
 */
#pragma once
// A small kitchen built in code: the bus, a pool of emote bubbles, a camera rig, a door under an
// unrotated root, a kitchen person with two bags, guests with animators, straight two-point paths
// and a director wired to all of it. Time steps exactly 1/60 s per frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/object_pool_manager.h"
#include "game/kitchen/kitchen.h"
#include "game/presentation/player_camera_controller.h"

namespace kitchen_test {

// Rounds to the nearest frame, so a float product just short of a whole number doesn't lose a
// frame: 0.3 s gives about 18.5, cut to 18.
inline int FramesFor(float seconds) { return static_cast<int>(seconds * 60.f + 0.5f); }

inline std::shared_ptr<engine::AnimatorController> PersonAnimations() {
  auto c = std::make_shared<engine::AnimatorController>();
  c->name = "Person";
  for (const char* s : {"idle", "walk", "run", "cry", "eat"}) {
    c->states.push_back({s, 1.f, true, ""});
    c->transitions.push_back({"*", s, s});
  }
  std::string error;
  // EXPECT, because ASSERT can't be used in a function that returns a value; an invalid controller
  // is still returned and the calling test fails.
  EXPECT_TRUE(c->Validate(error)) << error;
  return c;
}

inline engine::Node& MakeBubble(engine::Scene& scene, engine::Node* parent) {
  engine::Node& n = scene.CreateNode("Emote", parent);
  engine::Node& image = scene.CreateNode("Image", &n);
  image.AddComponent<engine::UIRect>();
  engine::Node& glyph = scene.CreateNode("Glyph", &n);
  glyph.AddComponent<engine::UIRect>();
  auto& canvas = n.AddComponent<MonoObjects::EmoteCanvas>();
  canvas.emoteImage = engine::Ref<engine::Image>(&image.AddComponent<engine::Image>());
  canvas.emoteGlyph = engine::Ref<engine::Text>(&glyph.AddComponent<engine::Text>());
  return n;
}

class KitchenFixture : public ::testing::Test {
 protected:
  engine::Engine engine;
  Managers::ActionManager* bus = nullptr;
  Managers::ObjectPoolManager* pool = nullptr;
  Controllers::PlayerCameraController* rig = nullptr;
  engine::Node* door = nullptr;
  MonoObjects::Person* kitchenPerson = nullptr;
  // MakeKitchen appends to guests and bags and hands the full lists to the new director, so a test
  // that calls it twice has to clear both first.
  std::vector<MonoObjects::Person*> guests;
  std::vector<MonoObjects::Bag*> bags;
  engine::Node* bagShelf = nullptr;
  Controllers::EnvironmentController* director = nullptr;
  struct Raised {
    int action;
    int64_t frame;
  };
  std::vector<Raised> raised;  // in raise order

  static constexpr MonoObjects::EmotePicture SAD_PICTURE{{0.3f, 0.4f, 1.f, 1.f}, "", {}};

  void SetUp() override {
    // Log and time scale are static and outlive a test, so each SetUp starts them from known
    // values.
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    engine::Time::SetTimeScale(1.f);
    engine::Scene& scene = engine.GetScene();
    bus = &scene.CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
    // The source node is ignored and a fresh bubble is built instead, which works as long as
    // bubbles are the only pooled kind.
    Managers::ObjectPoolManager::SetCloneFunction([](const engine::Node&, engine::Node& parent) {
      return &MakeBubble(parent.GetScene(), &parent);
    });
    engine::Node& templates = scene.CreateNode("Templates");
    templates.SetActive(false);
    engine::Node& bubble = MakeBubble(scene, &templates);
    engine::Node& poolNode = scene.CreateNode("ObjectPoolManager");
    poolNode.SetActive(false);
    pool = &poolNode.AddComponent<Managers::ObjectPoolManager>();
    Core::MonoPooledData row;
    row.templateObject =
        engine::Ref<Core::MonoPooled>(bubble.GetComponent<MonoObjects::EmoteCanvas>());
    // Enough for one bubble each for the kitchen person and three guests. The ending test expects
    // all six idle once they are back, so change both together.
    row.count = 6;
    pool->pooledObjects = {row};
    poolNode.SetActive(true);

    engine::Node& rigNode = scene.CreateNode("Rig");
    rigNode.SetActive(false);
    scene.CreateNode("Camera", &rigNode).AddComponent<engine::Camera>();
    rig = &rigNode.AddComponent<Controllers::PlayerCameraController>();
    rig->cameraParent = engine::Ref<engine::Node>(&rigNode);
    rigNode.SetEulerAngles({20.f, 180.f, 0.f});
    rigNode.SetActive(true);

    // Just these three are noted. Raising OnTapToPlay or OnEndingStarted adds nothing by itself,
    // but an OnLevelStartedID raised by the test is noted like the director's.
    for (const int id :
         {Core::ActionIDHolder::OnLevelStartedID(), Core::ActionIDHolder::OnLevelCompleted(),
          Core::ActionIDHolder::PrepareLevelID()})
      bus->AddAction(id, Core::ActionDelegateWithData(
                             this, static_cast<uintptr_t>(id), [this, id](const auto*) {
                               raised.push_back({id, engine::Time::FrameCount()});
                             }));
  }

  void TearDown() override {
    engine.GetScene().DestroyAll();
    Managers::ObjectPoolManager::SetCloneFunction({});
  }

  engine::Node& Point(const std::string& name, glm::vec3 p) {
    engine::Node& n = engine.GetScene().CreateNode(name);
    n.SetPosition(p);
    return n;
  }
  Utils::Path Line(const std::string& name, glm::vec3 from, glm::vec3 to) {
    Utils::Path path;
    path.points = {engine::Ref<engine::Node>(&Point(name + " 0", from)),
                   engine::Ref<engine::Node>(&Point(name + " 1", to))};
    return path;
  }

  MonoObjects::Person& MakePerson(const std::string& name) {
    engine::Scene& scene = engine.GetScene();
    engine::Node& n = scene.CreateNode(name);
    n.SetActive(false);
    n.AddComponent<engine::Animator>().SetController(PersonAnimations());
    auto& person = n.AddComponent<MonoObjects::Person>();
    person.handL = engine::Ref<engine::Node>(&scene.CreateNode("HandL", &n));
    person.handR = engine::Ref<engine::Node>(&scene.CreateNode("HandR", &n));
    person.handL.Get()->SetLocalPosition({-0.3f, 1.f, 0.f});
    person.handR.Get()->SetLocalPosition({0.3f, 1.f, 0.f});
    // Activated once with everything connected, so start-up tied to the first activation is done
    // before the director shows the person.
    n.SetActive(true);
    n.SetActive(false);  // people start hidden; the director shows them
    return person;
  }

  // `guestPaths` guest paths; `guestCount` guests to draw from.
  void MakeKitchen(int guestPaths = 3, int guestCount = 4) {
    engine::Scene& scene = engine.GetScene();
    engine::Node& room = scene.CreateNode("Room");
    door = &scene.CreateNode("Door", &room);
    door->SetLocalEulerAngles({0.f, 0.f, 0.f});
    bagShelf = &scene.CreateNode("Bags");
    for (int i = 0; i < 2; ++i) {
      engine::Node& b = scene.CreateNode("Bag " + std::to_string(i), bagShelf);
      bags.push_back(&b.AddComponent<MonoObjects::Bag>());
      bags.back()->rotation = {0.f, 90.f, 0.f};
      b.SetActive(false);
    }
    kitchenPerson = &MakePerson("Kitchen Person");
    for (int i = 0; i < guestCount; ++i)
      guests.push_back(&MakePerson("Guest " + std::to_string(i)));

    engine::Node& n = scene.CreateNode("Environment");
    n.SetActive(false);
    director = &n.AddComponent<Controllers::EnvironmentController>();
    auto& d = *director;
    d._currentKitchenPerson = engine::Ref<MonoObjects::Person>(kitchenPerson);
    for (auto* g : guests) d.persons.emplace_back(g);
    for (auto* b : bags) d.bags.emplace_back(b);
    d.sadEmotes = {SAD_PICTURE};
    d.happyEmotes = {{{1.f, 0.9f, 0.2f, 1.f}, "^", {}}};
    d.calmEmotes = {{{0.9f, 0.9f, 0.9f, 1.f}, "~", {}}};
    // DirectorTest's expected frames follow from these. Ending: 0.5 s to the kitchen, 1 s for the
    // guests, 0.5 s eating and 1 s back make 3 s; the door's 0.25 + 0.25 + 0.25 bring it to 3.75
    // s, or 225 frames. At level start the door is done after 0.25 + 0.5 + 0.25 = 1 s, well before
    // the 3 s walk ends.
    d.cameraToRoomViewDuration = 0.5f;
    d.personsToFridgeDuration = 1.f;
    d.doorToFridgeDuration = 3.f;
    d.fridgeToKitchenDuration = 0.5f;
    d.kitchenToDoorDuration = 0.5f;
    d.personEatDuration = 0.5f;
    d.doorOpenDuration = 0.25f;
    d.doorCloseDelayForLevelStart = 0.5f;
    d.doorCloseDelayForLevelEnd = 0.25f;
    d.doorCloseDuration = 0.25f;
    d.cameraDoorView = engine::Ref<engine::Node>(&Point("Door View", {0.f, 2.f, -5.f}));
    d.cameraRoomView = engine::Ref<engine::Node>(&Point("Room View", {0.f, 3.f, -3.f}));
    // Each leg starts where the one before ended, (0, 0, 1) and then (-3, 0, 1), and the last
    // returns to the first one's start, so the person doesn't jump between legs.
    d.doorToFridgePath = Line("DoorToFridge", {5.f, 0.f, 0.f}, {0.f, 0.f, 1.f});
    d.fridgeToKitchenPath = Line("FridgeToKitchen", {0.f, 0.f, 1.f}, {-3.f, 0.f, 1.f});
    d.kitchenToDoorPath = Line("KitchenToDoor", {-3.f, 0.f, 1.f}, {5.f, 0.f, 0.f});
    // Keeps guests one unit apart at both ends: path 0 runs from (5, 0, 0) to (-1, 0, 1.5), path 2
    // from (5, 0, 2) to (1, 0, 1.5).
    for (int k = 0; k < guestPaths; ++k)
      d.otherFridgePaths.push_back(Line("Guest path " + std::to_string(k),
                                        {5.f, 0.f, static_cast<float>(k)},
                                        {static_cast<float>(k) - 1.f, 0.f, 1.5f}));
    d.doorTransform = engine::Ref<engine::Node>(door);
    d.doorOpenAngle = {0.f, 90.f, 0.f};
    n.SetActive(true);
  }

  void Raise(int id) { bus->TriggerAction(id); }
  void Seconds(float s) { engine.Frames(FramesFor(s)); }
  // Turns angles above 180 into negative ones, so a door at 359.8 reads as -0.2 and still counts
  // as near 0.
  float DoorYaw() const {
    float y = door->LocalEulerAngles().y;
    return y > 180.f ? y - 360.f : y;
  }
  // Counts since the test last cleared the list; ids SetUp does not listen for give 0.
  size_t RaisedCount(int id) const {
    size_t n = 0;
    for (const auto& r : raised) n += r.action == id;
    return n;
  }
};

}  // namespace kitchen_test
