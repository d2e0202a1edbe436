/*
 * Turns the fraction of the animator's current loop into a local position for the hand, after the
 * frame's updates.
 */
#include "game/chores/hand_hint.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

namespace Halvex {

namespace {

float Smooth(float t) { return t * t * (3.f - 2.f * t); }

// A press, a drag of `length` along `direction` and a lift, over one loop t in [0, 1).
glm::vec3 DragPose(float t, const glm::vec3& direction, float length) {
  const float press = 0.15f, release = 0.8f;
  float along = 0.f, height = 0.f;
  if (t < press) {
    height = 1.f - t / press;
  } else if (t < release) {
    // Rescales the drag's share of the loop to 0..1: t = 0.475 gives 0.325 / 0.65 = 0.5, half the
    // length.
    along = Smooth((t - press) / (release - press));
  } else {
    along = 1.f;
    height = (t - release) / (1.f - release);
  }
  return direction * (along * length) + glm::vec3(0.f, height, 0.f);
}

}  // namespace

void HandHint::LateUpdate() {
  engine::Animator* a = animator.Get();
  engine::Node* h = hand.Get();
  if (!a || !h) return;
  const float time = a->NormalizedTime();
  // Drops the finished loops: 2.25 becomes 0.25.
  const float t = time - std::floor(time);
  glm::vec3 pose(0.f);
  if (a->IsInState("Unload")) {
    pose = DragPose(t, glm::normalize(glm::vec3(-0.6f, 0.f, -1.f)), swipe);
  } else if (a->IsInState("Load")) {
    // Shifted back by half a swipe to centre the drag: with 3 it runs from -1.5 to 1.5.
    pose = DragPose(t, glm::vec3(0.f, 0.f, 1.f), swipe) - glm::vec3(0.f, 0.f, swipe * 0.5f);
  } else if (a->IsInState("Clean")) {
    const float angle = glm::two_pi<float>() * 2.f * t;
    pose = glm::vec3(std::cos(angle), 0.f, std::sin(angle)) * (swipe * 0.25f);
  }
  h->SetLocalPosition(pose);
}

}  // namespace Halvex
