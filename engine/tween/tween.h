#pragma once
// Tweens: values that change over time on their own, with easing, delay, loops and callbacks.
//
//   Tween::Move(node, target, 0.5f).SetEase(Ease::OutBack).SetDelay(0.2f).SetId(node)
//       .OnComplete([this] { Landed(); });
//   TweenManager::Current().Kill(node, /*complete=*/true);
//
// Contract shared by every tween:
// - Advances once per frame after Update and frame routines, by scaled time (SetUpdate(true):
//   real time). A tween made before that point of a frame advances in that frame; one made
//   inside a tween callback first advances in the next frame.
// - Start values (where a move starts, the colour a fade starts from...) are read when the tween
//   starts, that is on its first update once its delay is over, not when it is made, so tweens
//   queued behind a delay pick up whatever earlier tweens left. OnStart runs at that moment.
// - Callbacks in one update: OnStart, the value is written, OnUpdate, OnStepComplete per loop
//   finished, then on the last one OnComplete and OnKill.
// - Kill with completion: a tween not started yet starts (OnStart), then jumps to its final state
//   (for loops: where the last loop ends; endless loops: the end values), OnComplete, OnKill.
//   Kill without completion: stays where it is; only OnKill runs. OnKill thus runs however a
//   tween ends, except when its node or link object is destroyed: then it stops quietly.
// - Leftover time past a loop's end goes to the next loop. Duration 0 completes on its first
//   update. Loops count plays: 1 plays once (also for Yoyo), 2 there and back, -1 endless.
// - Handles are generation-checked: once a tween has ended its handle is invalid and every call
//   on it does nothing.
// - Memory: tweens live in recycled pool slots; advancing allocates nothing. A callback whose
//   captures exceed std::function's inline room (16 bytes here: two pointers) allocates once,
//   when it is set.
// - Ids are explicit (SetId); a node's tweens carry no id unless asked, so Kill(node) stops only
//   the tweens tagged with that node.
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/tween/ease.h"

namespace engine {

class Node;
class TweenManager;
struct TweenSlot;
struct TweenRun;

enum class LoopType {
  Restart,  // every loop runs from the start values to the end values
  Yoyo,     // every other loop runs back (ping-pong)
};

enum class PathType { Linear, CatmullRom };

struct PathOptions {
  PathType type = PathType::CatmullRom;
  int resolution = 10;          // samples per curved segment for constant-speed travel
  bool orientToPath = false;    // the node looks along its direction of travel
  float lookAhead = 0.f;        // fraction of the path ahead to look at; 0: along the tangent
  glm::vec3 up{0.f, 1.f, 0.f};  // up direction while oriented
  bool local = false;           // way-points and orientation in the parent's space
};

// A tween id: none, an integer identity (a node's or any object's instance id) or a text.
// Text is not owned here; a tween copies it.
struct TweenId {
  enum class Kind : uint8_t { None, Number, Text };
  Kind kind = Kind::None;
  int number = 0;
  std::string_view text;

  TweenId() = default;
  TweenId(int id) : kind(Kind::Number), number(id) {}
  TweenId(const Object& object) : kind(Kind::Number), number(object.GetInstanceID()) {}
  TweenId(std::string_view t) : kind(Kind::Text), text(t) {}
  TweenId(const char* t) : kind(Kind::Text), text(t) {}
  TweenId(const std::string& t) : kind(Kind::Text), text(t) {}
};

// A weak, copyable handle to a running tween. Setters return the handle for chaining; they are
// meant for the moment of creation (a delay set after the tween started has no effect).
// A callback must not replace itself while it runs.
class TweenHandle {
 public:
  TweenHandle() = default;

  bool IsValid() const;          // the tween is still running (or waiting out its delay)
  bool IsStarted() const;        // its delay is over and its start values are taken
  float ElapsedSeconds() const;  // time in play since it started, loops included

  TweenHandle SetEase(Ease ease) const;
  TweenHandle SetDelay(float seconds) const;
  TweenHandle SetLoops(int count, LoopType type = LoopType::Restart) const;  // -1: endless
  TweenHandle SetId(TweenId id) const;
  TweenHandle SetUpdate(bool unscaledTime) const;   // true: real time, ignores the time scale
  TweenHandle SetSnapping(bool snap) const;         // round written values to whole numbers
  TweenHandle SetLink(const Object& object) const;  // stop quietly when `object` is destroyed

  TweenHandle OnStart(std::function<void()> fn) const;
  TweenHandle OnUpdate(std::function<void()> fn) const;
  TweenHandle OnStepComplete(std::function<void()> fn) const;  // each loop's end
  TweenHandle OnComplete(std::function<void()> fn) const;
  TweenHandle OnKill(std::function<void()> fn) const;

  void Kill(bool complete = false) const;
  void Complete() const { Kill(true); }

  friend bool operator==(const TweenHandle&, const TweenHandle&) = default;

 private:
  friend class TweenManager;
  friend class Tween;
  friend struct TweenAwaiter;
  TweenHandle(TweenManager* m, uint32_t serial, uint32_t index, uint32_t generation)
      : _manager(m), _serial(serial), _index(index), _generation(generation) {}
  TweenSlot* Find() const;  // null when the tween has ended or its manager is gone
  TweenHandle SetCallback(std::function<void()> TweenSlot::*member, uint8_t which,
                          std::function<void()> fn) const;
  TweenManager* _manager = nullptr;  // checked against the live managers before use
  uint32_t _serial = 0;
  uint32_t _index = 0;
  uint32_t _generation = 0;
};

// Makers of tweens on the current engine's TweenManager. Durations and delays are seconds;
// negative or NaN ones count as 0. Positions, rotations and scales are node transforms:
// "Local" variants work in the parent's space; others in world space.
class Tween {
 public:
  static TweenHandle Move(Node& node, const glm::vec3& target, float duration);
  static TweenHandle MoveLocal(Node& node, const glm::vec3& target, float duration);
  // One axis (0 = x, 1 = y, 2 = z) alone; the other axes stay free for other tweens.
  static TweenHandle MoveAxis(Node& node, int axis, float target, float duration);
  static TweenHandle MoveLocalAxis(Node& node, int axis, float target, float duration);
  static TweenHandle MoveX(Node& n, float x, float d) { return MoveAxis(n, 0, x, d); }
  static TweenHandle MoveY(Node& n, float y, float d) { return MoveAxis(n, 1, y, d); }
  static TweenHandle MoveZ(Node& n, float z, float d) { return MoveAxis(n, 2, z, d); }
  static TweenHandle MoveLocalX(Node& n, float x, float d) { return MoveLocalAxis(n, 0, x, d); }
  static TweenHandle MoveLocalY(Node& n, float y, float d) { return MoveLocalAxis(n, 1, y, d); }
  static TweenHandle MoveLocalZ(Node& n, float z, float d) { return MoveLocalAxis(n, 2, z, d); }

  // To Euler angles in degrees, turning the short way.
  static TweenHandle Rotate(Node& node, const glm::vec3& eulerDegrees, float duration);
  static TweenHandle RotateLocal(Node& node, const glm::vec3& eulerDegrees, float duration);
  // Turns to face a world point (taken when the tween starts), the short way.
  static TweenHandle LookAt(Node& node, const glm::vec3& worldPoint, float duration,
                            const glm::vec3& up = {0.f, 1.f, 0.f});

  static TweenHandle Scale(Node& node, const glm::vec3& target, float duration);  // local scale
  static TweenHandle Scale(Node& node, float uniform, float duration);

  // Hops to `target`: `count` hops of `height` (world up) on the way, the last one landing.
  static TweenHandle Jump(Node& node, const glm::vec3& target, float height, int count,
                          float duration, bool snapping = false);
  static TweenHandle JumpLocal(Node& node, const glm::vec3& target, float height, int count,
                               float duration, bool snapping = false);

  // Shakes away from the start value by `strength` and back, fading out: `vibrato` swings per
  // second (at least two in all); elasticity 0..1 is how far each swing back goes past the
  // start. Ends exactly where it started.
  static TweenHandle PunchScale(Node& node, const glm::vec3& strength, float duration,
                                int vibrato = 10, float elasticity = 1.f);
  static TweenHandle PunchPosition(Node& node, const glm::vec3& strength, float duration,
                                   int vibrato = 10, float elasticity = 1.f);  // local position

  // Through the way-points from where the node is when the tween starts, at constant speed.
  static TweenHandle Path(Node& node, std::span<const glm::vec3> wayPoints, float duration,
                          const PathOptions& options = {});

  // Generic properties (colours of images, texts, materials; shape weights...). The getter is
  // read once, at start; the setter gets every step.
  static TweenHandle ToColor(std::function<Color()> getter,
                             std::function<void(const Color&)> setter, const Color& target,
                             float duration);
  static TweenHandle To(std::function<float()> getter, std::function<void(float)> setter,
                        float target, float duration);

  // Plain numbers from `from` to `to`, handed to `onStep` on every step. Ints are rounded.
  static TweenHandle Float(float from, float to, float duration, std::function<void(float)> onStep);
  static TweenHandle Int(int from, int to, float duration, std::function<void(int)> onStep);

  // A callback after a delay (a tween with no value); `fn` runs as its completion.
  static TweenHandle DelayedCall(float delay, std::function<void()> fn);

 private:
  // A new tween's run entry (what its updates read); valid until the next tween is made.
  static TweenRun& Make(int kind, Node* node, float duration, TweenHandle& out);
  static TweenSlot& SlotOf(const TweenRun& r);
};

}  // namespace engine

#include "engine/tween/tween_manager.h"
