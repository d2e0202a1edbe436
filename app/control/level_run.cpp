/*
 * Drives a level from its tap-to-play panel to the next one through a single session, sending
 * script commands of its own and leaving the placing of groceries to LevelBot. The solution is
 * worked out from the level file named in the state, and its list of sections sets how many rounds
 * are played. The first step that fails ends the run with its reason in the error string.
 */
#include "app/control/level_run.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "app/control/control_session.h"
#include "app/control/frame_phases.h"
#include "app/control/level_bot.h"

namespace app::control {

bool PlayLevel(ControlSession& session, const std::string& contentDir, int levelIndex,
               FramePhases* phases, std::string& error) {
  int line = 0;
  auto run = [&](const std::string& command) {
    if (session.RunLine(command, ++line, "level run")) return true;
    error = session.Error();
    return false;
  };
  const nlohmann::json index = {{"cmd", "set"}, {"key", "LevelIndex"}, {"value", levelIndex}};
  if (!run(index.dump()) || !run(R"({"cmd":"step","frames":2})")) return false;
  const nlohmann::json level = session.State()["level"];
  if (!level["file"].is_string()) {
    error = "no level was prepared";
    return false;
  }
  std::vector<SectionPlan> plans;
  // A level file that does not load gives a null solution, which ParseSolution turns down with an
  // error of its own.
  if (!ParseSolution(LevelSolution(contentDir, level["file"].get<std::string>()), plans, error))
    return false;

  LevelBot bot(session);
  if (!run(R"({"cmd":"waitFor","shown":"Play Button"})") ||
      !run(R"({"cmd":"tap","node":"Play Button"})") ||
      !run(R"({"cmd":"waitFor","event":"OnLevelStartedID","maxFrames":1200})"))
    return false;
  for (const SectionPlan& plan : plans) {
    if (!run(R"({"cmd":"waitFor","shown":"Input Panel"})") ||
        !run(R"({"cmd":"wait","seconds":2.5})"))
      return false;
    if (!bot.PlaySection(plan)) {
      error = bot.Error();
      return false;
    }
    if (!run(R"({"cmd":"waitFor","shown":"Next Button","maxFrames":600})") ||
        !run(R"({"cmd":"wait","seconds":2})") || !run(R"({"cmd":"tap","node":"Next Button"})") ||
        !run(R"({"cmd":"waitFor","event":"PassNextSection"})"))
      return false;
  }
  if (!run(R"({"cmd":"waitFor","event":"OnEndingStarted","since":"start"})")) return false;
  if (phases) phases->completing = true;
  const bool completed =
      run(R"({"cmd":"waitFor","event":"OnLevelCompleted","since":"now","maxFrames":6000})") &&
      // The next level is built over the frames after the prepare; the panel shows at once.
      run(R"({"cmd":"waitFor","event":"OnLevelPreparedID","since":"previous"})") &&
      run(R"({"cmd":"waitFor","shown":"Play Button","maxFrames":600})");
  // Reached after a failed wait too, since that only cuts the && chain short; otherwise later
  // frames would still count as COMPLETION.
  if (phases) phases->completing = false;
  return completed;
}

}  // namespace app::control
