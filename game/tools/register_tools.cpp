/*
 * Binds type and field names used in content files to the tool components and their members. The
 * strings are the contract with those files: a C++ member can be renamed while its string stays,
 * but a changed string no longer matches existing content.
 */
#include "game/tools/register_tools.h"

#include "engine/content/registry.h"
#include "game/tools/tools.h"

void RegisterToolsTypes(engine::TypeRegistry& r) {
  using Controllers::ScreenShotController;
  r.AddComponent<ScreenShotController>("ScreenShotController")
      .Field("turnSpeed", &ScreenShotController::turnSpeed)
      .Field("panSpeed", &ScreenShotController::panSpeed)
      .Field("zoomSpeed", &ScreenShotController::zoomSpeed)
      .Field("cameraScriptToDisable", &ScreenShotController::cameraScriptToDisable)
      .Field("toggleScreenshotModeKey", &ScreenShotController::toggleScreenshotModeKey)
      .Field("nextFrameKey", &ScreenShotController::nextFrameKey)
      .Field("takeScreenShot", &ScreenShotController::takeScreenShot)
      .Field("toggleSlowMotionModeKey", &ScreenShotController::toggleSlowMotionModeKey);
  // randomTime and timeCounter are starting values only: Update overwrites both as the spawner
  // runs.
  r.AddComponent<SPAWNER>("SPAWNER")
      .Field("characters", &SPAWNER::characters)
      .Field("F_anim", &SPAWNER::F_anim)
      .Field("M_anim", &SPAWNER::M_anim)
      .Field("randomTime", &SPAWNER::randomTime)
      .Field("timeCounter", &SPAWNER::timeCounter)
      .Field("deviation", &SPAWNER::deviation);
  // It has no fields to author; it acts through the trigger on its own node.
  r.AddComponent<DESTROYER>("DESTROYER");
  r.AddComponent<Halvex::PointGizmo>("PointGizmo")
      .Field("_radius", &Halvex::PointGizmo::_radius)
      .Field("_color", &Halvex::PointGizmo::_color);
  r.AddComponent<MonoObjects::CrowdWalker>("CrowdWalker")
      .Field("speed", &MonoObjects::CrowdWalker::speed)
      .Field("walkTrigger", &MonoObjects::CrowdWalker::walkTrigger)
      .Field("bobHeight", &MonoObjects::CrowdWalker::bobHeight);
}
