#pragma once
// PlayLevel: one whole level played through a control session the way the scenario test plays
// it, for benchmarks and tests that measure its frames: the level at a pool index is prepared,
// tapped to play, every section placed by the level bot on the level tool's three-star solution
// and confirmed, up to the ending, then the level's completion up to the next level's
// tap-to-play panel.
#include <string>

namespace app::control {

class ControlSession;
class FramePhases;

// False with the reason in `error` when a step fails. `phases`, when given, is told when the
// completion begins (its frames count as COMPLETION) and ends.
bool PlayLevel(ControlSession& session, const std::string& contentDir, int levelIndex,
               FramePhases* phases, std::string& error);

}  // namespace app::control
