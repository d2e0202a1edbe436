#pragma once
// Animator: a small state machine driven by named triggers. A controller (shared, defined in code
// or loaded from JSON) lists states and transitions; each animator keeps its own current state,
// time in state and pending triggers.
//
// Triggers behave as in common engines: a set trigger stays pending until a transition consumes
// it or ResetTrigger withdraws it. Transitions are checked once per frame in Update, any-state
// transitions first, then those from the current state, each list in order; the first whose
// trigger is pending fires and consumes only its own trigger.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace engine {

struct AnimatorState {
  std::string name;
  float lengthSeconds = 1.f;  // one play of the state's motion
  bool loop = true;
  std::string next;  // a non-looping state moves here when it has played once; empty: stays
};

struct AnimatorTransition {
  std::string from;  // a state name, or "*" (or empty) for any state
  std::string trigger;
  std::string to;
};

class AnimatorController {
 public:
  std::string name;
  std::string assetPath;              // the content file it came from; empty when made in code
  std::vector<AnimatorState> states;  // the first is the default state
  std::vector<AnimatorTransition> transitions;

  // Resolves names to indices; false (and a message) when a transition or `next` names a state
  // that does not exist, a trigger is empty, or two states share a name. Animators use only
  // validated controllers.
  bool Validate(std::string& error);
  bool IsValid() const { return _valid; }

  // {"name": "Person", "states": [{"name": "Idle", "length": 1, "loop": true}, ...],
  //  "transitions": [{"from": "*", "trigger": "walk", "to": "Walk"}, ...]}
  // `sourceName` names the file in messages. Null (and a message) on bad data.
  static std::shared_ptr<AnimatorController> FromJson(std::string_view text,
                                                      std::string_view sourceName,
                                                      std::string& error);

  int32_t StateIndex(std::string_view stateName) const;  // -1 when absent
  int32_t TriggerIndex(int32_t triggerHash) const;       // -1 when no transition uses it
  size_t TriggerCount() const { return _triggerHashes.size(); }

  struct Resolved {  // a transition by indices
    int32_t from;    // -1: any state
    int32_t trigger;
    int32_t to;
  };
  const std::vector<Resolved>& ResolvedTransitions() const { return _resolved; }
  const std::vector<int32_t>& ResolvedNext() const { return _next; }

 private:
  bool _valid = false;
  std::vector<int32_t> _triggerHashes;
  std::vector<std::string> _triggerNames;
  std::vector<Resolved> _resolved;
  std::vector<int32_t> _next;
};

class Animator final : public Component {
 public:
  float speed = 1.f;

  // A stable 32-bit FNV-1a hash of the name; the same name always gives the same value.
  static constexpr int32_t StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
      h ^= static_cast<uint8_t>(c);
      h *= 16777619u;
    }
    return static_cast<int32_t>(h);
  }

  // Restarts in the controller's default state with no trigger pending. An invalid controller
  // is refused (with a warning) and the animator keeps the one it had.
  void SetController(std::shared_ptr<AnimatorController> controller);
  const std::shared_ptr<AnimatorController>& Controller() const { return _controller; }

  void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
  void SetTrigger(int32_t hash);
  void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
  void ResetTrigger(int32_t hash);
  bool IsTriggerSet(std::string_view name) const { return IsTriggerSet(StringToHash(name)); }
  bool IsTriggerSet(int32_t hash) const;

  const std::string& CurrentStateName() const;  // empty without a controller
  int32_t CurrentStateHash() const { return StringToHash(CurrentStateName()); }
  bool IsInState(std::string_view name) const { return CurrentStateName() == name; }
  // Time in the current state over its length; it keeps growing in a looping state (the whole
  // part counts the loops) and stops at 1 in a finished non-looping state.
  float NormalizedTime() const;
  float StateTimeSeconds() const { return _stateTime; }

  // Advances time and takes at most one transition; Update calls it with the frame's delta.
  void Step(float deltaSeconds);

 protected:
  void Update() override;

 private:
  void Enter(int32_t state);
  void Sync();
  std::shared_ptr<AnimatorController> _controller;
  std::vector<uint8_t> _pending;  // per controller trigger
  int32_t _state = -1;
  float _stateTime = 0.f;
};

}  // namespace engine
