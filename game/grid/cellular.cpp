/*
 * Runs the common life of a grid owner: on waking it lays its flat cell list out by row and column
 * and switches the cells off, and later it moves as one body. Tweened moves share one `_move`
 * record: the tween's update and its completion both reach FinishMove, and the first to do so
 * closes the move. Both kinds of move complete the running tweens before anything else, so an
 * earlier move's callback runs ahead of the new move.
 */
#include "game/grid/cellular.h"

#include <cmath>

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
    // Column runs fastest: with 3 columns, the fourth cell lands at [1][0]. A short list leaves
    // the remaining slots as empty Refs.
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
  // Must come before the new position is set: completing an unfinished glide puts the owner onto
  // that glide's target.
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

  _move.target = worldPos;
  _move.elapsed = 0.f;
  // 6 units at speed 3 take 2 seconds, so a fraction of 0.5 makes the callback due after 1 second.
  _move.threshold = duration * desiredOnMoveFinishedCallTime;
  _move.finished = false;
  _move.onFinished = std::move(onMoveFinished);
  const engine::Ref<Cellular> self(this);
  engine::Tween::Move(node, worldPos, duration)
      .SetEase(ease)
      .SetId(engine::TweenId(node))
      .OnUpdate([self] {
        if (Cellular* c = self.Get()) c->AdvanceMove();
      })
      // A float sum of frame times may never pass a threshold at the very end (a fraction of
      // 1 or more); the end of the tween gives the callback its last chance.
      .OnComplete([self] {
        if (Cellular* c = self.Get()) c->FinishMove();
      });
}

void Cellular::AdvanceMove() {
  _move.elapsed += engine::Time::DeltaTime();
  if (!_move.finished && _move.elapsed > _move.threshold) FinishMove();
}

void Cellular::FinishMove() {
  if (_move.finished) return;
  _move.finished = true;
  GetNode().SetPosition(_move.target);
  // Taken out first: the callback may start the next move.
  std::function<void()> callback = std::move(_move.onFinished);
  // A moved-from std::function is in an unspecified state, so it is emptied explicitly, and before
  // the call, which may store a new one.
  _move.onFinished = nullptr;
  if (callback) callback();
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
