#pragma once
// One pooled tween. Private to the tween module.
#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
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

struct TweenSlot {
  // Bumped whenever the slot's tween ends, so handles and list entries of it go stale.
  uint32_t generation = 1;
  uint32_t index = 0;  // own place in the pool
  TweenState state = TweenState::Free;
  TweenKind kind = TweenKind::Delay;
  bool local = false;
  bool unscaled = false;
  bool snapping = false;
  bool hasLink = false;
  uint8_t axis = 0;
  uint8_t dispatching = CALLBACK_NONE;  // the callback of this slot now on the stack
  Ease ease = Ease::OutQuad;
  LoopType loopType = LoopType::Restart;
  int loops = 1;      // plays in all; -1 endless
  int loopIndex = 0;  // loops finished and reported
  float duration = 0.f;
  float delay = 0.f;
  double delayElapsed = 0.0;
  double elapsed = 0.0;

  Node* node = nullptr;  // only used while nodeHandle is alive
  ObjectHandle nodeHandle;
  ObjectHandle link;

  glm::vec3 from{0.f}, to{0.f};
  glm::quat fromRotation{1.f, 0.f, 0.f, 0.f}, toRotation{1.f, 0.f, 0.f, 0.f};
  // Called on every step: kept next to the values they use, away from the cold data below.
  std::function<void(float)> setFloat;
  std::function<void(int)> setInt;
  std::function<void(const Color&)> setColor;
  std::function<void()> onUpdate;

  glm::vec3 up{0.f, 1.f, 0.f};
  Color fromColor, toColor;
  int fromInt = 0, toInt = 0;
  float height = 0.f;      // jump
  int count = 1;           // jump hops, punch swings
  float vibrato = 10.f;    // punch swings per second
  float elasticity = 1.f;  // punch
  float lookAhead = 0.f;   // path
  bool orient = false;     // path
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
