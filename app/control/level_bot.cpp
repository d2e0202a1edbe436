#include "app/control/level_bot.h"

#include <fmt/format.h>

#include <cmath>
#include <set>

#include "app/control/control_session.h"

namespace app::control {

namespace {
using nlohmann::json;

bool Contains(const json& list, int64_t id) {
  for (const auto& e : list)
    if (e["id"] == id) return true;
  return false;
}

const json* ById(const json& list, int64_t id) {
  for (const auto& e : list)
    if (e["id"] == id) return &e;
  return nullptr;
}

const json* CellAt(const json& container, int row, int column) {
  for (const auto& c : container["cells"])
    if (c["location"][0] == row && c["location"][1] == column) return &c;
  return nullptr;
}

float Get(const json& v, int i) { return v[static_cast<size_t>(i)].get<float>(); }
}  // namespace

bool ParseSolution(const json& level, std::vector<SectionPlan>& out, std::string& error) {
  out.clear();
  if (!level.is_object() || !level.contains("sections") || !level["sections"].is_array()) {
    error = "a solution has \"sections\"";
    return false;
  }
  for (const auto& s : level["sections"]) {
    SectionPlan plan;
    for (const auto& p : s.value("placements", json::array())) {
      if (!p.contains("kind") || !p.contains("container") || !p.contains("cell") || p["cell"].size() != 2) {
        error = "a placement has \"kind\", \"container\" and \"cell\": " + p.dump();
        return false;
      }
      plan.push_back({p["kind"].get<std::string>(), p["container"].get<int>(), p["cell"][0].get<int>(),
                      p["cell"][1].get<int>()});
    }
    out.push_back(std::move(plan));
  }
  return true;
}

bool LevelBot::Fail(std::string message) {
  _error = std::move(message);
  return false;
}

bool LevelBot::Command(const json& command) {
  if (_session.RunLine(command.dump(), ++_line, "bot")) return true;
  return Fail(_session.Error());
}

bool LevelBot::PlaySection(const SectionPlan& plan) {
  std::set<int64_t> refused;  // items a press did not pick up, until the next success
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    json s = _session.State();
    const json& level = s["level"];
    if (level.is_null() || level["level"].is_null()) return Fail("no level is running");
    const json& unplaced = level["unplacedItems"];
    if (unplaced.empty()) return true;

    // A loose item of the section, active, not resting on a container.
    int64_t pick = -1;
    for (const auto& item : s["items"]) {
      int64_t id = item["id"].get<int64_t>();
      if (item["active"] && !item["placed"] && Contains(unplaced, id) && !refused.count(id)) {
        pick = id;
        break;
      }
    }
    if (pick < 0) {
      // Everything left is still arriving or was refused: let the basket settle and retry.
      refused.clear();
      if (!Command({{"cmd", "step"}, {"frames", 10}})) return false;
      continue;
    }
    ++_presses;
    if (!Command({{"cmd", "down"}, {"nodeId", pick}})) return false;
    s = _session.State();
    if (s["held"].is_null()) {  // another body was in front, or input is still locked
      refused.insert(pick);
      if (!Command({{"cmd", "up"}})) return false;
      continue;
    }
    refused.clear();
    const int64_t heldId = s["held"]["id"].get<int64_t>();
    const json* held = ById(s["items"], heldId);
    if (!held) return Fail("the held item is not in the state");
    const std::string kind = (*held)["kind"].get<std::string>();
    const int rows = (*held)["size"][0].get<int>(), columns = (*held)["size"][1].get<int>();
    const json& containerIds = s["level"]["containers"];

    // The first placement of this kind whose cells are all free now.
    const json* targetCell = nullptr;
    for (size_t i = 0; i < plan.size() && !targetCell; ++i) {
      const BotPlacement& p = plan[i];
      if (p.kind != kind || p.container < 0 ||
          static_cast<size_t>(p.container) >= containerIds.size())
        continue;
      const json* container = ById(s["containers"], containerIds[static_cast<size_t>(p.container)]["id"].get<int64_t>());
      if (!container) continue;
      bool free = true;
      for (int r = 0; r < rows && free; ++r)
        for (int c = 0; c < columns && free; ++c) {
          const json* cell = CellAt(*container, p.row + r, p.column + c);
          free = cell && (*cell)["occupant"].is_null();
        }
      if (free) targetCell = CellAt(*container, p.row, p.column);
    }
    if (!targetCell) {
      Command({{"cmd", "up"}});
      return Fail(fmt::format("no free place of the solution for a \"{}\" ({} x {})", kind, rows, columns));
    }

    // Where the origin goes so that the first cell sits over the target cell; carried at the
    // height of the surface under the cursor, corrected until it is there.
    const json& origin = (*held)["position"];
    const json& firstCell = (*held)["cellPositions"][0];
    const json& cellPos = (*targetCell)["position"];
    float gx = Get(cellPos, 0) + Get(origin, 0) - Get(firstCell, 0);
    float gz = Get(cellPos, 2) + Get(origin, 2) - Get(firstCell, 2);
    float ax = gx, az = gz, ay = Get(origin, 1);
    for (int pass = 0; pass < 4; ++pass) {
      if (!Command({{"cmd", "drag"}, {"world", {ax, ay, az}}, {"frames", pass == 0 ? dragFrames : 2}})) return false;
      json now = _session.State();
      const json* h = ById(now["items"], heldId);
      if (!h) break;
      float ex = gx - Get((*h)["position"], 0), ez = gz - Get((*h)["position"], 2);
      if (std::abs(ex) < 0.02f && std::abs(ez) < 0.02f) break;
      ax += ex;
      az += ez;
      ay = Get((*h)["position"], 1);
    }
    if (!Command({{"cmd", "up"}})) return false;
    if (!Command({{"cmd", "step"}, {"frames", settleFrames}})) return false;
  }
  return Fail(fmt::format("the section was not finished after {} presses", maxAttempts));
}

}  // namespace app::control
