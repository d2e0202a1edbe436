// A person's pose: limbs, body and face moved by the animator's state and the bubble's mood.
#include <cmath>
#include <string>

#include "engine/content/content.h"
#include "engine/runtime/runtime.h"
#include "game/kitchen/register_kitchen.h"
#include "kitchen_fixture.h"

namespace kitchen_test {
namespace {

using MonoObjects::EmoteType;
using MonoObjects::PersonPose;

// Over one loop of each state: the widest leg and arm swings, the most the arms are raised and
// the mouth opened, and whether tears showed and the face frowned.
struct Loop {
  float legSwing = 0.f, armSwing = 0.f, liftL = 0.f, liftR = 0.f, mouth = 0.f, lean = 0.f;
  bool tears = false, frown = false, legsAgainstArms = true;
};

Loop OverOneLoop(std::string_view state, float lengthSeconds, EmoteType mood) {
  Loop l;
  for (int i = 0; i < 60; ++i) {
    const PersonPose::Pose p = PersonPose::PoseFor(state, lengthSeconds * float(i) / 60.f, mood);
    l.legSwing = std::max(l.legSwing, std::abs(p.legSwingDegrees));
    l.armSwing = std::max(l.armSwing, std::abs(p.armSwingDegrees));
    l.liftL = std::max(l.liftL, p.armLiftLDegrees);
    l.liftR = std::max(l.liftR, p.armLiftRDegrees);
    l.mouth = std::max(l.mouth, p.mouthOpen);
    l.lean = std::max(l.lean, p.leanDegrees);
    l.tears = l.tears || p.tears >= 0.f;
    l.frown = l.frown || p.smile < 0.f;
    // The left leg goes forward as the left arm goes back: both swings share their sign.
    if (p.legSwingDegrees * p.armSwingDegrees < 0.f) l.legsAgainstArms = false;
  }
  return l;
}

TEST(PersonPoseTest, EachAnimationHasItsOwnReadableMovement) {
  const Loop idle = OverOneLoop("idle", 1.5f, EmoteType::Calm);
  const Loop walk = OverOneLoop("walk", 1.f, EmoteType::Calm);
  const Loop run = OverOneLoop("run", 0.6f, EmoteType::Happy);
  const Loop eat = OverOneLoop("eat", 0.8f, EmoteType::Happy);
  const Loop cry = OverOneLoop("cry", 1.2f, EmoteType::Sad);
  // Walking swings legs and arms in opposition; running swings them wider and leans forward.
  EXPECT_GT(walk.legSwing, 20.f);
  EXPECT_GT(walk.armSwing, 15.f);
  EXPECT_TRUE(walk.legsAgainstArms);
  EXPECT_GT(run.legSwing, walk.legSwing + 10.f);
  EXPECT_GT(run.lean, walk.lean + 5.f);
  EXPECT_TRUE(run.legsAgainstArms);
  // Eating brings one hand up to a mouth that opens and closes; the legs stay still.
  EXPECT_GT(eat.liftR, 90.f);
  EXPECT_LT(eat.liftL, 1.f);
  EXPECT_GT(eat.mouth, 0.9f);
  EXPECT_EQ(eat.legSwing, 0.f);
  // Crying: both hands to the face, tears, a frown.
  EXPECT_GT(cry.liftL, 90.f);
  EXPECT_GT(cry.liftR, 90.f);
  EXPECT_TRUE(cry.tears);
  EXPECT_TRUE(cry.frown);
  // Standing still only breathes: no tears, no frown, hardly any swing.
  EXPECT_LT(idle.legSwing, 1.f);
  EXPECT_LT(idle.armSwing, 5.f);
  EXPECT_FALSE(idle.tears || walk.tears || run.tears || eat.tears);
}

TEST(PersonPoseTest, TheFaceFollowsTheMoodOfTheBubble) {
  const struct {
    EmoteType mood;
    int smileSign;
    bool worried;
  } cases[] = {
      {EmoteType::Happy, 1, false}, {EmoteType::Calm, 1, false}, {EmoteType::Sad, -1, true}};
  for (const auto& c : cases)
    for (const char* state : {"idle", "walk", "run"}) {
      const PersonPose::Pose p = PersonPose::PoseFor(state, 0.3f, c.mood);
      EXPECT_EQ(p.smile > 0.f ? 1 : -1, c.smileSign) << state << " " << int(c.mood);
      EXPECT_EQ(p.browTiltDegrees > 0.f, c.worried) << state << " " << int(c.mood);
    }
  EXPECT_GT(PersonPose::PoseFor("walk", 0.3f, EmoteType::Happy).smile,
            PersonPose::PoseFor("walk", 0.3f, EmoteType::Calm).smile);
}

class PersonPoseSceneTest : public KitchenFixture {};

TEST_F(PersonPoseSceneTest, TheShippedPersonSwingsItsLimbsWhileWalkingAndFrownsWhenSad) {
  engine::ContentLibrary content(std::string(COLDCELLS_SOURCE_DIR) + "/content");
  engine::RegisterEngineTypes(content.Types());
  RegisterKitchenTypes(content.Types());
  auto tpl = content.LoadTemplate("templates/kitchen/person.json");
  ASSERT_TRUE(tpl) << tpl.Error();
  auto made = content.Instantiate(**tpl, engine.GetScene());
  ASSERT_TRUE(made) << made.Error();
  engine::Node& root = *made;
  root.SetActive(true);
  auto* pose = root.GetComponent<PersonPose>();
  auto* person = root.GetComponent<MonoObjects::Person>();
  ASSERT_NE(pose, nullptr);
  ASSERT_NE(person, nullptr);
  for (auto* part : {&pose->legL, &pose->legR, &pose->armL, &pose->armR, &pose->body, &pose->head,
                     &pose->mouth, &pose->browL, &pose->browR, &pose->tearL, &pose->tearR})
    ASSERT_NE(part->Get(), nullptr) << "every part of the pose is authored";
  engine.Frame();
  EXPECT_EQ(pose->tearL.Get()->LocalScale(), glm::vec3(0.f)) << "no tears while calm";
  // Parts the idle pose holds still are written only when they would change; one moved by
  // anyone else is still put back by the next frame.
  engine.Frames(3);
  const auto& idleHalves = pose->mouth.Get()->Children();
  ASSERT_EQ(idleHalves.size(), 2u);
  enum Held { TURNED = 1, PLACED = 2, SCALED = 4 };
  const struct {
    engine::Node* part;
    int held;
  } stillParts[] = {{pose->legL.Get(), TURNED | PLACED},
                    {pose->browR.Get(), TURNED | PLACED},
                    {pose->tearL.Get(), SCALED | PLACED},
                    {pose->mouth.Get(), SCALED},
                    {idleHalves[1].get(), TURNED}};
  for (const auto& c : stillParts) {
    engine::Node& part = *c.part;
    const glm::vec3 position = part.LocalPosition(), scale = part.LocalScale();
    const glm::quat rotation = part.LocalRotation();
    if (c.held & TURNED) part.SetLocalEulerAngles(part.LocalEulerAngles() + glm::vec3(10, 0, 5));
    if (c.held & PLACED) part.SetLocalPosition(position + glm::vec3(0.1f));
    if (c.held & SCALED) part.SetLocalScale(scale + glm::vec3(0.5f));
    engine.Frame();
    EXPECT_EQ(part.LocalRotation(), rotation) << part.Name();
    EXPECT_EQ(part.LocalPosition(), position) << part.Name();
    EXPECT_EQ(part.LocalScale(), scale) << part.Name();
  }
  person->WalkSlow();
  float widest = 0.f;
  for (int f = 0; f < 60; ++f) {
    engine.Frame();
    widest = std::max(widest, std::abs(pose->legL.Get()->LocalEulerAngles().x));
  }
  EXPECT_GT(widest, 20.f);
  // Hands hang at the arms' ends, so the bags they carry swing along.
  EXPECT_EQ(person->handL.Get()->Parent(), pose->armL.Get());
  person->React();
  engine.Frames(20);
  EXPECT_NE(pose->tearL.Get()->LocalScale(), glm::vec3(0.f));
  const auto& halves = pose->mouth.Get()->Children();
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_GT(halves[0]->LocalEulerAngles().z, 5.f) << "a frown turns the outer ends down";
}

}  // namespace
}  // namespace kitchen_test
