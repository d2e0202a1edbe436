/*
 * Connects a component to its node's scene and to the routine runner. Changes of the enabled flag
 * go to the scene, and routines are registered with the component as their owner, which is how
 * they are stopped together. GetScene, IsActiveAndEnabled and StartRoutine need a component that
 * is already attached to a node.
 */
#include "engine/core/component.h"

#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace engine {

Component::~Component() {
  // Bookkeeping only: callbacks ran in Scene::RunDestroy when it was destroyed in play.
  if (_node) {
    Scene& scene = _node->GetScene();
    if (_counted) scene.RemoveLive(*this);
    if (_inStartQueue)
      for (auto& c : scene._startQueue)
        if (c == this) c = nullptr;
  }
  if (RoutineRunner* runner = RoutineRunner::CurrentOrNull()) runner->StopOwner(this);
}

Scene& Component::GetScene() const { return _node->GetScene(); }

void Component::FixedUpdate() { _node->GetScene().LeavePass(*this, Scene::FIXED_UPDATE_PASS); }
void Component::Update() { _node->GetScene().LeavePass(*this, Scene::UPDATE_PASS); }
void Component::LateUpdate() { _node->GetScene().LeavePass(*this, Scene::LATE_UPDATE_PASS); }

bool Component::IsActiveAndEnabled() const { return _enabled && _node->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  // Under an inactive node only the flag changes, and the scene is not told.
  if (!_node->ActiveInHierarchy()) return;
  if (enabled)
    _node->GetScene().ActivateComponent(*this);
  else
    _node->GetScene().DeactivateComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine, std::string_view name) {
  // A routine started on an inactive component would never be stopped by deactivation.
  if (!_node->ActiveInHierarchy() || _destroyPending) return {};
  return RoutineRunner::Current().Start(this, std::move(routine), name);
}

void Component::StopRoutine(std::string_view name) {
  RoutineRunner::Current().StopNamed(this, name);
}
void Component::StopRoutine(RoutineHandle handle) { RoutineRunner::Current().Stop(handle); }
void Component::StopAllRoutines() { RoutineRunner::Current().StopOwner(this); }

}  // namespace engine
