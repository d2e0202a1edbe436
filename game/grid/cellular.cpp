#include "game/grid/cellular.h"

#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "engine/tween/tween.h"
#include "game/grid/cell.h"

namespace MonoObjects {

void Cellular::Awake() {
  IndexCells();
  DeActivate();
}

void Cellular::IndexCells() {
  const int32_t r = rows > 0 ? rows : 0;
  const int32_t c = columns > 0 ? columns : 0;
  LocalGridArea.assign(static_cast<size_t>(r),
                       std::vector<engine::Ref<Cell>>(static_cast<size_t>(c)));
  if (cells.size() != static_cast<size_t>(r) * static_cast<size_t>(c))
    engine::LogWarning("{}: {} cells listed for a {}x{} grid", GetNode().Name(), cells.size(), r,
                       c);
  int32_t row = 0, column = 0;
  for (const auto& cell : cells) {
    if (row >= r) break;  // extra cells of bad data are not indexed
    LocalGridArea[static_cast<size_t>(row)][static_cast<size_t>(column)] = cell;
    if (++column >= c) {
      column = 0;
      ++row;
    }
  }
}

void Cellular::KillTweens(bool complete) {
  if (engine::Engine::HasCurrent())
    engine::TweenManager::Current().Kill(engine::TweenId(GetNode()), complete);
}

void Cellular::Move(const glm::vec3& worldPos) {
  KillTweens(true);
  GetNode().SetPosition(worldPos);
}

void Cellular::MoveSwerve(const glm::vec3& swerveDirection, float yPos) {
  const glm::vec3 p = GetNode().Position();
  Move({p.x + swerveDirection.x, yPos, p.z + swerveDirection.y});
}

void Cellular::MoveWithTween(const glm::vec3& worldPos, float speed, engine::Ease ease,
                             std::function<void()> onMoveFinished,
                             float desiredOnMoveFinishedCallTime) {
  KillTweens(true);
  engine::Node& node = GetNode();
  const float distance = glm::length(worldPos - node.Position());
  float duration = 0.f;
  if (speed > 0.f && std::isfinite(speed)) {
    duration = distance / speed;
  } else {
    engine::LogWarning("{}: move speed {} is not above 0; moving at once", node.Name(), speed);
  }

  // Shared by the update and completion callbacks of this one move.
  struct Progress {
    float elapsed = 0.f;
    bool called = false;
  };
  auto progress = std::make_shared<Progress>();
  engine::Ref<engine::Node> target(&node);
  auto finish = [progress, target, worldPos, cb = std::move(onMoveFinished)]() {
    if (progress->called) return;
    progress->called = true;
    if (auto* n = target.Get()) n->SetPosition(worldPos);
    if (cb) cb();
  };
  const float threshold = duration * desiredOnMoveFinishedCallTime;
  engine::Tween::Move(node, worldPos, duration)
      .SetEase(ease)
      .SetId(engine::TweenId(node))
      .OnUpdate([progress, threshold, finish]() {
        progress->elapsed += engine::Time::DeltaTime();
        if (!progress->called && progress->elapsed > threshold) finish();
      })
      // A float sum of frame times may never pass a threshold at the very end (a fraction of
      // 1 or more); the end of the tween gives the callback its last chance.
      .OnComplete(finish);
}

void Cellular::DeActivate() {
  for (const auto& c : cells)
    if (auto* cell = c.Get()) cell->GetNode().SetActive(false);
}

void Cellular::Activate() {
  for (const auto& c : cells)
    if (auto* cell = c.Get()) cell->GetNode().SetActive(true);
}

}  // namespace MonoObjects
