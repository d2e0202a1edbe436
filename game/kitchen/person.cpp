/*
 * Walks a character along authored paths and ties its bubble, bags and animator triggers to those
 * walks. StartWalk builds the tween, and MoveAlong, Return and ReturnKitchenPerson add the work
 * for the arrival. Those callbacks hold an engine::Ref to the person and do nothing once it no
 * longer resolves. _emoteCanvas keeps the pooled bubble from Emote until ReturnCanvasToPool clears
 * it, and _previousAnim keeps the trigger to withdraw before the next one.
 */
#include "game/kitchen/person.h"

#include "engine/log/log.h"
#include "game/core/object_pool_manager.h"
#include "game/kitchen/bag.h"
#include "game/kitchen/emote_canvas.h"

namespace MonoObjects {

void Person::Awake() {
  _animator = engine::Ref<engine::Animator>(GetNode().GetComponent<engine::Animator>());
  _previousAnim = Idle;
}

void Person::OnDestroy() {
  // A bubble still following would keep a dead reference; it goes back to the pool instead.
  if (_emoteCanvas.Get()) ReturnCanvasToPool();
}

void Person::TriggerAnim(int32_t anim) {
  if (engine::Animator* animator = _animator.Get()) {
    // Run set straight after Idle would otherwise leave both triggers pending, and the stale one
    // could still fire later.
    animator->ResetTrigger(_previousAnim);
    animator->SetTrigger(anim);
  }
  _previousAnim = anim;
}

engine::TweenHandle Person::StartWalk(const Utils::Path& path, bool doReverse, float duration,
                                      float delay) {
  _points = doReverse ? path.GetReversePath() : path.GetPath();
  engine::TweenHandle walk;
  if (_points.empty()) {
    // Nothing to walk along: the walk only takes its time, so the story still goes on.
    engine::LogWarning("Person '{}': a path without way-points", GetNode().Name());
    // The setter does nothing, but the tween runs its full duration, so callbacks hung on the walk
    // still fire.
    walk = engine::Tween::Float(0.f, 1.f, duration, [](float) {});
  } else {
    // Done now and not at the tween's start, so a person with a delay waits on the first
    // way-point. front() needs the empty check above.
    GetNode().SetPosition(_points.front());
    engine::PathOptions options;
    options.type = engine::PathType::CatmullRom;
    options.resolution = PATH_RESOLUTION;
    options.orientToPath = true;
    options.lookAhead = 0.f;
    walk = engine::Tween::Path(GetNode(), _points, duration, options);
  }
  // Applies to both kinds of walk: an empty path with duration 2 and delay 1 also ends after 3.
  return walk.SetEase(engine::Ease::Linear).SetDelay(delay);
}

engine::TweenHandle Person::MoveAlong(const Utils::Path& pathToFollow, float duration,
                                      std::function<void()> onPathComplete,
                                      const EmotePicture* emote, std::span<Bag* const> bags) {
  if (emote) Emote(*emote);
  const bool hadEmote = emote != nullptr;
  const engine::TweenHandle walk = StartWalk(pathToFollow, false, duration, 0.f)
                                       .OnComplete([self = engine::Ref<Person>(this), hadEmote,
                                                    done = std::move(onPathComplete)] {
                                         Person* person = self.Get();
                                         if (!person) return;
                                         // Only a bubble shown by this walk goes; one that was
                                         // there before a walk without an emote stays.
                                         if (hadEmote && person->_emoteCanvas.Get())
                                           person->ReturnCanvasToPool();
                                         // Last, so a callback that calls Emote gets a bubble this
                                         // arrival no longer takes away.
                                         if (done) done();
                                       });
  if (!bags.empty()) Equip(bags);
  return walk;
}

engine::TweenHandle Person::Return(const Utils::Path& path, bool doReverse, float duration,
                                   TakeBack takePersonBack, const EmotePicture* emote,
                                   float delay) {
  // Copied because OnStart runs after the delay, when the caller's picture may be gone. The empty
  // picture only fills the capture; hasEmote decides whether it is used.
  const EmotePicture picture = emote ? *emote : EmotePicture{};
  const bool hasEmote = emote != nullptr;
  return StartWalk(path, doReverse, duration, delay)
      .OnStart([self = engine::Ref<Person>(this), picture, hasEmote] {
        Person* person = self.Get();
        if (!person) return;
        person->WalkFast();
        if (hasEmote) person->Emote(picture);
      })
      .OnComplete(ReturnAtEnd(std::move(takePersonBack)));
}

engine::TweenHandle Person::ReturnKitchenPerson(const Utils::Path& path, bool doReverse,
                                                float duration, TakeBack takePersonBack,
                                                const EmotePicture* emote, float delay) {
  if (emote) Emote(*emote);
  return StartWalk(path, doReverse, duration, delay)
      .OnComplete(ReturnAtEnd(std::move(takePersonBack)));
}

// The end of a way back: the bubble goes back to the pool, then the caller takes the person.
std::function<void()> Person::ReturnAtEnd(TakeBack takePersonBack) {
  return [self = engine::Ref<Person>(this), back = std::move(takePersonBack)] {
    Person* person = self.Get();
    if (!person) return;
    if (person->_emoteCanvas.Get()) person->ReturnCanvasToPool();
    // The bubble is already back by now, so the caller receives a person without one.
    if (back) back(*person);
  };
}

void Person::Emote(const EmotePicture& emote) {
  // A bubble already held is kept and merely activated again with the new picture.
  if (!_emoteCanvas.Get()) {
    auto* pool = Managers::ObjectPoolManager::Instance();
    EmoteCanvas* canvas = pool ? pool->GetFromPool<EmoteCanvas>() : nullptr;
    if (!canvas) return;  // the pool said why
    _emoteCanvas = engine::Ref<EmoteCanvas>(canvas);
  }
  _mood = emote.mood;
  _emoteCanvas.Get()->Activate(*this, emote);
}

void Person::ReturnCanvasToPool() {
  // The bubble may have been handed back by someone else already.
  if (EmoteCanvas* canvas = _emoteCanvas.Get(); canvas && !canvas->IsInPool())
    canvas->ReturnToPool();
  // Cleared even if the bubble was in the pool already, so this person can't go on using one that
  // the pool may hand to someone else.
  _emoteCanvas = {};
}

// Bag 0 goes to the left hand and bag 1 to the right; further bags are ignored, and a null bag or
// missing hand skips that side. MoveAlong filters out an empty span, so the warning means exactly
// one bag.
void Person::Equip(std::span<Bag* const> bags) {
  if (bags.size() < 2) {
    engine::LogWarning("Person '{}': two bags are needed, {} given", GetNode().Name(), bags.size());
    return;
  }
  if (bags[0] && handL.Get()) bags[0]->Asign(*handL.Get());
  if (bags[1] && handR.Get()) bags[1]->Asign(*handR.Get());
}

}  // namespace MonoObjects
