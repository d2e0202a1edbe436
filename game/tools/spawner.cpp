/*
 * Releases copies of template nodes on a timer. Start assigns the animator controllers to the
 * templates, Update counts game time and calls Spawn, and Spawn clones a template that already
 * carries its controller.
 */
#include "game/tools/spawner.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/content/content.h"
#include "engine/log/log.h"
#include "engine/time/time.h"

void SPAWNER::Start() {
  const int n = static_cast<int>(characters.size());
  // With six templates h is 3: 0 to 2 get F_anim, 3 keeps its own, 4 gets M_anim and 5 is not
  // visited.
  const int h = n / 2;
  for (int i = 0; i < n - 1; ++i) {
    engine::Node* character = characters[static_cast<size_t>(i)].Get();
    auto* animator = character ? character->GetComponent<engine::Animator>() : nullptr;
    if (!animator) continue;
    if (i < h && F_anim)
      animator->SetController(F_anim.Shared());
    else if (i > h && M_anim)
      animator->SetController(M_anim.Shared());
  }
}

void SPAWNER::Update() {
  if (timeCounter > randomTime) {
    Spawn();
    randomTime = static_cast<float>(engine::Random::Global().Range(1, 4));
    timeCounter = 0.f;
  }
  timeCounter += engine::Time::DeltaTime();
}

void SPAWNER::Spawn() {
  // The last template is never released; with fewer than two there is nothing to release.
  const int spawnable = static_cast<int>(characters.size()) - 1;
  if (spawnable < 1) return;
  engine::Random& random = engine::Random::Global();
  // The upper bound is exclusive, so the last index cannot be drawn.
  const engine::Node* character = characters[static_cast<size_t>(random.Range(0, spawnable))].Get();
  const engine::Node& self = GetNode();
  const glm::vec3 position = self.Position() + self.Right() * random.Range(-1.f, 1.f);
  const glm::quat rotation =
      self.Rotation() *
      glm::angleAxis(glm::radians(random.Range(-deviation, deviation)), glm::vec3(0, 1, 0));
  // Checked after the random draws, so a missing template uses up as many random numbers as a live
  // one.
  if (!character) return;  // a template destroyed meanwhile
  if (!_library) {
    if (!_warned)
      engine::LogWarning("SPAWNER on '{}': no content library to copy with", self.Name());
    _warned = true;
    return;
  }
  auto copy = _library->CloneNode(*character, nullptr);
  if (!copy) {
    engine::LogError("SPAWNER on '{}': cannot copy '{}': {}", self.Name(), character->Name(),
                     copy.Error());
    return;
  }
  // Placed before activation, so a component such as CrowdWalker reads the release height when it
  // starts.
  copy->SetPositionAndRotation(position, rotation);
  copy->SetActive(true);
}
