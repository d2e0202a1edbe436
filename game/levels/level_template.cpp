#include "game/levels/level_template.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/json/json.h"
#include "game/core/game_sounds.h"

namespace Levels {

using nlohmann::json;

namespace {

const std::array<const char*, 8> CONTAINER_TINTS = {"tray_blue",   "tray_pink",  "tray_green",
                                                    "tray_yellow", "tray_lilac", "tray_teal",
                                                    "tray_peach",  "tray_grey"};

constexpr int32_t BIG_CONTAINER_TINT = 5;  // teal, apart from the first containers' colours

json Vec3(float x, float y, float z) { return json(json::array_t{json(x), json(y), json(z)}); }

// A JSON object put together with its values moved into place: a brace list copies every value
// and makes a two-element array of each key and value first, which was most of the expansion's
// cost.
class Object {
 public:
  Object& Set(const char* key, json value) {
    _members.insert_or_assign(key, std::move(value));
    return *this;
  }
  json Done() { return json(std::move(_members)); }

 private:
  json::object_t _members;
};

// Centre of a block of cells in its owner's space (columns along x, rows along z, centred).
float Centre(int32_t first, int32_t span, int32_t total) {
  return static_cast<float>(first) + static_cast<float>(span) * 0.5f -
         static_cast<float>(total) * 0.5f;
}

// Cell (row, column) of a rows x columns grid, as the grid builder lays it out.
json CellOffset(int32_t row, int32_t column, int32_t rows, int32_t columns) {
  return Vec3(static_cast<float>(column) - static_cast<float>(columns - 1) * 0.5f, 0.f,
              static_cast<float>(row) - static_cast<float>(rows - 1) * 0.5f);
}

engine::Expected<LevelPiece> ReadPiece(engine::ContentLibrary& library, std::string_view path) {
  auto text = ReadContentFile(library, path);
  if (!text) return engine::Unexpected{text.Error()};
  if (auto deep = engine::CheckJsonDepth(*text))
    return engine::Unexpected{fmt::format("{}: expected valid JSON, found it {}", path, *deep)};
  LevelPiece piece;
  piece.doc = json::parse(*text, nullptr, false);
  const json& doc = piece.doc;
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("nodes") ||
      !doc["nodes"].is_array() || doc["nodes"].size() != 1 || !doc["nodes"][0].is_object())
    return engine::Unexpected{fmt::format("{}: expected a content file with one root node", path)};
  return piece;
}

// A piece read once per library when the levels module is registered in it, else read now.
engine::Expected<std::shared_ptr<const LevelPiece>> SharedPiece(engine::ContentLibrary& library,
                                                                std::string_view path) {
  if (library.Types().FindAssetKind(typeid(LevelPiece))) {
    auto piece = library.LoadAsset<LevelPiece>(path);
    if (!piece) return engine::Unexpected{piece.Error()};
    return std::shared_ptr<const LevelPiece>(piece->Shared());
  }
  auto piece = ReadPiece(library, path);
  if (!piece) return engine::Unexpected{piece.Error()};
  return std::make_shared<const LevelPiece>(std::move(*piece));
}

// The node with `id` anywhere below (and including) `node`.
json* FindNode(json& node, std::string_view id) {
  if (!node.is_object()) return nullptr;
  if (auto it = node.find("id");
      it != node.end() && it->is_string() && it->get_ref<const std::string&>() == id)
    return &node;
  if (auto it = node.find("children"); it != node.end() && it->is_array())
    for (auto& child : *it)
      if (json* found = FindNode(child, id)) return found;
  return nullptr;
}

// The child indices that lead from `node` to the node with `id`, depth first as FindNode searches;
// false when none has it.
bool PathTo(const json& node, std::string_view id, std::vector<size_t>& path) {
  if (!node.is_object()) return false;
  if (auto it = node.find("id");
      it != node.end() && it->is_string() && it->get_ref<const std::string&>() == id)
    return true;
  if (auto it = node.find("children"); it != node.end() && it->is_array())
    for (size_t i = 0; i < it->size(); ++i) {
      path.push_back(i);
      if (PathTo((*it)[i], id, path)) return true;
      path.pop_back();
    }
  return false;
}

// The node a path from PathTo leads to. Children are only ever appended, so a path found before
// the fridge grows still leads to the same node.
json* NodeAt(json& node, const std::vector<size_t>& path) {
  json* at = &node;
  for (size_t i : path) at = &(*at)["children"][i];
  return at;
}

// The string under `key`, or "" when it is absent or not a string: the content loader reports a
// wrong type with its place when the expanded level is parsed.
std::string_view StringOf(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                               : std::string_view();
}

// The blend shapes of the container template's "Mesh" child (null when it has none), checked
// once, as every container writes their weights.
engine::Expected<json> ContainerMeshShapes(const json& doc, std::string_view file) {
  auto fail = [&](const std::string& at, std::string_view expected, const json& found) {
    return engine::Unexpected{fmt::format("{}: {}: expected {}, found {}", file, at, expected,
                                          engine::DescribeJson(found))};
  };
  const json& root = doc["nodes"][0];
  auto children = root.find("children");
  if (children == root.end()) return json(nullptr);
  if (!children->is_array()) return fail("/nodes/0/children", "an array of nodes", *children);
  for (size_t i = 0; i < children->size(); ++i) {
    const json& child = (*children)[i];
    const std::string at = fmt::format("/nodes/0/children/{}", i);
    if (!child.is_object()) return fail(at, "a node object", child);
    if (StringOf(child, "name") != "Mesh") continue;
    auto components = child.find("components");
    if (components == child.end()) continue;
    if (!components->is_array())
      return fail(at + "/components", "an array of components", *components);
    for (size_t k = 0; k < components->size(); ++k) {
      const json& c = (*components)[k];
      const std::string cAt = fmt::format("{}/components/{}", at, k);
      if (!c.is_object()) return fail(cAt, "a component object with a \"type\"", c);
      if (StringOf(c, "type") != "SkinnedMeshRenderer") continue;
      auto shapes = c.find("blendShapes");
      if (shapes == c.end()) continue;
      if (!shapes->is_array())
        return fail(cAt + "/blendShapes", "an array of blend shapes", *shapes);
      for (size_t s = 0; s < std::min<size_t>(shapes->size(), 2); ++s)
        if (!(*shapes)[s].is_object())
          return fail(fmt::format("{}/blendShapes/{}", cAt, s), "a blend shape object",
                      (*shapes)[s]);
      return *shapes;
    }
  }
  return json(nullptr);
}

json* FindComponent(json& node, std::string_view type) {
  if (auto it = node.find("components"); it != node.end() && it->is_array())
    for (auto& c : *it)
      if (c.is_object() && StringOf(c, "type") == type) return &c;
  return nullptr;
}

// "#id" references of an array field, as node ids.
engine::Expected<std::vector<std::string>> RefList(const json& component, const char* field,
                                                   std::string_view file) {
  auto it = component.find(field);
  if (it == component.end() || !it->is_array() || it->size() < static_cast<size_t>(SECTION_COUNT))
    return engine::Unexpected{fmt::format("{}: FridgeData/{}: expected at least {} node references",
                                          file, field, SECTION_COUNT)};
  std::vector<std::string> out;
  for (const auto& r : *it) {
    if (!r.is_string() || r.get<std::string>().size() < 2 || r.get<std::string>()[0] != '#')
      return engine::Unexpected{
          fmt::format("{}: FridgeData/{}: expected \"#id\" references, found {}", file, field,
                      engine::DescribeJson(r))};
    out.push_back(r.get<std::string>().substr(1));
  }
  return out;
}

json& Children(json& node) {
  if (auto it = node.find("children"); it != node.end()) return *it;
  return node["children"] = json::array();
}

class Expander {
 public:
  explicit Expander(json meshShapes) : _meshShapes(std::move(meshShapes)) {}

  json Container(int32_t section, int32_t index, const ContainerSpec& box) {
    return Container(fmt::format("s{}c{}", section, index), index, box);
  }

  json Container(const std::string& id, int32_t index, const ContainerSpec& box) {
    json::array_t cells, children;
    AddCells(id, box.rows, box.columns, "templates/container_cell.json", cells, children);
    // Each container of a section in its own colour; its trim (templates/container.json) takes
    // the walls' colour from it.
    const std::string tint = CONTAINER_TINTS[static_cast<size_t>(index) % CONTAINER_TINTS.size()];
    json::array_t overrides;
    overrides.reserve(2);
    overrides.push_back(Object()
                            .Set("component", "Container")
                            .Set("set", Object()
                                            .Set("rows", box.rows)
                                            .Set("columns", box.columns)
                                            .Set("cells", json(std::move(cells)))
                                            .Done())
                            .Done());
    Object mesh;
    mesh.Set("material", fmt::format("materials/{}.json", tint));
    if (!_meshShapes.is_null()) {
      // The template's blend shapes with width and depth grown to the grid.
      json shapes = _meshShapes;
      if (shapes.size() >= 2) {
        shapes[0]["weight"] = box.columns - 1;
        shapes[1]["weight"] = box.rows - 1;
      }
      mesh.Set("blendShapes", std::move(shapes));
    }
    overrides.push_back(Object()
                            .Set("node", "Mesh")
                            .Set("component", "SkinnedMeshRenderer")
                            .Set("set", mesh.Done())
                            .Done());
    return Object()
        .Set("id", id)
        .Set("template", "templates/container.json")
        .Set("name", fmt::format("Container {}x{}", box.rows, box.columns))
        .Set("position", Vec3(Centre(box.column, box.columns, TRAY_COLUMNS), 0.f,
                              Centre(box.row, box.rows, TRAY_ROWS)))
        .Set("overrides", json(std::move(overrides)))
        .Set("children", json(std::move(children)))
        .Done();
  }

  json Item(int32_t section, const GroceryKind& kind, json position) {
    std::string id = fmt::format("s{}i{}", section, _itemCount++);
    json::array_t cells, children;
    AddCells(id, kind.rows, kind.columns, "templates/item_cell.json", cells, children);
    children.push_back(Object().Set("template", kind.look).Set("name", "Look").Done());
    const float h = kind.height;
    Object item;
    item.Set("rows", kind.rows)
        .Set("columns", kind.columns)
        .Set("itemId", kind.kind)
        .Set("cells", json(std::move(cells)));
    if (!kind.sound.empty()) item.Set("soundEffect", kind.sound);
    json::array_t overrides;
    overrides.reserve(2);
    overrides.push_back(Object().Set("component", "Item").Set("set", item.Done()).Done());
    overrides.push_back(Object()
                            .Set("node", "ModelParent/Model")
                            .Set("component", "BoxCollider")
                            .Set("set", Object()
                                            .Set("size", Vec3(static_cast<float>(kind.columns), h,
                                                              static_cast<float>(kind.rows)))
                                            .Set("center", Vec3(0.f, h * 0.5f, 0.f))
                                            .Done())
                            .Done());
    return Object()
        .Set("id", std::move(id))
        .Set("template", std::string(GROCERY_TEMPLATE))
        .Set("name", kind.kind)
        .Set("position", std::move(position))
        .Set("overrides", json(std::move(overrides)))
        .Set("children", json(std::move(children)))
        .Done();
  }

 private:
  // The grid of owner `id`: rows x columns cell instances, row by row with the column fastest,
  // each with its location, offset and owner set; `cells` lists them for the owner's field.
  static void AddCells(const std::string& id, int32_t rows, int32_t columns,
                       const char* cellTemplate, json::array_t& cells, json::array_t& children) {
    const std::string owner = "#" + id;
    const auto count = static_cast<size_t>(std::max(rows, 0) * std::max(columns, 0));
    cells.reserve(count);
    children.reserve(count + 1);  // and an item's look
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) {
        std::string cellId = fmt::format("{}k{}", id, r * columns + c);
        json offset = CellOffset(r, c, rows, columns);
        cells.emplace_back("#" + cellId);
        json::array_t overrides;
        overrides.push_back(Object()
                                .Set("component", "Cell")
                                .Set("set", Object()
                                                .Set("location", json(json::array_t{r, c}))
                                                .Set("localPosition", offset)
                                                .Set("cellular", owner)
                                                .Done())
                                .Done());
        children.push_back(Object()
                               .Set("id", std::move(cellId))
                               .Set("template", cellTemplate)
                               .Set("name", fmt::format("Cell {},{}", r, c))
                               .Set("position", std::move(offset))
                               .Set("overrides", json(std::move(overrides)))
                               .Done());
      }
  }

  json _meshShapes;  // the container template's, or null
  int32_t _itemCount = 0;
};

// The two bonuses of the level, and the big container they copy into a section (kept inactive;
// its pose is the copy's pose under the section's container parent).
json BonusNodes(Expander& expand) {
  json big = expand.Container("bigContainer", BIG_CONTAINER_TINT, BIG_CONTAINER);
  big["name"] = fmt::format("Big Container {}x{}", BIG_CONTAINER.rows, BIG_CONTAINER.columns);
  big["active"] = false;
  auto oneComponent = [](json component) { return json(json::array_t{std::move(component)}); };
  json::array_t children;
  children.push_back(Object()
                         .Set("name", "Fast Fill Bonus")
                         .Set("components", oneComponent(Object().Set("type", "BonusFast").Done()))
                         .Done());
  children.push_back(Object()
                         .Set("name", "Big Container Bonus")
                         .Set("components", oneComponent(Object()
                                                             .Set("type", "BonusBigContainer")
                                                             .Set("_bigContainer", "#bigContainer")
                                                             .Done()))
                         .Done());
  children.push_back(std::move(big));
  return Object().Set("name", "Bonuses").Set("children", json(std::move(children))).Done();
}

}  // namespace

void EnsureGameSounds() {
  if (!engine::Engine::HasCurrent()) return;
  if (auto* audio = engine::Engine::Current().Get<engine::AudioSystem>())
    Core::MakeGameSounds(audio->Clips(), audio->Backend().Audible());
}

bool IsLevelPath(std::string_view path) {
  const std::string p = engine::ContentLibrary::NormalisePath(path);
  return p.size() > LEVELS_FOLDER.size() + 5 &&
         p.compare(0, LEVELS_FOLDER.size(), LEVELS_FOLDER) == 0 &&
         p.compare(p.size() - 5, 5, ".json") == 0;
}

engine::Expected<std::string> ReadContentFile(engine::ContentLibrary& library,
                                              std::string_view path) {
  auto file = library.ResolvePath(path);
  if (!file) return engine::Unexpected{file.Error()};
  std::ifstream in(*file, std::ios::binary);
  if (!in) return engine::Unexpected{fmt::format("{}: expected a readable file, found none", path)};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

engine::Expected<GroceryCatalogue> LoadCatalogue(engine::ContentLibrary& library) {
  auto text = ReadContentFile(library, CATALOGUE_PATH);
  if (!text) return engine::Unexpected{text.Error()};
  return ParseCatalogue(*text, CATALOGUE_PATH);
}

engine::Expected<std::shared_ptr<const GroceryCatalogue>> SharedCatalogue(
    engine::ContentLibrary& library) {
  if (library.Types().FindAssetKind(typeid(GroceryCatalogue))) {
    auto catalogue = library.LoadAsset<GroceryCatalogue>(CATALOGUE_PATH);
    if (!catalogue) return engine::Unexpected{catalogue.Error()};
    return std::shared_ptr<const GroceryCatalogue>(catalogue->Shared());
  }
  auto catalogue = LoadCatalogue(library);
  if (!catalogue) return engine::Unexpected{catalogue.Error()};
  return std::make_shared<const GroceryCatalogue>(std::move(*catalogue));
}

void RegisterLevelPieces(engine::TypeRegistry& r) {
  r.AddAssetLoader<LevelPiece>(
      "LevelPiece",
      [](const engine::AssetRequest& q) -> engine::Expected<std::shared_ptr<LevelPiece>> {
        auto piece = ReadPiece(q.library, q.path);
        if (!piece) return engine::Unexpected{piece.Error()};
        return std::make_shared<LevelPiece>(std::move(*piece));
      });
  r.AddAssetLoader<GroceryCatalogue>(
      "GroceryCatalogue",
      [](const engine::AssetRequest& q) -> engine::Expected<std::shared_ptr<GroceryCatalogue>> {
        auto catalogue = LoadCatalogue(q.library);
        if (!catalogue) return engine::Unexpected{catalogue.Error()};
        return std::make_shared<GroceryCatalogue>(std::move(*catalogue));
      });
}

// The expansion in parts: the skeleton with the fridge inlined, one section a step, then the
// bonus nodes and the unload part.
class LevelExpansion {
 public:
  LevelExpansion(const LevelFile& level, engine::ContentLibrary& library)
      : _level(level), _library(library) {}

  // True once the document or its error is ready.
  bool Step() {
    if (_result) return true;
    if (!_expand) {
      if (auto begun = Begin(); !begun) _result = engine::Unexpected{begun.Error()};
    } else if (_section < _level.sections.size()) {
      if (auto made = Section(_section++); !made) _result = engine::Unexpected{made.Error()};
    } else {
      auto end = End();
      _result = end ? engine::Expected<json>(std::move(_doc)) : engine::Unexpected{end.Error()};
    }
    return _result.has_value();
  }
  engine::Expected<json> Result() {
    if (!_result) return engine::Unexpected{"the level is not expanded yet"};
    return std::move(*_result);
  }

 private:
  engine::Expected<void> Begin() {
    auto skeleton = SharedPiece(_library, LEVEL_SKELETON);
    if (!skeleton) return engine::Unexpected{skeleton.Error()};
    auto fridgeDoc = SharedPiece(_library, FRIDGE_TEMPLATE);
    if (!fridgeDoc) return engine::Unexpected{fridgeDoc.Error()};
    auto containerDoc = SharedPiece(_library, "templates/container.json");
    if (!containerDoc) return engine::Unexpected{containerDoc.Error()};

    _doc = (*skeleton)->doc;
    json& root = _doc["nodes"][0];
    root["name"] = _level.name.empty() ? _level.file : _level.name;

    // Inline the fridge where the skeleton instances it; keys written beside the instance win.
    json* slot = nullptr;
    std::function<void(json&)> findSlot = [&](json& node) {
      if (slot || !node.is_object()) return;
      if (StringOf(node, "template") == FRIDGE_TEMPLATE) {
        slot = &node;
        return;
      }
      if (node.contains("children") && node["children"].is_array())
        for (auto& child : node["children"]) findSlot(child);
    };
    findSlot(root);
    if (!slot)
      return engine::Unexpected{
          fmt::format("{}: expected a node instancing {}", LEVEL_SKELETON, FRIDGE_TEMPLATE)};
    json fridge = (*fridgeDoc)->doc["nodes"][0];
    for (auto it = slot->begin(); it != slot->end(); ++it)
      if (it.key() != "template" && it.key() != "overrides") fridge[it.key()] = it.value();
    *slot = std::move(fridge);

    json* data = FindComponent(*slot, "FridgeData");
    if (!data)
      return engine::Unexpected{
          fmt::format("{}: expected a FridgeData component on the root", FRIDGE_TEMPLATE)};
    auto containerParents = RefList(*data, "containerParents", FRIDGE_TEMPLATE);
    if (!containerParents) return engine::Unexpected{containerParents.Error()};
    auto itemParents = RefList(*data, "itemParents", FRIDGE_TEMPLATE);
    if (!itemParents) return engine::Unexpected{itemParents.Error()};

    auto meshShapes = ContainerMeshShapes((*containerDoc)->doc, "templates/container.json");
    if (!meshShapes) return engine::Unexpected{meshShapes.Error()};
    _slot = slot;
    // Found once in the fridge as authored: searched again for each section, they were walked
    // past every grocery and cell the earlier sections had added.
    for (size_t i = 0; i < _level.sections.size(); ++i) {
      const auto find =
          [&](const std::vector<std::string>& ids) -> std::optional<std::vector<size_t>> {
        std::vector<size_t> path;
        if (i < ids.size() && PathTo(*slot, ids[i], path)) return path;
        return std::nullopt;
      };
      _containerParents.push_back(find(*containerParents));
      _itemParents.push_back(find(*itemParents));
    }
    _expand.emplace(std::move(*meshShapes));
    return {};
  }

  engine::Expected<void> Section(size_t index) {
    const auto s = static_cast<int32_t>(index);
    const SectionSpec& section = _level.sections[index];
    json* containersNode =
        _containerParents[index] ? NodeAt(*_slot, *_containerParents[index]) : nullptr;
    json* itemsNode = _itemParents[index] ? NodeAt(*_slot, *_itemParents[index]) : nullptr;
    if (!containersNode || !itemsNode)
      return engine::Unexpected{fmt::format(
          "{}: expected the section parents of section {} in the fridge", FRIDGE_TEMPLATE, s)};
    for (const json* parent : {containersNode, itemsNode})
      if (auto it = parent->find("children"); it != parent->end() && !it->is_array())
        return engine::Unexpected{
            fmt::format("{}: node \"#{}\": children: expected an array of nodes, found {}",
                        FRIDGE_TEMPLATE, StringOf(*parent, "id"), engine::DescribeJson(*it))};
    std::vector<json> containers;
    for (int32_t c = 0; c < static_cast<int32_t>(section.containers.size()); ++c)
      containers.push_back(_expand->Container(s, c, section.containers[static_cast<size_t>(c)]));
    int32_t loose = 0;
    for (const auto& line : section.groceries) {
      if (line.inside) {
        for (const auto& start : line.starts) {
          const ContainerSpec& box = section.containers[static_cast<size_t>(start.container)];
          json pos = Vec3(Centre(start.column, line.kind->columns, box.columns), ITEM_LIFT,
                          Centre(start.row, line.kind->rows, box.rows));
          Children(containers[static_cast<size_t>(start.container)])
              .push_back(_expand->Item(s, *line.kind, std::move(pos)));
        }
        continue;
      }
      // Loose groceries wait in a loose heap above the basket's place, so one that is caught
      // falling (and put back where it was created) drops into the basket again.
      for (int32_t i = 0; i < line.count; ++i, ++loose) {
        json pos =
            Vec3(static_cast<float>(loose % 3 - 1) * 1.2f, static_cast<float>(loose / 9) * 1.5f,
                 static_cast<float>((loose / 3) % 3 - 1) * 0.9f);
        Children(*itemsNode).push_back(_expand->Item(s, *line.kind, std::move(pos)));
      }
    }
    for (auto& c : containers) Children(*containersNode).push_back(std::move(c));
    return {};
  }

  engine::Expected<void> End() {
    json& root = _doc["nodes"][0];
    Children(root).push_back(BonusNodes(*_expand));
    if (_level.unload) {
      // The unload part is inlined (its ids join the level's), so its spots node can take the
      // level's spots as children.
      auto unloadDoc = SharedPiece(_library, UNLOAD_TEMPLATE);
      if (!unloadDoc) return engine::Unexpected{unloadDoc.Error()};
      json unload = (*unloadDoc)->doc["nodes"][0];
      json* spots = FindNode(unload, "unloadSpots");
      if (!spots)
        return engine::Unexpected{
            fmt::format("{}: expected a node with the id \"unloadSpots\"", UNLOAD_TEMPLATE)};
      for (size_t i = 0; i < _level.spots.size(); ++i) {
        const SpotSpec& spot = _level.spots[i];
        Children(*spots).push_back(
            {{"template", std::string(SPOT_TEMPLATE)},
             {"name", fmt::format("Spot {}", i)},
             {"position",
              Vec3(Centre(spot.column, 1, TRAY_COLUMNS), 0.f, Centre(spot.row, 1, TRAY_ROWS))},
             {"rotation", Vec3(0.f, static_cast<float>((i * 47) % 360), 0.f)}});
      }
      Children(root).push_back(std::move(unload));
    }
    _doc["// "] = fmt::format("Expanded from {}; do not edit.", _level.file);
    return {};
  }

  const LevelFile& _level;
  engine::ContentLibrary& _library;
  json _doc;
  json* _slot = nullptr;  // the inlined fridge in `_doc`: only nodes below it grow
  // Of each section, from `_slot`; none when the fridge lacks it (reported at the section).
  std::vector<std::optional<std::vector<size_t>>> _containerParents, _itemParents;
  std::optional<Expander> _expand;
  size_t _section = 0;
  std::optional<engine::Expected<json>> _result;
};

engine::Expected<json> ExpandLevel(const LevelFile& level, engine::ContentLibrary& library) {
  LevelExpansion expansion(level, library);
  while (!expansion.Step()) {
  }
  return expansion.Result();
}

engine::Expected<std::shared_ptr<const engine::Template>> LoadLevelTemplate(
    engine::ContentLibrary& library, std::string_view path) {
  LevelMaking making(library, path);
  while (!making.Step()) {
  }
  return making.Result();
}

LevelMaking::LevelMaking(engine::ContentLibrary& library, std::string_view path)
    : _library(library), _name(engine::ContentLibrary::NormalisePath(path)) {}

LevelMaking::~LevelMaking() = default;

bool LevelMaking::Step() {
  switch (_stage) {
    case Stage::Read: {
      EnsureGameSounds();
      auto catalogue = SharedCatalogue(_library);
      if (!catalogue) return Fail(catalogue.Error());
      _catalogue = *catalogue;
      auto text = ReadContentFile(_library, _name);
      if (!text) return Fail(text.Error());
      auto level = ParseLevelFile(*text, _name, *_catalogue);
      if (!level) return Fail(level.Error());
      _level = std::make_unique<LevelFile>(std::move(*level));
      for (const auto& section : _level->sections)
        for (const auto& line : section.groceries)
          if (!line.kind->look.empty() &&
              std::find(_looks.begin(), _looks.end(), line.kind->look) == _looks.end())
            _looks.push_back(line.kind->look);
      std::reverse(_looks.begin(), _looks.end());  // taken from the back, in the level's order
      _stage = Stage::Looks;
      return false;
    }
    case Stage::Looks: {
      // A kind first seen in this level has its look read here rather than all in the parse
      // step; a look that does not load is reported by the parse, at its place.
      const auto start = std::chrono::steady_clock::now();
      while (!_looks.empty() &&
             std::chrono::steady_clock::now() - start < std::chrono::microseconds(1500)) {
        (void)_library.LoadTemplate(_looks.back());
        _looks.pop_back();
      }
      if (_looks.empty()) _stage = Stage::Expand;
      return false;
    }
    case Stage::Expand: {
      if (!_expansion) _expansion = std::make_unique<LevelExpansion>(*_level, _library);
      if (!_expansion->Step()) return false;
      auto doc = _expansion->Result();
      _expansion.reset();
      if (!doc) return Fail(doc.Error());
      _parse = _library.BeginParseTemplateDocument(std::move(*doc), _name);
      _stage = Stage::Parse;
      return false;
    }
    case Stage::Parse: {
      if (!_parse->Step(PARSE_STEP_PARTS)) return false;
      _result = _parse->Result();
      _parse.reset();
      _level.reset();
      _stage = Stage::Done;
      return true;
    }
    case Stage::Done:
      return true;
  }
  return true;
}

bool LevelMaking::Fail(std::string error) {
  _result = engine::Unexpected{std::move(error)};
  _stage = Stage::Done;
  return true;
}

}  // namespace Levels
