#pragma once
// Person: a character of the kitchen scene. It walks authored paths (Catmull-Rom through the
// way-points, turned along the way), plays its animations through five animator triggers of
// which at most one is pending, shows one emote bubble from the pool and carries two bags.
//
// Authored fields (content type "Person"):
//   handL, handR  "#node"  hand attachment points
// The Animator is the one on the person's own node.
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/animator.h"
#include "engine/tween/tween.h"
#include "game/core/path.h"
#include "game/kitchen/emote_type.h"

namespace MonoObjects {

class Bag;
class EmoteCanvas;

class Person : public engine::Component {
 public:
  using TakeBack = std::function<void(Person&)>;

  engine::Ref<engine::Node> handL;
  engine::Ref<engine::Node> handR;

  const int32_t Walk = engine::Animator::StringToHash("walk");
  const int32_t Run = engine::Animator::StringToHash("run");
  const int32_t Cry = engine::Animator::StringToHash("cry");
  const int32_t Eat = engine::Animator::StringToHash("eat");
  const int32_t Idle = engine::Animator::StringToHash("idle");

  static constexpr int PATH_RESOLUTION = 10;

  glm::vec3 Position() const { return GetNode().Position(); }

  // Withdraws the trigger set last, then sets `anim`.
  void TriggerAnim(int32_t anim);
  int32_t PreviousAnim() const { return _previousAnim; }

  // The walks return their tween, which ends after the arrival's own work (a routine may await
  // it); it stops quietly if the person goes.
  //
  // Forwards along the path. With an emote the bubble shows during the walk and goes on arrival;
  // without one an existing bubble stays. `bags` (two or more) go into the hands.
  engine::TweenHandle MoveAlong(const Utils::Path& pathToFollow, float duration,
                                std::function<void()> onPathComplete, const EmotePicture* emote,
                                std::span<Bag* const> bags = {});
  // After `delay` the person starts running with `emote`; at the end its bubble goes and
  // `takePersonBack` runs.
  engine::TweenHandle Return(const Utils::Path& path, bool doReverse, float duration,
                             TakeBack takePersonBack, const EmotePicture* emote, float delay);
  // Like Return, but the emote shows at once and the animation is left to the caller.
  engine::TweenHandle ReturnKitchenPerson(const Utils::Path& path, bool doReverse, float duration,
                                          TakeBack takePersonBack, const EmotePicture* emote,
                                          float delay);

  void Emote(const EmotePicture& emote);  // takes a bubble from the pool when it has none
  EmoteCanvas* CurrentEmoteCanvas() const { return _emoteCanvas.Get(); }
  // The mood of the bubble shown now; calm without one.
  EmoteType CurrentMood() const { return _emoteCanvas.Get() ? _mood : EmoteType::Calm; }

  void Wait() { TriggerAnim(Idle); }
  void React() { TriggerAnim(Cry); }
  void WalkFast() { TriggerAnim(Run); }
  void WalkSlow() { TriggerAnim(Walk); }
  void EatFromFridge() { TriggerAnim(Eat); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Places the person on the first point and starts the walk; null when the path is empty.
  std::function<void()> ReturnAtEnd(TakeBack takePersonBack);
  engine::TweenHandle StartWalk(const Utils::Path& path, bool doReverse, float duration,
                                float delay);
  void ReturnCanvasToPool();
  void Equip(std::span<Bag* const> bags);

  engine::Ref<engine::Animator> _animator;
  engine::Ref<EmoteCanvas> _emoteCanvas;
  int32_t _previousAnim = Idle;
  EmoteType _mood = EmoteType::Calm;
  std::vector<glm::vec3> _points;  // reused for every walk
};

}  // namespace MonoObjects
