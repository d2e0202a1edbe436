#pragma once
// The game state as JSON, for scripts, scenario tests and bug reports (docs/control.md).
#include <nlohmann/json.hpp>

namespace engine {
class Scene;
}

namespace app::control {

class EventRecord;

nlohmann::json DumpState(const engine::Scene& scene, const EventRecord& events);

}  // namespace app::control
