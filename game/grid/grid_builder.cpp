/*
 * Turns size descriptions or a JSON section into containers and items with finished grids.
 * MakeContainer and MakeItem share Build, which holds a new owner under an inactive node while its
 * size is set and its cells are made, because the owner's creation step indexes the cells it
 * finds. Only then is the owner placed and moved to its real parent. MakeSection reads containers,
 * basket and items in that order, and activates each container and item. Failures travel back as
 * Expected errors with a text saying what went wrong.
 */
#include "game/grid/grid_builder.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "game/grid/basket.h"
#include "game/grid/cell.h"
#include "game/grid/cellular.h"
#include "game/grid/container.h"
#include "game/grid/item.h"

namespace MonoObjects::Authoring {

// Centres the grid on the owner's origin: 3 columns of size 1 give x = -1, 0, 1, and 2 columns
// give -0.5, 0.5. Row 0 has the lowest z.
glm::vec3 CellOffset(const Cellular& owner, int32_t row, int32_t column) {
  const float x =
      (static_cast<float>(column) - static_cast<float>(owner.columns - 1) * 0.5f) * owner.cellSize;
  const float z =
      (static_cast<float>(row) - static_cast<float>(owner.rows - 1) * 0.5f) * owner.cellSize;
  return {x, 0.f, z};
}

bool BuildCells(Cellular& owner, const CellFactory& make) {
  engine::Scene& scene = owner.GetScene();
  // The cells of an earlier build go first, so building again does not leave two sets on the
  // owner.
  for (const auto& old : owner.cells)
    if (auto* c = old.Get()) scene.Destroy(c->GetNode());
  owner.cells.clear();
  engine::Node& parent = owner.cellParent ? *owner.cellParent : owner.GetNode();
  // This order is a contract: Cellular::IndexCells works out each cell's row and column from its
  // place in the list alone.
  for (int32_t row = 0; row < owner.rows; ++row) {
    for (int32_t column = 0; column < owner.columns; ++column) {
      Cell* cell = make(parent);
      // Cells made so far stay in the list; Build answers the failure by destroying the staging
      // node with the owner under it.
      if (!cell) return false;
      cell->GetNode().SetName(fmt::format("Cell {}x{}", row, column));
      cell->Init({row, column}, CellOffset(owner, row, column), owner.cellSize, owner);
      cell->SetColor(owner.cellColor);
      owner.cells.emplace_back(cell);
    }
  }
  return true;
}

CellFactory TemplateCells(engine::ContentLibrary& library, const engine::Template& tpl) {
  // Holds the library and the template by reference, so both must outlive the returned factory.
  return [&library, &tpl](engine::Node& parent) -> Cell* {
    auto made = library.Instantiate(tpl, parent.GetScene(), &parent);
    if (!made) {
      engine::LogError("cell template: {}", made.Error());
      return nullptr;
    }
    Cell* cell = made->GetComponent<Cell>();
    if (!cell) engine::LogError("cell template {} has no Cell on its root", tpl.File());
    return cell;
  };
}

engine::Expected<void> BuildGrid(Cellular& owner, engine::ContentLibrary& library) {
  if (!owner.cellTemplate)
    return engine::Unexpected{fmt::format("{}: no cell template", owner.GetNode().Name())};
  if (!BuildCells(owner, TemplateCells(library, *owner.cellTemplate)))
    return engine::Unexpected{fmt::format("{}: cells could not be made", owner.GetNode().Name())};
  // Runs last, so an owner's override finds its cells complete.
  owner.CreateGrid();
  return {};
}

namespace {

// Instantiates a template asleep (under an inactive node), so its creation waits for the build.
template <typename T>
engine::Expected<T&> Build(engine::ContentLibrary& library, engine::Node* parent,
                           const std::string& path, const std::function<void(T&)>& configure,
                           const glm::vec3& position) {
  // Without a parent the scene comes from the current engine, so one must be running.
  engine::Scene& scene = parent ? parent->GetScene() : engine::Engine::Current().GetScene();
  auto tpl = library.LoadTemplate(path);
  if (!tpl) return engine::Unexpected{tpl.Error()};
  engine::Node& staging = scene.CreateNode("Staging");
  staging.SetActive(false);
  auto made = library.Instantiate(**tpl, scene, &staging);
  if (!made) {
    scene.DestroyImmediate(staging);
    return engine::Unexpected{made.Error()};
  }
  T* owner = made->GetComponent<T>();
  if (!owner) {
    scene.DestroyImmediate(staging);
    return engine::Unexpected{fmt::format("{} has no {} on its root", path, typeid(T).name())};
  }
  // Must precede BuildGrid, which takes the number and spacing of the cells from these fields.
  configure(*owner);
  if (auto built = BuildGrid(*owner, library); !built) {
    scene.DestroyImmediate(staging);
    return engine::Unexpected{built.Error()};
  }
  // Placed before it wakes: an item's creation step records where it starts.
  made->SetPosition(position);
  // Leaving the inactive node is what lets the owner wake, so its setup has to be complete by now.
  // The staging node may go only afterwards, or the owner would be destroyed with it.
  made->SetParent(parent, true);
  scene.DestroyImmediate(staging);
  return *owner;
}

}  // namespace

engine::Expected<Container&> MakeContainer(engine::ContentLibrary& library, engine::Node* parent,
                                           const ContainerDesc& desc) {
  return Build<Container>(
      library, parent, desc.templatePath,
      [&desc](Container& c) {
        c.rows = desc.rows;
        c.columns = desc.columns;
        c.cellSize = desc.cellSize;
      },
      desc.position);
}

engine::Expected<Item&> MakeItem(engine::ContentLibrary& library, engine::Node* parent,
                                 const ItemDesc& desc) {
  return Build<Item>(
      library, parent, desc.templatePath,
      [&desc](Item& i) {
        i.rows = desc.rows;
        i.columns = desc.columns;
        i.cellSize = desc.cellSize;
        i.id = desc.id;
      },
      desc.position);
}

namespace {

// On failure `out` may be partly written: [1, 2, "x"] sets x and y before it is refused. Callers
// must drop the value then.
bool ReadVec3(const nlohmann::json& j, glm::vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    out[static_cast<glm::length_t>(i)] = j[i].get<float>();
  }
  return true;
}

// A missing key is a success that leaves the default in `out`. A present value must be a JSON
// integer from `min` to 1000, so 2.0 is refused; the range is tested in 64 bits before narrowing.
bool ReadInt(const nlohmann::json& o, const char* key, int32_t& out, int32_t min) {
  if (!o.contains(key)) return true;
  const auto& v = o[key];
  if (!v.is_number_integer() || v.get<int64_t>() < min || v.get<int64_t>() > 1000) return false;
  out = static_cast<int32_t>(v.get<int64_t>());
  return true;
}

}  // namespace

engine::Expected<Section> MakeSection(engine::ContentLibrary& library, engine::Node* parent,
                                      std::string_view json, float itemRowZ) {
  // With exceptions off, malformed text yields a discarded value instead of a throw, hence the
  // test below.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return engine::Unexpected{std::string("section: not a JSON object")};
  Section section;
  // A missing list counts as an empty one, so a section may leave out any of its parts.
  const nlohmann::json& containers =
      doc.contains("containers") ? doc["containers"] : nlohmann::json::array();
  if (!containers.is_array())
    return engine::Unexpected{std::string("section: /containers: expected an array")};
  for (size_t i = 0; i < containers.size(); ++i) {
    const auto& c = containers[i];
    ContainerDesc d;
    if (!c.is_object() || !ReadInt(c, "rows", d.rows, 1) || !ReadInt(c, "columns", d.columns, 1) ||
        (c.contains("position") && !ReadVec3(c["position"], d.position)))
      return engine::Unexpected{
          fmt::format("section: /containers/{}: expected {{rows, columns, position}}", i)};
    auto made = MakeContainer(library, parent, d);
    if (!made) return engine::Unexpected{made.Error()};
    // The creation step switched the cells off; this turns them on for play.
    made->Activate();
    section.containers.push_back(&*made);
  }
  if (doc.contains("basket")) {
    glm::vec3 at{0.f};
    // An empty object is enough to ask for a basket, which then stands at the origin.
    if (!doc["basket"].is_object() ||
        (doc["basket"].contains("position") && !ReadVec3(doc["basket"]["position"], at)))
      return engine::Unexpected{std::string("section: /basket: expected {position}")};
    auto tpl = library.LoadTemplate(BASKET_TEMPLATE);
    if (!tpl) return engine::Unexpected{tpl.Error()};
    engine::Scene& scene = parent ? parent->GetScene() : engine::Engine::Current().GetScene();
    auto made = library.Instantiate(**tpl, scene, parent);
    if (!made) return engine::Unexpected{made.Error()};
    made->SetPosition(at);
    section.basket = made->GetComponent<Basket>();
  }
  const nlohmann::json& items = doc.contains("items") ? doc["items"] : nlohmann::json::array();
  if (!items.is_array())
    return engine::Unexpected{std::string("section: /items: expected an array")};
  // Runs on across the entries, so all items share one row: counts of 2 and 1 give x = 0, 2 and 4.
  // A count of 0 makes nothing and takes no space.
  float x = 0.f;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    ItemDesc d;
    int32_t count = 1;
    if (!it.is_object() || !ReadInt(it, "rows", d.rows, 1) ||
        !ReadInt(it, "columns", d.columns, 1) || !ReadInt(it, "count", count, 0) ||
        (it.contains("id") && !it["id"].is_string()))
      return engine::Unexpected{
          fmt::format("section: /items/{}: expected {{rows, columns, id, count}}", i)};
    if (it.contains("id")) d.id = it["id"].get<std::string>();
    for (int32_t n = 0; n < count; ++n) {
      d.position = {x, 0.f, itemRowZ};
      x += 2.f;
      auto made = MakeItem(library, parent, d);
      if (!made) return engine::Unexpected{made.Error()};
      made->Activate();
      section.items.push_back(&*made);
    }
  }
  return section;
}

}  // namespace MonoObjects::Authoring
