#pragma once
// Cellular: the owner of a grid of cells (containers and items). Grids are built at authoring
// time; while the game runs an owner indexes its cells once, switches them on and off, and moves
// as a whole, at once or by a tween tagged with the owner node's instance id.
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/tween/ease.h"

namespace engine {
class Collider;
class Template;
}  // namespace engine

namespace MonoObjects {

class Cell;

class Cellular : public engine::Component {
 public:
  engine::Ref<engine::Collider> cellularCollider;             // the owner's own collider
  float cellSize = 1.f;                                       // edge of one cell, world units
  int32_t rows = 0;                                           // along the owner's local z
  int32_t columns = 0;                                        // along the owner's local x
  std::vector<std::vector<engine::Ref<Cell>>> LocalGridArea;  // [row][column], built on creation
  std::vector<engine::Ref<Cell>> cells;                       // row by row, column fastest

  // Used only by the authoring-time builder (grid_builder.h).
  engine::AssetRef<engine::Template> cellTemplate;  // what a new cell is made from
  engine::Color cellColor;                          // resting colour of new cells
  engine::Ref<engine::Node> cellParent;  // where new cells go (the owner's node when absent)

  int32_t Rows() const { return rows; }
  int32_t Columns() const { return columns; }

  // Authoring time only; the derived owners add their steps. The running game never calls it.
  virtual void CreateGrid() {}
  // Completes the owner's tweens, then puts it at `worldPos`.
  virtual void Move(const glm::vec3& worldPos);
  // Shifts on the ground plane: x by swerveDirection.x, z by swerveDirection.y; height = yPos.
  virtual void MoveSwerve(const glm::vec3& swerveDirection, float yPos);
  // Glides to `worldPos` at `speed` units per second; `onMoveFinished` runs once, at the fraction
  // `desiredOnMoveFinishedCallTime` of the travel time, and the owner is put onto the target then.
  // When the tween ends (or is completed by a kill) before that, the callback runs at its end.
  virtual void MoveWithTween(const glm::vec3& worldPos, float speed, engine::Ease ease,
                             std::function<void()> onMoveFinished,
                             float desiredOnMoveFinishedCallTime);
  virtual void DeActivate();  // every cell node inactive
  virtual void Activate();    // every cell node active

  // Stops the tweens tagged with the owner's node; `complete` jumps them to their end first.
  void KillTweens(bool complete);

 protected:
  Cellular() = default;
  void Awake() override;  // the creation step: index the cells, then DeActivate()

 private:
  void IndexCells();
  void AdvanceMove();  // the move tween's update: the callback's moment may have come
  void FinishMove();   // once per move: onto the target, then the callback

  // The move under way. One at a time: a new move completes the last one first. Kept here so
  // the tween's callbacks hold only a Ref and fit std::function's own room (no allocation).
  struct MoveState {
    glm::vec3 target{0.f};
    float elapsed = 0.f;
    float threshold = 0.f;
    bool finished = true;
    std::function<void()> onFinished;
  };
  MoveState _move;
};

}  // namespace MonoObjects
