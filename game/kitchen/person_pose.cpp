/*
 * Turns the animator's state name, the time in that state and the person's mood into offsets, then
 * writes them to the body's nodes. PoseFor computes the offsets from its arguments alone. Awake
 * records each part's rest transform, and LateUpdate adds the offsets to that record and not to
 * the current transform, so errors don't build up over frames. Turn, Place and Scale leave out
 * writes that would change nothing.
 */
#include "game/kitchen/person_pose.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "game/kitchen/person.h"

namespace MonoObjects {
namespace {

constexpr float TAU = glm::two_pi<float>();

float SmileOf(EmoteType mood) {
  switch (mood) {
    case EmoteType::Happy:
      return 1.f;
    case EmoteType::Sad:
      return -1.f;
    default:
      // Calm, like any mood without its own case, gets a slight smile.
      return 0.35f;
  }
}

}  // namespace

PersonPose::Pose PersonPose::PoseFor(std::string_view state, float seconds, EmoteType mood) {
  Pose p;
  // The mood sets the face first; the eat and cry branches below may override it.
  p.smile = SmileOf(mood);
  if (mood == EmoteType::Sad) p.browTiltDegrees = 15.f;
  // Cycle lengths match the animator states', so one swing fills one loop of the state.
  if (state == "walk") {
    // One cycle takes 1 second: at 0.25 s the sine is 1 and the left leg is 28 degrees forward, at
    // 0.75 s as far back.
    const float phase = TAU * seconds / 1.f;
    p.legSwingDegrees = 28.f * std::sin(phase);
    p.armSwingDegrees = 22.f * std::sin(phase);
    // The absolute value gives two rises per cycle, one for each step.
    p.bob = 0.25f * std::abs(std::sin(phase));
    p.leanDegrees = 3.f;
  } else if (state == "run") {
    const float phase = TAU * seconds / 0.6f;
    p.legSwingDegrees = 45.f * std::sin(phase);
    p.armSwingDegrees = 38.f * std::sin(phase);
    p.armLiftLDegrees = p.armLiftRDegrees = 30.f;  // elbows bent forward
    p.bob = 0.5f * std::abs(std::sin(phase));
    p.leanDegrees = 12.f;
  } else if (state == "eat") {
    const float phase = TAU * seconds / 0.8f;
    // Swings between 25 and 115 degrees. The mouth uses the same phase, so it is widest when the
    // hand is highest.
    p.armLiftRDegrees = 70.f + 45.f * std::sin(phase);  // the hand goes to the mouth and back
    p.mouthOpen = 0.5f + 0.5f * std::sin(phase);
    p.headTiltDegrees = -6.f;
    // A sad person keeps the frown while eating.
    if (mood != EmoteType::Sad) p.smile = 0.8f;
  } else if (state == "cry") {
    const float phase = TAU * seconds / 1.2f;
    // Hands up to the face, sobbing: the shoulders shake, the head hangs and shakes.
    p.armLiftLDegrees = p.armLiftRDegrees = 105.f + 6.f * std::sin(phase * 4.f);
    p.headTiltDegrees = 18.f;
    p.headTurnDegrees = 10.f * std::sin(phase);
    // Four shakes per 1.2 s cycle, between -0.25 and -0.05, so the body stays below its rest
    // height throughout.
    p.bob = -0.15f + 0.1f * std::sin(phase * 4.f);
    p.mouthOpen = 0.45f + 0.2f * std::sin(phase * 2.f);
    p.smile = -1.f;
    p.browTiltDegrees = 25.f;
    // A sawtooth that restarts every 0.6 s: at 1.5 s the remainder is 0.3, so the tears are at
    // 0.5, halfway down.
    p.tears = std::fmod(seconds, 0.6f) / 0.6f;
  } else {  // idle: breathing
    // Also the pose for any state name not matched above.
    const float phase = TAU * seconds / 1.5f;
    p.bob = 0.06f * std::sin(phase);
    p.armSwingDegrees = 2.f * std::sin(phase);
  }
  return p;
}

engine::Node* PersonPose::PartNode(int part) const {
  // The order must match the Part enum, since the part number is the index here and in _rest. A
  // part left out in content gives null, which callers check.
  const engine::Ref<engine::Node>* refs[COUNT] = {&legL,  &legR,  &armL,  &armR,  &body, &head,
                                                  &mouth, &browL, &browR, &tearL, &tearR};
  return refs[part]->Get();
}

void PersonPose::Awake() {
  _animator = engine::Ref<engine::Animator>(GetNode().GetComponent<engine::Animator>());
  _person = engine::Ref<Person>(GetNode().GetComponent<Person>());
  for (int i = 0; i < COUNT; ++i)
    if (engine::Node* n = PartNode(i))
      _rest[size_t(i)] = {n->LocalPosition(), n->LocalEulerAngles(), n->LocalScale()};
}

void PersonPose::LateUpdate() {
  const engine::Animator* animator = _animator.Get();
  const Person* person = _person.Get();
  // Without an animator this is idle at time 0, where every sine is 0 and the body stands still.
  const Pose p = PoseFor(animator ? std::string_view(animator->CurrentStateName()) : "idle",
                         animator ? animator->StateTimeSeconds() : 0.f,
                         person ? person->CurrentMood() : EmoteType::Calm);
  auto turn = [&](int part, glm::vec3 degrees, glm::vec3 move = glm::vec3(0.f)) {
    if (engine::Node* n = PartNode(part)) {
      const Rest& r = _rest[size_t(part)];
      Turn(*n, part, r.euler + degrees);
      Place(*n, r.position + move);
    }
  };
  // A leg turned by -x swings its foot forward (+z); an arm by +x swings back.
  turn(LEG_L, {-p.legSwingDegrees, 0.f, 0.f});
  turn(LEG_R, {p.legSwingDegrees, 0.f, 0.f});
  // The swing has opposite signs for the two arms, but the lift is subtracted from both to raise
  // them forward. At the peak of a run, the left arm gets 38 - 30 = 8 degrees and the right -38 -
  // 30 = -68.
  turn(ARM_L, {p.armSwingDegrees - p.armLiftLDegrees, 0.f, 0.f});
  turn(ARM_R, {-p.armSwingDegrees - p.armLiftRDegrees, 0.f, 0.f});
  turn(BODY, {p.leanDegrees, 0.f, 0.f}, {0.f, p.bob, 0.f});
  turn(HEAD, {p.headTiltDegrees, p.headTurnDegrees, 0.f}, {0.f, p.bob, 0.f});
  turn(BROW_L, {0.f, 0.f, p.browTiltDegrees});
  turn(BROW_R, {0.f, 0.f, -p.browTiltDegrees});
  if (engine::Node* m = PartNode(MOUTH)) {
    const Rest& r = _rest[MOUTH];
    // Fully open, the mouth is 0.8 times its rest width and 3.5 times its rest height.
    Scale(*m, r.scale * glm::vec3(1.f - 0.2f * p.mouthOpen, 1.f + 2.5f * p.mouthOpen, 1.f));
    // The mouth's two halves tilt their outer ends up for a smile and down for a frown.
    const auto& halves = m->Children();
    // The halves use the two slots after the parts, which is why _written has COUNT + 2 entries.
    // Their angles are absolute, with no rest rotation added.
    for (size_t i = 0; i < halves.size() && i < 2; ++i)
      Turn(*halves[i], MOUTH_HALF + int(i), {0.f, 0.f, (i == 0 ? -25.f : 25.f) * p.smile});
  }
  for (int part : {TEAR_L, TEAR_R})
    if (engine::Node* t = PartNode(part)) {
      const Rest& r = _rest[size_t(part)];
      // Tears are hidden by a zero scale. The max below then holds them at rest height, ready to
      // fall from there.
      Scale(*t, p.tears < 0.f ? glm::vec3(0.f) : r.scale);
      Place(*t, r.position - glm::vec3(0.f, 1.2f * std::max(p.tears, 0.f), 0.f));
    }
}

void PersonPose::Turn(engine::Node& n, int slot, const glm::vec3& degrees) {
  Written& w = _written[size_t(slot)];
  // Unchanged only if nobody else turned the node since: then it already holds this rotation.
  if (degrees == w.degrees && n.LocalRotation() == w.rotation) return;
  n.SetLocalEulerAngles(degrees);
  // The rotation is read back from the node, so the exact comparison above works on the value the
  // node really reports.
  w = {degrees, n.LocalRotation()};
}

void PersonPose::Place(engine::Node& n, const glm::vec3& position) {
  if (n.LocalPosition() != position) n.SetLocalPosition(position);
}

void PersonPose::Scale(engine::Node& n, const glm::vec3& scale) {
  if (n.LocalScale() != scale) n.SetLocalScale(scale);
}

}  // namespace MonoObjects
