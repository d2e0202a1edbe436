#pragma once
// One tween in two parts, private to the tween module:
// - TweenRun, the fields every update reads, packed in the manager's run list in creation
//   order so that a frame walks one compact array;
// - TweenSlot, the rest (callbacks, id, path, start-only options), in pooled slots with stable
//   addresses that handles point at, touched only by tweens that need them.
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_path.h"

namespace engine {

class Node;

enum class TweenKind : uint8_t {
  Delay,
  Move,
  MoveAxis,
  Rotate,
  LookAt,
  Scale,
  Jump,
  PunchScale,
  PunchPosition,
  Path,
  ColorProperty,
  FloatProperty,
  FloatValue,
  IntValue,
};

enum class TweenState : uint8_t { Free, Waiting, Running, Retired };

// Which of a slot's callbacks is running (TweenSlot::dispatching).
enum TweenCallback : uint8_t {
  CALLBACK_NONE,
  CALLBACK_START,
  CALLBACK_UPDATE,
  CALLBACK_STEP,
  CALLBACK_COMPLETE,
  CALLBACK_KILL
};

// TweenRun::flags
enum TweenRunFlag : uint8_t {
  RUN_LOCAL = 1 << 0,
  RUN_UNSCALED = 1 << 1,
  RUN_SNAPPING = 1 << 2,
  RUN_LINKED = 1 << 3,
  RUN_STARTED = 1 << 4,
  RUN_ENDED = 1 << 5,  // retired; the entry is dropped when the list is next compacted
  RUN_HAS_UPDATE = 1 << 6,
  RUN_HAS_STEP = 1 << 7,
};

struct TweenRun {
  // Start and end values: positions and scales in xyz, rotations as quaternions (x, y, z, w),
  // colours as rgba, numbers in x. A look-at keeps its world point in `to` until it starts.
  glm::vec4 from{0.f}, to{0.f};
  double elapsed = 0.0;
  double delayElapsed = 0.0;
  Node* node = nullptr;  // only used while nodeHandle is alive
  ObjectHandle nodeHandle;
  ObjectHandle link;  // checked when RUN_LINKED is set
  float duration = 0.f;
  float delay = 0.f;
  float shape = 0.f;  // jump height, punch elasticity
  int count = 1;      // jump hops, punch swings
  int loops = 1;      // plays in all; -1 endless
  int loopIndex = 0;  // loops finished and reported
  uint32_t slot = 0;  // the tween's TweenSlot
  TweenKind kind = TweenKind::Delay;
  uint8_t ease = 0;  // an Ease
  LoopType loopType = LoopType::Restart;
  uint8_t axis = 0;
  uint8_t flags = 0;  // TweenRunFlag bits
};

struct TweenSlot {
  // Bumped whenever the slot's tween ends, so handles of it go stale.
  uint32_t generation = 1;
  uint32_t index = 0;  // own place in the pool
  uint32_t run = 0;    // place of its TweenRun while the tween is live (kept by compaction)
  TweenState state = TweenState::Free;
  uint8_t dispatching = CALLBACK_NONE;  // the callback of this slot now on the stack

  std::function<void(float)> setFloat;
  std::function<void(int)> setInt;
  std::function<void(const Color&)> setColor;
  std::function<void()> onUpdate;

  glm::vec3 up{0.f, 1.f, 0.f};
  int fromInt = 0, toInt = 0;
  float vibrato = 10.f;   // punch swings per second
  float lookAhead = 0.f;  // path
  bool orient = false;    // path
  PathType pathType = PathType::CatmullRom;
  int resolution = 10;
  std::vector<glm::vec3> wayPoints;  // as given; the path adds the start point when it starts
  TweenPath path;

  TweenId::Kind idKind = TweenId::Kind::None;
  int idNumber = 0;
  std::string idText;

  std::function<Color()> getColor;
  std::function<float()> getFloat;
  std::function<void()> onStart, onStepComplete, onComplete, onKill;
};

}  // namespace engine
