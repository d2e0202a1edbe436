#pragma once
// The game state as JSON, for scripts, scenario tests and bug reports (docs/control.md), and the
// part of it that a bot decides on as plain records, read without building any JSON.
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace app::control {

class EventRecord;

nlohmann::json DumpState(const engine::Scene& scene, const EventRecord& events);

// The groceries and containers as the dump's "items", "containers" and "level" show them (same
// rules, same order); node ids are instance ids, -1 for none.
struct ItemView {
  int64_t id = -1;
  std::string kind;
  int rows = 0, columns = 0;
  glm::vec3 position{0.f};
  bool active = false;
  bool placed = false;            // resting on a container with every cell
  int64_t container = -1;         // the container it rests on
  std::vector<glm::ivec2> cells;  // the container cells it rests on
  std::vector<glm::vec3> cellPositions;
};

struct CellView {
  glm::ivec2 location{0};
  glm::vec3 position{0.f};
  int64_t occupant = -1;
};

struct ContainerView {
  int64_t id = -1;
  int rows = 0, columns = 0;
  std::vector<CellView> cells;
  const CellView* CellAt(int row, int column) const;
};

struct PlayView {
  bool levelRunning = false;
  std::vector<int64_t> unplacedItems;
  std::vector<int64_t> sectionContainers;  // the current section's, in authored order
  std::vector<ItemView> items;
  std::vector<ContainerView> containers;  // shown ones, with shown cells
  int64_t held = -1;
  const ItemView* Item(int64_t id) const;
  const ContainerView* Container(int64_t id) const;
};

// Refills `out` from the scene, keeping the storage it already has.
void ReadPlayView(const engine::Scene& scene, PlayView& out);
// The dump's "unload" "phase" ("unload", "clean", "load" or "idle"), or null for a fridge level.
const char* UnloadPhase(const engine::Scene& scene);

}  // namespace app::control
