#pragma once
// PersonPose: moves a person's limbs and face by the state its Animator is in, so that walking,
// running, eating and crying read at phone size: legs and arms swing from the hips and
// shoulders, the body bobs and leans into a run, a hand goes to the mouth to eat, the head
// drops, brows tilt and tears run when crying. The face also follows the mood of the person's
// emote bubble (a smile for a happy one, a frown for a sad one).
//
// Authored fields (content type "PersonPose"), each "#node" and each optional (a part left out
// does not move): legL, legR, armL, armR, body, head, mouth, browL, browR, tearL, tearR.
// The Animator and the Person are the ones on the pose's own node.
#include <array>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <limits>

#include "engine/core/core.h"
#include "engine/render/animator.h"
#include "game/kitchen/emote_type.h"

namespace MonoObjects {

class Person;

class PersonPose : public engine::Component {
 public:
  engine::Ref<engine::Node> legL, legR, armL, armR, body, head, mouth, browL, browR, tearL, tearR;

  // The pose for an animator state at `seconds` into it, as offsets from the rest pose; public
  // so that tests can check a pose without stepping a scene.
  struct Pose {
    float legSwingDegrees = 0.f;  // left leg forward (+) and right leg back
    float armSwingDegrees = 0.f;  // left arm back (+) and right arm forward, against the legs
    float armLiftLDegrees = 0.f, armLiftRDegrees = 0.f;  // raised forward, on top of the swing
    float bob = 0.f;                                     // body and head up, in body units
    float leanDegrees = 0.f;                             // forward
    float headTiltDegrees = 0.f;                         // nodding down (+)
    float headTurnDegrees = 0.f;                         // shaking side to side
    float mouthOpen = 0.f;                               // 0 closed .. 1 wide open
    float smile = 0.f;                                   // -1 frown .. 1 smile
    float browTiltDegrees = 0.f;                         // inner ends up (+): worried
    float tears = -1.f;                                  // < 0 no tears; 0..1 how far down
  };
  static Pose PoseFor(std::string_view state, float seconds, EmoteType mood);

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  struct Rest {
    glm::vec3 position{0.f}, euler{0.f}, scale{1.f};
  };
  enum Part {
    LEG_L,
    LEG_R,
    ARM_L,
    ARM_R,
    BODY,
    HEAD,
    MOUTH,
    BROW_L,
    BROW_R,
    TEAR_L,
    TEAR_R,
    COUNT
  };
  engine::Node* PartNode(int part) const;
  // The pose changes a few parts at a time (idle breathing moves the body and arms only), so a
  // part is written only when it would change: an untouched node stays clean for everything
  // that looks at moved transforms. `slot` is the part, or MOUTH_HALF + i for the mouth's halves.
  static constexpr int MOUTH_HALF = COUNT;
  void Turn(engine::Node& n, int slot, const glm::vec3& degrees);
  static void Place(engine::Node& n, const glm::vec3& position);
  static void Scale(engine::Node& n, const glm::vec3& scale);

  engine::Ref<engine::Animator> _animator;
  engine::Ref<Person> _person;
  std::array<Rest, COUNT> _rest{};
  struct Written {                                               // what Turn last gave a node
    glm::vec3 degrees{std::numeric_limits<float>::quiet_NaN()};  // never equal: the first writes
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  };
  std::array<Written, COUNT + 2> _written{};
  float _height = 1.f;  // of the body part above the feet, for the bob
};

}  // namespace MonoObjects
