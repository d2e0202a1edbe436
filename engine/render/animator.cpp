/*
 * Plays named states, one at a time, from a controller that can be shared between Animators. The
 * controller holds states and transitions by name, and Validate turns them into index tables,
 * which the Animator reads while running, so it must succeed before playing and again after an
 * edit. Triggers are found by the hash of their name; each Animator keeps its own pending flags,
 * state and time. Every update takes at most one triggered transition, advances the time, and then
 * lets a finished state go on to its successor.
 */
#include "engine/render/animator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/log/log.h"
#include "engine/time/time.h"

namespace engine {

// ---- AnimatorController ----

int32_t AnimatorController::StateIndex(std::string_view stateName) const {
  // Returns the first match, which Validate relies on to find duplicates.
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int32_t>(i);
  return -1;
}

int32_t AnimatorController::TriggerIndex(int32_t hash) const {
  for (size_t i = 0; i < _triggerHashes.size(); ++i)
    if (_triggerHashes[i] == hash) return static_cast<int32_t>(i);
  return -1;
}

bool AnimatorController::Validate(std::string& error) {
  // Cleared before the checks, so any early return leaves the controller invalid, whatever it was
  // before.
  _valid = false;
  _triggerHashes.clear();
  _triggerNames.clear();
  _resolved.clear();
  _next.clear();
  if (states.empty()) {
    error = fmt::format("animator controller '{}': has no states", name);
    return false;
  }
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].name.empty()) {
      error = fmt::format("animator controller '{}': state {} has no name", name, i);
      return false;
    }
    // If "idle" stands at 0 and again at 3, the lookup for 3 gives 0, which exposes the duplicate.
    if (StateIndex(states[i].name) != static_cast<int32_t>(i)) {
      error = fmt::format("animator controller '{}': state '{}' is defined twice", name,
                          states[i].name);
      return false;
    }
    // Written as a negated comparison so that NaN is refused too. NormalizedTime divides by this
    // length.
    if (!(states[i].lengthSeconds > 0.f) || !std::isfinite(states[i].lengthSeconds)) {
      error = fmt::format("animator controller '{}': state '{}' needs a length above 0", name,
                          states[i].name);
      return false;
    }
  }
  for (const auto& s : states) {
    int32_t next = s.next.empty() ? -1 : StateIndex(s.next);
    if (!s.next.empty() && next < 0) {
      error = fmt::format("animator controller '{}': state '{}' goes on to unknown state '{}'",
                          name, s.name, s.next);
      return false;
    }
    // Runs parallel to `states`, one entry each, with -1 for a state that has no successor.
    _next.push_back(next);
  }
  for (size_t i = 0; i < transitions.size(); ++i) {
    const auto& t = transitions[i];
    bool any = t.from.empty() || t.from == "*";
    int32_t from = any ? -1 : StateIndex(t.from);
    int32_t to = StateIndex(t.to);
    if ((!any && from < 0) || to < 0) {
      error = fmt::format("animator controller '{}': transition {} names unknown state '{}'", name,
                          i, (!any && from < 0) ? t.from : t.to);
      return false;
    }
    if (t.trigger.empty()) {
      error = fmt::format("animator controller '{}': transition {} has no trigger", name, i);
      return false;
    }
    int32_t hash = Animator::StringToHash(t.trigger);
    int32_t trig = TriggerIndex(hash);
    // Transitions sharing a trigger share one index. The names are kept to compare, since two
    // names with one hash could not be told apart when a trigger is set.
    if (trig < 0) {
      trig = static_cast<int32_t>(_triggerHashes.size());
      _triggerHashes.push_back(hash);
      _triggerNames.push_back(t.trigger);
    } else if (_triggerNames[static_cast<size_t>(trig)] != t.trigger) {
      error = fmt::format("animator controller '{}': triggers '{}' and '{}' have the same hash",
                          name, t.trigger, _triggerNames[static_cast<size_t>(trig)]);
      return false;
    }
    _resolved.push_back({from, trig, to});
  }
  // Any-state transitions are tried first; keep each group in authored order.
  std::stable_partition(_resolved.begin(), _resolved.end(),
                        [](const Resolved& r) { return r.from < 0; });
  _valid = true;
  return true;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string_view text,
                                                                 std::string_view sourceName,
                                                                 std::string& error) {
  using nlohmann::json;
  // The last argument turns exceptions off: malformed text gives a discarded value, which the next
  // line tests.
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = fmt::format("{}: expected a JSON object", sourceName);
    return nullptr;
  }
  auto c = std::make_shared<AnimatorController>();
  // Reads one string member. An absent optional one counts as success and leaves `out` at its
  // default; a wrong type fails even when optional, with its path in the error.
  auto str = [&](const json& o, const char* key, std::string& out, const std::string& at,
                 bool required) {
    auto it = o.find(key);
    if (it == o.end()) {
      if (required) error = fmt::format("{}: {}.{}: missing", sourceName, at, key);
      return !required;
    }
    if (!it->is_string()) {
      error = fmt::format("{}: {}.{}: expected a string", sourceName, at, key);
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  if (!str(j, "name", c->name, "$", false)) return nullptr;
  auto states = j.find("states");
  if (states == j.end() || !states->is_array()) {
    error = fmt::format("{}: $.states: expected an array", sourceName);
    return nullptr;
  }
  for (size_t i = 0; i < states->size(); ++i) {
    const json& s = (*states)[i];
    std::string at = fmt::format("$.states[{}]", i);
    if (!s.is_object()) {
      error = fmt::format("{}: {}: expected an object", sourceName, at);
      return nullptr;
    }
    AnimatorState st;
    if (!str(s, "name", st.name, at, true) || !str(s, "next", st.next, at, false)) return nullptr;
    if (auto it = s.find("length"); it != s.end()) {
      if (!it->is_number()) {
        error = fmt::format("{}: {}.length: expected a number of seconds", sourceName, at);
        return nullptr;
      }
      st.lengthSeconds = it->get<float>();
    }
    if (auto it = s.find("loop"); it != s.end()) {
      if (!it->is_boolean()) {
        error = fmt::format("{}: {}.loop: expected true or false", sourceName, at);
        return nullptr;
      }
      st.loop = it->get<bool>();
    }
    c->states.push_back(std::move(st));
  }
  if (auto tr = j.find("transitions"); tr != j.end()) {
    if (!tr->is_array()) {
      error = fmt::format("{}: $.transitions: expected an array", sourceName);
      return nullptr;
    }
    for (size_t i = 0; i < tr->size(); ++i) {
      const json& t = (*tr)[i];
      std::string at = fmt::format("$.transitions[{}]", i);
      if (!t.is_object()) {
        error = fmt::format("{}: {}: expected an object", sourceName, at);
        return nullptr;
      }
      AnimatorTransition tt;
      // A transition that omits "from" thus applies in any state.
      tt.from = "*";
      if (!str(t, "from", tt.from, at, false) || !str(t, "trigger", tt.trigger, at, true) ||
          !str(t, "to", tt.to, at, true))
        return nullptr;
      c->transitions.push_back(std::move(tt));
    }
  }
  std::string why;
  // Names are resolved only once all is read, so a state may name a successor that stands later in
  // the array.
  if (!c->Validate(why)) {
    error = fmt::format("{}: {}", sourceName, why);
    return nullptr;
  }
  return c;
}

// ---- Animator ----

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
  // A controller not yet validated gets its chance here. If it is refused, the previous controller
  // goes on playing undisturbed.
  if (controller && !controller->IsValid()) {
    std::string error;
    if (!controller->Validate(error)) {
      LogWarning("Animator on '{}': controller refused: {}", GetNode().Name(), error);
      return;
    }
  }
  _controller = std::move(controller);
  // One flag for each distinct trigger, all clear. Playing starts in the first state listed; a
  // null controller leaves `_state` at -1, so a state of 0 or more implies a controller.
  _pending.assign(_controller ? _controller->TriggerCount() : 0, 0);
  _state = -1;
  if (_controller) Enter(0);
}

// A shared controller edited and validated again may have other triggers or states now.
void Animator::Sync() {
  if (!_controller) return;
  // Flags are kept by trigger index, so a different count makes the old ones meaningless and they
  // are all dropped.
  if (_pending.size() != _controller->TriggerCount())
    _pending.assign(_controller->TriggerCount(), 0);
  if (_state >= static_cast<int32_t>(_controller->states.size())) Enter(0);
}

void Animator::SetTrigger(int32_t hash) {
  Sync();
  int32_t i = _controller ? _controller->TriggerIndex(hash) : -1;
  if (i < 0) {
    LogWarning("Animator on '{}': no transition uses trigger {}", GetNode().Name(), hash);
    return;
  }
  _pending[static_cast<size_t>(i)] = 1;
}

void Animator::ResetTrigger(int32_t hash) {
  Sync();
  int32_t i = _controller ? _controller->TriggerIndex(hash) : -1;
  if (i >= 0) _pending[static_cast<size_t>(i)] = 0;
}

bool Animator::IsTriggerSet(int32_t hash) const {
  int32_t i = _controller ? _controller->TriggerIndex(hash) : -1;
  // Being const, this cannot call Sync, so `_pending` may still be shorter than the controller's
  // trigger list.
  return i >= 0 && static_cast<size_t>(i) < _pending.size() &&
         _pending[static_cast<size_t>(i)] != 0;
}

const std::string& Animator::CurrentStateName() const {
  // The function returns a reference, so the empty name needs storage that outlives the call.
  static const std::string none;
  return _state < 0 ? none : _controller->states[static_cast<size_t>(_state)].name;
}

float Animator::NormalizedTime() const {
  if (_state < 0) return 0.f;
  const AnimatorState& s = _controller->states[static_cast<size_t>(_state)];
  float t = _stateTime / s.lengthSeconds;
  // A loop's time is never wrapped: 2.5 means halfway through the third round. Other states stop
  // at 1.
  return s.loop ? t : std::min(t, 1.f);
}

void Animator::Enter(int32_t state) {
  _state = state;
  _stateTime = 0.f;
}

void Animator::Update() { Step(Time::DeltaTime()); }

void Animator::Step(float dt) {
  // An edited controller that failed validation has incomplete tables, so the Animator stands
  // still until it is valid again.
  if (_state < 0 || !_controller->IsValid()) return;
  Sync();
  for (const auto& t : _controller->ResolvedTransitions()) {
    if (t.from >= 0 && t.from != _state) continue;
    auto& pending = _pending[static_cast<size_t>(t.trigger)];
    if (!pending) continue;
    // The trigger is used up by the transition it fires. Only one fires in a step; other triggers
    // stay pending and are tried in later steps.
    pending = 0;
    Enter(t.to);
    break;
  }
  // A state just entered gets this step's full time. A negative speed holds the time still, it
  // does not play backwards.
  _stateTime += std::max(dt * speed, 0.f);
  const AnimatorState& s = _controller->states[static_cast<size_t>(_state)];
  int32_t next = _controller->ResolvedNext()[static_cast<size_t>(_state)];
  // Time past the end is not carried over: a state of 0.5 seconds that reaches 0.52 starts its
  // successor at 0. A looping state ignores its successor and leaves only by a trigger.
  if (!s.loop && next >= 0 && _stateTime >= s.lengthSeconds) Enter(next);
}

}  // namespace engine
