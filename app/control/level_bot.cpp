#include "app/control/level_bot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>

#include "app/control/control_session.h"
#include "engine/content/content.h"
#include "game/levels/level_check.h"

namespace app::control {

nlohmann::json LevelSolution(const std::string& contentDir, const std::string& levelFile) {
  engine::ContentLibrary library(contentDir);
  Levels::RegisterLevelContentTypes(library.Types());
  Levels::LevelReport report = Levels::CheckLevel(library, levelFile, false);
  if (!report.Ok()) return nullptr;
  return Levels::SolutionJson(report);
}

namespace {
using nlohmann::json;

float Get(const json& v, int i) { return v[static_cast<size_t>(i)].get<float>(); }

bool Contains(const json& list, int64_t id) {
  for (const auto& e : list)
    if (e["id"] == id) return true;
  return false;
}

bool Contains(const std::vector<int64_t>& list, int64_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

int IndexOf(const std::vector<int64_t>& list, int64_t id) {
  auto it = std::find(list.begin(), list.end(), id);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The item rests on one of the section's containers at a place the solution gives its kind.
bool AtPlanPlace(const ItemView& item, const PlayView& view, const SectionPlan& plan) {
  if (item.container < 0 || item.cells.empty()) return true;  // not on a container
  const int index = IndexOf(view.sectionContainers, item.container);
  if (index < 0) return true;  // a container of an earlier section: not this section's business
  const int row = item.cells[0].x, column = item.cells[0].y;
  for (const BotPlacement& p : plan)
    if (p.kind == item.kind && p.container == index && p.row == row && p.column == column)
      return true;
  return false;
}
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
      if (!p.contains("kind") || !p.contains("container") || !p.contains("cell") ||
          p["cell"].size() != 2) {
        error = "a placement has \"kind\", \"container\" and \"cell\": " + p.dump();
        return false;
      }
      plan.push_back({p["kind"].get<std::string>(), p["container"].get<int>(),
                      p["cell"][0].get<int>(), p["cell"][1].get<int>()});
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

namespace {
struct Place {
  const ContainerView* container = nullptr;
  int row = 0, column = 0;
};

// Cells row..row+rows-1 x column..column+columns-1 of the container exist and are free (or
// held by `self`, whose cells come free when it is picked up).
bool Fits(const ContainerView& container, int row, int column, int rows, int columns,
          int64_t self) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const CellView* cell = container.CellAt(row + r, column + c);
      if (!cell) return false;
      if (cell->occupant >= 0 && cell->occupant != self) return false;
    }
  return true;
}

// The first place of the solution for `kind` that is free now.
bool FreePlanPlace(const PlayView& view, const SectionPlan& plan, const std::string& kind, int rows,
                   int columns, int64_t self, Place& out) {
  const std::vector<int64_t>& ids = view.sectionContainers;
  for (const BotPlacement& p : plan) {
    if (p.kind != kind || p.container < 0 || static_cast<size_t>(p.container) >= ids.size())
      continue;
    const ContainerView* c = view.Container(ids[static_cast<size_t>(p.container)]);
    if (c && Fits(*c, p.row, p.column, rows, columns, self)) {
      out = {c, p.row, p.column};
      return true;
    }
  }
  return false;
}

// Where an item rested before it was picked up (its cells read free now).
struct Before {
  int64_t container = -1;
  std::vector<glm::ivec2> cells;
};

// Any free place of the section's containers, to park an item that blocks another's place, away
// from `before`.
bool FreeAnyPlace(const PlayView& view, int rows, int columns, const Before& before, Place& out) {
  auto overlapsBefore = [&](const ContainerView& c, int row, int column) {
    if (before.container < 0 || before.container != c.id) return false;
    for (const glm::ivec2& cell : before.cells)
      if (cell.x >= row && cell.x < row + rows && cell.y >= column && cell.y < column + columns)
        return true;
    return false;
  };
  // Another container than the one it leaves, if any has room: parking beside its old place
  // would keep blocking the items that need that container.
  for (int pass = 0; pass < 2; ++pass)
    for (int64_t id : view.sectionContainers) {
      const ContainerView* c = view.Container(id);
      if (!c) continue;
      const bool same = before.container >= 0 && before.container == c->id;
      if (pass == 0 && same) continue;
      for (int r = 0; r < c->rows; ++r)
        for (int col = 0; col < c->columns; ++col)
          if (!overlapsBefore(*c, r, col) && Fits(*c, r, col, rows, columns, -1)) {
            out = {c, r, col};
            return true;
          }
    }
  return false;
}
}  // namespace

bool LevelBot::PlaySection(const SectionPlan& plan) {
  // An unload level's section starts with its groceries in the box and the spots to scrub.
  const char* unloadPhase = _session.UnloadPhase();
  if (unloadPhase && std::string_view(unloadPhase) != "load" && (!UnloadSection() || !ScrubSpots()))
    return false;
  std::set<int64_t> refused;  // items a press did not pick up, until the next success
  PlayView& view = _view;
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    _session.ReadPlayView(view);
    if (!view.levelRunning) return Fail("no level is running");
    if (view.unplacedItems.empty()) return true;

    // First the items resting where the solution has no place of their kind (items that start
    // inside a container may belong elsewhere), while loose ones still keep the section open:
    // one whose place is free, else one to park anywhere free. Then the loose items.
    int64_t pick = -1;
    bool park = false;
    for (int pass = 0; pass < 2 && pick < 0; ++pass)
      for (const ItemView& item : view.items) {
        if (!item.active || !item.placed || refused.count(item.id) || AtPlanPlace(item, view, plan))
          continue;
        Place place;
        if (pass == 1 ||
            FreePlanPlace(view, plan, item.kind, item.rows, item.columns, item.id, place)) {
          pick = item.id;
          park = pass == 1;
          break;
        }
      }
    for (const ItemView& item : view.items) {
      if (pick >= 0) break;
      if (item.active && !item.placed && Contains(view.unplacedItems, item.id) &&
          !refused.count(item.id))
        pick = item.id;
    }
    if (pick < 0) {
      // Everything left is still arriving or was refused: let the basket settle and retry.
      refused.clear();
      if (!Command({{"cmd", "step"}, {"frames", 10}})) return false;
      continue;
    }
    ++_presses;
    Before before;  // where the picked item rested
    if (const ItemView* b = view.Item(pick); b && b->placed) before = {b->container, b->cells};
    if (!Command({{"cmd", "down"}, {"nodeId", pick}})) return false;
    _session.ReadPlayView(view);
    if (view.held < 0) {  // another body was in front, or input is still locked
      refused.insert(pick);
      if (!Command({{"cmd", "up"}})) return false;
      continue;
    }
    refused.clear();
    const int64_t heldId = view.held;
    const ItemView* held = view.Item(heldId);
    if (!held) return Fail("the held item is not in the state");
    const std::string kind = held->kind;
    const int rows = held->rows, columns = held->columns;
    if (held->cellPositions.empty()) return Fail("the held item has no cells");
    Place place;
    bool found =
        (!park || heldId != pick) && FreePlanPlace(view, plan, kind, rows, columns, heldId, place);
    if (!found)
      found = FreeAnyPlace(view, rows, columns, heldId == pick ? before : Before{}, place);
    if (!found) {
      Command({{"cmd", "up"}});
      return Fail(fmt::format("no free place for a \"{}\" ({} x {})", kind, rows, columns));
    }
    const CellView* targetCell = place.container->CellAt(place.row, place.column);

    // Where the origin goes so that the first cell sits over the target cell; carried at the
    // height of the surface under the cursor, corrected until it is there.
    const glm::vec3 origin = held->position;
    const glm::vec3 firstCell = held->cellPositions[0];
    const glm::vec3 cellPos = targetCell->position;
    float gx = cellPos.x + origin.x - firstCell.x;
    float gz = cellPos.z + origin.z - firstCell.z;
    float ax = gx, az = gz, ay = origin.y;
    for (int pass = 0; pass < 4; ++pass) {
      if (!Command(
              {{"cmd", "drag"}, {"world", {ax, ay, az}}, {"frames", pass == 0 ? dragFrames : 2}}))
        return false;
      _session.ReadPlayView(view);
      const ItemView* h = view.Item(heldId);
      if (!h) break;
      float ex = gx - h->position.x, ez = gz - h->position.z;
      if (std::abs(ex) < 0.02f && std::abs(ez) < 0.02f) break;
      ax += ex;
      az += ez;
      ay = h->position.y;
    }
    if (!Command({{"cmd", "up"}})) return false;
    if (!Command({{"cmd", "step"}, {"frames", settleFrames}})) return false;
  }
  return Fail(fmt::format("the section was not finished after {} presses", maxAttempts));
}

bool LevelBot::UnloadSection() {
  std::set<int64_t> refused;
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    json s = _session.State();
    const json& unload = s["unload"];
    if (unload.is_null()) return Fail("not an unload level");
    if (unload["phase"] != "unload") return true;
    if (unload["basket"].is_null()) return Fail("the unload level has no basket");
    const json& unplaced = s["level"]["unplacedItems"];
    // A grocery of the box: shown, on no container and not yet among the unplaced.
    int64_t pick = -1;
    for (const auto& item : s["items"]) {
      const int64_t id = item["id"].get<int64_t>();
      if (item["active"] && item["container"].is_null() && !Contains(unplaced, id) &&
          !refused.count(id)) {
        pick = id;
        break;
      }
    }
    if (pick < 0) {  // still dropping, or the ones left were hidden behind others
      refused.clear();
      if (!Command({{"cmd", "step"}, {"frames", 10}})) return false;
      continue;
    }
    ++_presses;
    if (!Command({{"cmd", "down"}, {"nodeId", pick}})) return false;
    if (_session.State()["held"].is_null()) {
      refused.insert(pick);
      if (!Command({{"cmd", "up"}})) return false;
      continue;
    }
    refused.clear();
    const json& basket = unload["basket"];
    if (!Command({{"cmd", "drag"}, {"world", basket}, {"frames", dragFrames}})) return false;
    if (!Command({{"cmd", "up"}})) return false;
    if (!Command({{"cmd", "step"}, {"frames", settleFrames}})) return false;
  }
  return Fail(fmt::format("the box was not empty after {} presses", maxAttempts));
}

bool LevelBot::ScrubSpots() {
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    json s = _session.State();
    const json& unload = s["unload"];
    if (unload.is_null()) return Fail("not an unload level");
    if (unload["phase"] == "load") return true;
    // The sponge works a little above the finger: the finger goes that far below each spot.
    const float lift = unload["fingerLift"].get<float>();
    json stroke = json::array();
    for (const auto& spot : unload["spots"])
      if (spot["shown"] && spot["wipeable"] && !spot["screen"].is_null())
        stroke.push_back(json::array({Get(spot["screen"], 0), Get(spot["screen"], 1) - lift}));
    if (stroke.empty() || unload["phase"] != "clean") {  // the last ones are shrinking away
      if (!Command({{"cmd", "step"}, {"frames", 10}})) return false;
      continue;
    }
    ++_presses;
    if (!Command({{"cmd", "down"}, {"screen", stroke[0]}})) return false;
    for (size_t i = 1; i < stroke.size(); ++i)
      if (!Command({{"cmd", "drag"}, {"screen", stroke[i]}, {"frames", 6}})) return false;
    if (!Command({{"cmd", "step"}, {"frames", 2}})) return false;
    if (!Command({{"cmd", "up"}})) return false;
    if (!Command({{"cmd", "step"}, {"frames", 40}})) return false;
  }
  return Fail(fmt::format("spots were left after {} strokes", maxAttempts));
}

bool LevelBot::PlayGarage() {
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    json s = _session.State();
    const json& garage = s["garage"];
    if (garage.is_null()) return Fail("the scene has no garage");
    if (garage["won"]) return true;
    if (!garage["playing"] || garage["shelf"].is_null()) {
      if (!Command({{"cmd", "step"}, {"frames", 10}})) return false;
      continue;
    }
    // Every object has a slot of its own along the storage surface, in list order.
    const json& items = garage["items"];
    const json& shelf = garage["shelf"];
    const float width = Get(shelf["size"], 0);
    const float slot = width / static_cast<float>(items.size());
    size_t index = 0;
    for (; index < items.size(); ++index)
      if (!items[index]["stored"]) break;
    if (index == items.size()) {
      if (!Command({{"cmd", "step"}, {"frames", 10}})) return false;
      continue;
    }
    const json target = json::array(
        {Get(shelf["position"], 0) - width * 0.5f + slot * (static_cast<float>(index) + 0.5f),
         Get(shelf["position"], 1) + Get(shelf["size"], 1) * 0.5f, Get(shelf["position"], 2)});
    ++_presses;
    if (!Command({{"cmd", "down"}, {"nodeId", items[index]["id"]}})) return false;
    if (_session.State()["garage"]["held"].is_null()) {  // still tumbling: try again shortly
      if (!Command({{"cmd", "up"}})) return false;
      if (!Command({{"cmd", "step"}, {"frames", 20}})) return false;
      continue;
    }
    if (!Command({{"cmd", "drag"}, {"world", target}, {"frames", dragFrames}})) return false;
    // The ghost's overlaps are told by the next physics step: rest a moment before letting go.
    if (!Command({{"cmd", "step"}, {"frames", 4}})) return false;
    if (!Command({{"cmd", "up"}})) return false;
    if (!Command({{"cmd", "step"}, {"frames", 10}})) return false;
  }
  return Fail(fmt::format("the garage was not won after {} presses", maxAttempts));
}

}  // namespace app::control
