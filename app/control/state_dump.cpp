/*
 * Turns the running scene into two readings: a JSON dump of the whole state, and a play view of
 * plain structs with the few things the bot decides on. Both first finish a level still being
 * built, then walk the node tree, sharing one rule for when an item is placed and one for which
 * containers are listed. The rest comes from the level manager, the player controller and other
 * single instances, with null or -1 where something is absent. The play view is refilled in place,
 * so pointers into it must not be kept past the next read.
 */
#include "app/control/state_dump.h"

#include <functional>

#include "app/control/event_record.h"
#include "engine/core/core.h"
#include "engine/core/screen.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"
#include "game/chores/chores.h"
#include "game/core/player_prefs.h"
#include "game/grid/grid.h"
#include "game/input/player_controller.h"
#include "game/level/level.h"
#include "game/level/level_manager.h"
#include "game/presentation/ui_manager.h"

namespace app::control {

namespace {
using nlohmann::json;

json Vec(const glm::vec3& v) { return json::array({v.x, v.y, v.z}); }

json Matrix(const glm::mat4& m) {
  json out = json::array();
  // GLM indexes by column first, so the translation of an affine matrix, m[3][0] to m[3][2], comes
  // out as elements 12 to 14.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) out.push_back(m[column][row]);
  return out;  // column-major, as GL takes it
}

// The highlight a cell shows, read from the colour last written into its renderer.
const char* HighlightOf(const MonoObjects::Cell& cell) {
  // The fit colour is tested first, so a cell whose two highlight colours are equal reports "fit";
  // any colour other than these two gives "none".
  const engine::Color& shown = cell.ShownColor();
  if (shown == cell.highlightPlaceColor) return "fit";
  if (shown == cell.highlightCantPlaceColor) return "noFit";
  return "none";
}

// Every node, inactive ones included, depth first in scene order.
void ForEachNode(const engine::Scene& scene, const std::function<void(const engine::Node&)>& fn) {
  // A lambda cannot name itself, so the walk is held in a std::function that it captures by
  // reference. The recursion goes as deep as the tree.
  std::function<void(const engine::Node&)> walk = [&](const engine::Node& n) {
    fn(n);
    for (const auto& c : n.Children()) walk(*c);
  };
  for (const auto& r : scene.Roots()) walk(*r);
}

// "Root/Child/Node": names are not unique, paths mostly are.
std::string PathOf(const engine::Node& node) {
  // Climbs from the node to its root, putting each ancestor's name in front. Two siblings with one
  // name get the same path, and then only the id tells them apart.
  std::string path = node.Name();
  for (const engine::Node* p = node.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
  return path;
}

// A null node gives JSON null. Callers that start from a component have to test it themselves,
// because GetNode() on a null component would run before this check.
json NodeRef(const engine::Node* node) {
  if (!node) return nullptr;
  return {{"name", node->Name()}, {"id", node->GetInstanceID()}};
}

// Judges all the cells by the first live one, which takes them to be shown and hidden together. An
// owner without a live cell is judged by its own node.
bool CellsActive(const MonoObjects::Cellular& owner) {
  for (const auto& c : owner.cells)
    if (const MonoObjects::Cell* cell = c.Get()) return cell->GetNode().ActiveInHierarchy();
  return owner.GetNode().ActiveInHierarchy();
}

// The cells an item rests on and where its own cells are: what the bot and the dump both read.
void FillItemView(const MonoObjects::Item& item, ItemView& out) {
  const engine::Node& node = item.GetNode();
  out.id = node.GetInstanceID();
  out.kind = item.id;
  out.rows = item.Rows();
  out.columns = item.Columns();
  out.position = node.Position();
  out.active = node.ActiveInHierarchy();
  // The same view is refilled for one item after another, so the lists are emptied before anything
  // is added to them.
  out.cells.clear();
  out.cellPositions.clear();
  // Positions are taken for every live cell, placed or not, while out.cells below gets only
  // container cells with a current link, so the two lists can differ in length.
  for (const auto& c : item.cells)
    if (const MonoObjects::Cell* cell = c.Get()) out.cellPositions.push_back(cell->WorldPosition());
  const MonoObjects::Container* on = item.container.Get();
  size_t linked = 0;
  for (const auto& c : item.cells) {
    const MonoObjects::Cell* cell = c.Get();
    // The link has to hold both ways: the item's cell points at a container cell, and that cell
    // names this item as the one it holds.
    const MonoObjects::Cell* under = cell ? cell->containerCell.Get() : nullptr;
    // Only links of its current placement count: a held or loose item keeps stale links.
    if (under && item.IsPlaced() && under->holdingItem.Get() == &item) {
      out.cells.push_back(under->location);
      ++linked;
    }
  }
  // Placed needs a container and a good link for each cell. An item of two cells with one link has
  // linked 1 against a size of 2 and reads as not placed, though out.cells still lists that one
  // cell. The test for linked > 0 rules out an item without cells.
  out.placed = on && linked == item.cells.size() && linked > 0;
  out.container = out.placed ? on->GetNode().GetInstanceID() : -1;
}

// Fills the caller's scratch view and writes the JSON from it, so the dump and the bot share one
// meaning of placed. The everPlaced key is the item's own flag, which can stay true while placed
// is false, as when its cells' links no longer lead back to it.
json ItemJson(const MonoObjects::Item& item, ItemView& view) {
  FillItemView(item, view);
  const engine::Node& node = item.GetNode();
  json cells = json::array();
  for (const glm::ivec2& c : view.cells) cells.push_back(json::array({c.x, c.y}));
  json cellPositions = json::array();
  for (const glm::vec3& p : view.cellPositions) cellPositions.push_back(Vec(p));
  // A view is placed only when the item has a live container, so the container is dereferenced
  // below without another test.
  return {{"name", node.Name()},
          {"id", view.id},
          {"path", PathOf(node)},
          {"kind", view.kind},
          {"size", json::array({view.rows, view.columns})},
          {"position", Vec(view.position)},
          {"active", view.active},
          {"placed", view.placed},
          {"everPlaced", item.IsPlaced()},
          {"container", view.placed ? NodeRef(&item.container.Get()->GetNode()) : json(nullptr)},
          {"cells", cells},
          {"cellPositions", cellPositions}};
}

// Containers the dump and the bot list: shown, with shown cells.
bool Listed(const engine::Node& n, const MonoObjects::Container& c) {
  // Both the node and its cells must be active; a container that is shown while its cells are
  // hidden is left out.
  return n.ActiveInHierarchy() && CellsActive(c);
}

// Gives the bot the geometry and occupants of a container. Dead cell references are skipped, so
// there may be fewer than rows x columns entries, and a cell must be found by its location through
// CellAt, not by computing an index.
void FillContainerView(const MonoObjects::Container& c, ContainerView& out) {
  out.id = c.GetNode().GetInstanceID();
  out.rows = c.Rows();
  out.columns = c.Columns();
  out.cells.clear();
  for (const auto& ref : c.cells)
    if (const MonoObjects::Cell* cell = ref.Get()) {
      // A free cell gets occupant -1. Fits takes an occupant of 0 or more as taken, unless it is
      // the item being moved.
      const MonoObjects::Item* occupant = cell->holdingItem.Get();
      out.cells.push_back({cell->location, cell->WorldPosition(),
                           occupant ? occupant->GetNode().GetInstanceID() : -1});
    }
}

// Writes the container for the dump, adding to each cell what it shows: its highlight and whether
// its renderer draws. The items list is the container's own, while each occupant is read from its
// cell, so the two are separate sources and a reader can compare them.
json ContainerJson(const MonoObjects::Container& c) {
  json cells = json::array();
  for (const auto& ref : c.cells) {
    const MonoObjects::Cell* cell = ref.Get();
    if (!cell) continue;
    const MonoObjects::Item* occupant = cell->holdingItem.Get();
    const auto* renderer = cell->meshRenderer.Get();
    cells.push_back({{"location", json::array({cell->location.x, cell->location.y})},
                     {"position", Vec(cell->WorldPosition())},
                     {"highlight", HighlightOf(*cell)},
                     {"visible", renderer && renderer->IsDrawn()},
                     {"occupant", occupant ? NodeRef(&occupant->GetNode()) : json(nullptr)}});
  }
  json items = json::array();
  for (const auto& ref : c.items)
    if (const MonoObjects::Item* i = ref.Get()) items.push_back(NodeRef(&i->GetNode()));
  return {{"name", c.GetNode().Name()},
          {"id", c.GetNode().GetInstanceID()},
          {"path", PathOf(c.GetNode())},
          {"size", json::array({c.Rows(), c.Columns()})},
          {"cellSize", c.cellSize},
          {"position", Vec(c.GetNode().Position())},
          {"cells", cells},
          {"items", items}};
}

// The level flow as the level manager sees it; stored values only when there is no manager.
json LevelJson() {
  auto* manager = Managers::LevelManager::Instance();
  // Without a manager the index and number fall back to the stored values, or to 0 and 1 when
  // nothing is stored, and the keys written further down are absent.
  if (!manager)
    return {{"index", Core::PlayerPrefs::GetInt("LevelIndex", 0)},
            {"number", Core::PlayerPrefs::GetInt("LevelNumber", 1)},
            {"level", nullptr},
            {"section", nullptr}};
  const int32_t index = manager->CurrentLevelIndex();
  json out = {{"index", index}, {"number", manager->CurrentLevelNumber()}};
  const auto& pool = manager->levelPool.levels;
  // An index outside the pool, such as 12 in a pool of 12 levels, gives a null file, which
  // PlayLevel reports as no level prepared.
  out["file"] = index >= 0 && static_cast<size_t>(index) < pool.size()
                    ? json(pool[static_cast<size_t>(index)].Path())
                    : json(nullptr);  // the next level's file
  const MonoObjects::Level* level = manager->CurrentLevel();
  // With no current level, level and section are null and the keys below are left out; index,
  // number and file are still given.
  if (!level) {
    out["level"] = nullptr;
    out["section"] = nullptr;
    return out;
  }
  out["level"] = NodeRef(&level->GetNode());
  const auto* fridge = level->_fridgeController.Get();
  out["section"] = fridge ? json(fridge->SectionIndex()) : json(nullptr);  // sections opened so far
  out["hasNextSection"] = level->HasNextSection();
  out["atEnd"] = level->isAtEnd;
  out["containersSetUp"] = level->IsContainersSetup();
  // Where held groceries are carried: the surface the cursor's rays hit.
  const engine::Node* moveArea = level->moveArea.Get();
  out["moveArea"] = moveArea ? Vec(moveArea->Position()) : json(nullptr);
  // An unset list and an empty one both come out as [], and dead references are dropped, so the
  // array can be shorter than the level's own list.
  auto names = [](const std::optional<MonoObjects::Level::ItemList>& list) {
    json a = json::array();
    if (list)
      for (const auto& ref : *list)
        if (const MonoObjects::Item* i = ref.Get()) a.push_back(NodeRef(&i->GetNode()));
    return a;
  };
  out["unplacedItems"] = names(level->unPlacedItems);
  out["placedItems"] = names(level->PlacedItems);
  // Counts the references as they stand, dead ones included, unlike the two lists above.
  out["allItemCount"] = level->allItems.size();
  json containers = json::array();
  for (const auto& ref : level->Containers())
    if (const MonoObjects::Container* c = ref.Get()) containers.push_back(NodeRef(&c->GetNode()));
  out["containers"] = containers;  // the current section's, in authored order
  return out;
}

// Copies what the store's integer table holds. A default that GetInt supplies for a missing key,
// such as 1 for LevelNumber, need not appear here.
json Settings() {
  json out = json::object();
  for (const auto& [key, value] : Core::PlayerPrefs::Store().Ints()) out[key] = value;
  return out;
}

// A UI element's screen rectangle at its last layout, [x, y, width, height] in pixels from the
// lower-left corner: where a screenshot shows it.
// Elements of a world-space canvas (emote bubbles, pop-ups) are projected through the main
// camera, so every rect is in screen pixels.
json WithRect(const engine::Node& n, json j) {
  // A node without a UIRect comes back unchanged, so a missing rect key means no rectangle is
  // known. The same happens to a world-space element while there is no main camera.
  const auto* rect = n.GetComponent<engine::UIRect>();
  if (!rect) return j;
  engine::Rect r = rect->ScreenRect();
  const engine::Canvas* canvas = n.GetComponentInParent<engine::Canvas>(true);
  // Climbs from nested canvases to the root one, whose render mode decides below. Each search
  // starts at the canvas's parent, since one starting at the canvas itself could find it again and
  // never end.
  while (canvas && !canvas->IsRootCanvas() && canvas->GetNode().Parent())
    canvas = canvas->GetNode().Parent()->GetComponentInParent<engine::Canvas>(true);
  if (canvas && canvas->renderMode == engine::CanvasRenderMode::WorldSpace) {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) return j;
    const glm::mat4& m = n.LocalToWorld();
    engine::Rect local = rect->LocalRect();
    glm::vec2 lo(0.f), hi(0.f);
    // Bits 0 and 1 of i choose the right and top sides, which gives the four corners. A turned
    // canvas projects to a slanted shape, so the result is the upright box around it: corners at x
    // 100, 140, 90 and 130 give x 90 and width 50.
    for (int i = 0; i < 4; ++i) {
      glm::vec4 corner(local.x + ((i & 1) ? local.width : 0.f),
                       local.y + ((i & 2) ? local.height : 0.f), 0.f, 1.f);
      glm::vec3 s = camera->WorldToScreenPoint(glm::vec3(m * corner));
      glm::vec2 p(s.x, s.y);
      // The first corner sets both bounds. Starting from (0, 0) instead would stretch the box to
      // the screen's lower-left corner.
      lo = i == 0 ? p : glm::min(lo, p);
      hi = i == 0 ? p : glm::max(hi, p);
    }
    r = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  }
  j["rect"] = {r.x, r.y, r.width, r.height};
  return j;
}

// The caption of a control: the first Text at or below it.
std::string CaptionOf(const engine::Node& n) {
  if (const auto* text = n.GetComponentInChildren<engine::Text>(true)) return text->text;
  return "";
}

// Null without a main camera. The rotation is written with w first, so a reader that expects x, y,
// z, w has to reorder it; both matrices are sixteen numbers in the order Matrix gives.
json CameraJson() {
  const engine::Camera* camera = engine::Camera::Main();
  if (!camera) return nullptr;
  const engine::Node& n = camera->GetNode();
  const glm::quat q = n.Rotation();
  return {{"name", n.Name()},
          {"id", n.GetInstanceID()},
          {"position", Vec(n.Position())},
          {"rotation", json::array({q.w, q.x, q.y, q.z})},
          {"eulerAngles", Vec(n.EulerAngles())},
          {"fieldOfView", camera->fieldOfView},
          {"effectiveFieldOfView", camera->EffectiveFieldOfView()},
          {"near", camera->nearClipPlane},
          {"far", camera->farClipPlane},
          {"aspect", camera->Aspect()},
          {"screen", json::array({engine::Screen::Width(), engine::Screen::Height()})},
          {"view", Matrix(camera->ViewMatrix())},
          {"projection", Matrix(camera->ProjectionMatrix())}};
}

// Where a world point is on the screen (pixels, origin lower-left), through the main camera.
json ScreenPoint(const glm::vec3& world) {
  const engine::Camera* camera = engine::Camera::Main();
  if (!camera) return nullptr;
  // The depth in s.z is dropped, so the pair alone does not tell whether the point lies in front
  // of the camera.
  const glm::vec3 s = camera->WorldToScreenPoint(world);
  return json::array({s.x, s.y});
}

// LevelBot compares these words to choose its next step, so changing one changes how it plays.
// They are string literals and outlive any caller, and Idle or a value outside the enum ends as
// "idle".
const char* PhaseName(Halvex::SpecialLevel::Phase phase) {
  switch (phase) {
    case Halvex::SpecialLevel::Phase::Unload:
      return "unload";
    case Halvex::SpecialLevel::Phase::Clean:
      return "clean";
    case Halvex::SpecialLevel::Phase::Load:
      return "load";
    case Halvex::SpecialLevel::Phase::Idle:
      break;
  }
  return "idle";
}

// The unload level of the current level, or null for a fridge level.
json UnloadJson(const engine::Scene& scene) {
  const auto* special = scene.FindObjectOfType<Halvex::SpecialLevel>();
  // A SpecialLevel that has no level counts as none. UnloadPhase makes the same test, so both
  // agree on what an unload level is.
  if (!special || !special->GetLevel()) return nullptr;
  json spots = json::array();
  const Halvex::CleanupLevel* cleanup = special->GetCleanupLevel();
  // Without a cleanup level or a parent for the spots the loop is skipped and spots stays [].
  // Hidden spots are listed too; ScrubSpots picks by the shown and wipeable keys.
  if (const engine::Node* parent = cleanup ? cleanup->SpotsParent() : nullptr)
    for (const auto& spot : parent->Children())
      spots.push_back({{"name", spot->Name()},
                       {"id", spot->GetInstanceID()},
                       {"position", Vec(spot->Position())},
                       {"screen", ScreenPoint(spot->Position())},
                       {"shown", spot->ActiveInHierarchy()},
                       {"wipeable", spot->Tag() == Halvex::CleanupLevel::SPOT_TAG}});
  const engine::Node* basket = special->GetLevel()->BasketPos();
  const engine::Node* sponge = cleanup ? cleanup->Sponge() : nullptr;
  // The fingerLift key is a share of the screen height in pixels, the unit of a spot's screen
  // point, so ScrubSpots can subtract it from the y.
  return {{"phase", PhaseName(special->CurrentPhase())},
          {"itemCount", special->CurrentItemCount()},
          {"basket", basket ? Vec(basket->Position()) : json(nullptr)},
          {"scrubbing", cleanup && cleanup->IsScrubbing()},
          {"sponge", sponge ? json({{"shown", sponge->ActiveInHierarchy()},
                                    {"position", Vec(sponge->Position())}})
                            : json(nullptr)},
          {"fingerLift", engine::Screen::Height() / Halvex::CleanupLevel::FINGER_LIFT_DIVISOR},
          {"spots", spots}};
}

// The garage level, or null when the scene has none.
json GarageJson() {
  const auto* garage = Halvex::Garage::GarageLevel::Instance();
  if (!garage) return nullptr;
  // Items keep the garage's list order, and PlayGarage gives each one a slot on the shelf by its
  // index here, so a change of order would change the slots.
  json items = json::array();
  for (const auto& ref : garage->Items())
    if (const Halvex::Garage::Item* item = ref.Get())
      items.push_back({{"name", item->GetNode().Name()},
                       {"id", item->GetNode().GetInstanceID()},
                       {"position", Vec(item->GetNode().Position())},
                       {"stored", item->IsStored()},
                       {"outOfBox", item->OutOfBox}});
  const engine::Node* shelf = garage->_container.Get();
  json shelfJson = nullptr;
  if (shelf) {
    // The size stays zero when the shelf has no BoxCollider. Otherwise the scale brings the
    // collider's local size to world units along the shelf's own axes: 2 x 0.5 x 1 at scale 2
    // reads 4 x 1 x 2.
    glm::vec3 size(0.f);
    if (const auto* box = shelf->GetComponent<engine::BoxCollider>())
      size = box->Size() * shelf->LossyScale();
    shelfJson = {
        {"id", shelf->GetInstanceID()}, {"position", Vec(shelf->Position())}, {"size", Vec(size)}};
  }
  const Halvex::Garage::Item* held = garage->CurrentItem();
  return {{"playing", garage->IsPlaying()},
          {"won", garage->HasWon()},
          {"canStore", garage->CanStoreNow()},
          {"held", held ? NodeRef(&held->GetNode()) : json(nullptr)},
          {"shelf", shelfJson},
          {"items", items}};
}
}  // namespace

// A level being built is finished first: the view never shows a half-built tree (inactive,
// with fields unset) beside the level it replaces.
static void FinishLevelBuild() {
  // Has to run before the nodes are walked, since finishing a build can change the tree. It also
  // means that asking for the state can advance the level's preparation.
  if (auto* manager = Managers::LevelManager::Instance()) manager->FinishPreparing();
}

// Tests each node for several components independently, so one node can land in more than one
// list, as a button that also carries a Text does. Hidden panels, labels, buttons, toggles and
// items are listed with their state, while containers must pass Listed.
json DumpState(const engine::Scene& scene, const EventRecord& record) {
  FinishLevelBuild();
  json panels = json::array();
  json labels = json::array();
  json items = json::array();
  json containers = json::array();
  json buttons = json::array();
  json toggles = json::array();
  // One scratch view serves all the items; ItemJson copies its values out before the next item
  // overwrites them.
  ItemView itemView;
  ForEachNode(scene, [&](const engine::Node& n) {
    if (const auto* button = n.GetComponent<engine::Button>())
      buttons.push_back(WithRect(n, {{"name", n.Name()},
                                     {"path", PathOf(n)},
                                     {"caption", CaptionOf(n)},
                                     {"shown", n.ActiveInHierarchy()},
                                     {"interactable", button->IsInteractable()}}));
    if (const auto* toggle = n.GetComponent<engine::Toggle>())
      toggles.push_back(WithRect(n, {{"name", n.Name()},
                                     {"path", PathOf(n)},
                                     {"caption", CaptionOf(n)},
                                     {"shown", n.ActiveInHierarchy()},
                                     {"interactable", toggle->IsInteractable()},
                                     {"on", toggle->IsOn()}}));
    // Panels: a root canvas and its children; the UI shows and hides them as a whole.
    if (const auto* canvas = n.GetComponent<engine::Canvas>(); canvas && canvas->IsRootCanvas()) {
      panels.push_back(
          WithRect(n, {{"name", n.Name()}, {"path", PathOf(n)}, {"shown", n.ActiveInHierarchy()}}));
      // Only direct children count as panels; controls and texts deeper down are found when the
      // walk reaches their own nodes.
      for (const auto& child : n.Children())
        panels.push_back(WithRect(*child, {{"name", child->Name()},
                                           {"path", PathOf(*child)},
                                           {"shown", child->ActiveInHierarchy()}}));
    }
    if (const auto* text = n.GetComponent<engine::Text>()) {
      json label = WithRect(n, {{"name", n.Name()},
                                {"path", PathOf(n)},
                                {"text", text->text},
                                {"shown", n.ActiveInHierarchy()}});
      // The ink key is written only for a box with some area, so its absence means no drawn ink is
      // known for the text.
      const engine::Rect& ink = text->DrawnInk();
      if (ink.width > 0.f && ink.height > 0.f) label["ink"] = {ink.x, ink.y, ink.width, ink.height};
      labels.push_back(std::move(label));
    }
    if (const auto* item = n.GetComponent<MonoObjects::Item>())
      items.push_back(ItemJson(*item, itemView));
    if (const auto* c = n.GetComponent<MonoObjects::Container>(); c && Listed(n, *c))
      containers.push_back(ContainerJson(*c));
  });

  json events = json::array();
  // This is a view into the record's ring, not a copy, so nothing may be raised while the loop
  // reads it. The level build was finished earlier, so raises made by that are already in the
  // list.
  const EventRecord::Kept kept = record.Events();
  for (size_t i = 0; i < kept.size(); ++i) {
    const RaisedEvent& e = kept[i];
    json j = {{"name", EventRecord::NameOf(e.id)}, {"id", e.id}, {"frame", e.frame}};
    // A missing data key means the raise carried no record; a record of another type still gets
    // the key, with {} as its value.
    if (e.data != RaisedEvent::Data::NONE) j["data"] = e.DataJson();
    events.push_back(std::move(j));
  }
  json log = json::array();
  for (const engine::LogLine& l : engine::Log::Lines())
    log.push_back({{"frame", l.frame}, {"text", l.text}});

  json level = LevelJson();
  const auto* player = Controllers::PlayerController::Instance();
  const MonoObjects::Item* heldItem = player ? player->CurrentHoldingItem() : nullptr;
  json held = heldItem ? NodeRef(&heldItem->GetNode()) : json(nullptr);
  json ui = nullptr;
  if (const auto* manager = Managers::UIManager::Instance())
    ui = {{"levelScore", manager->GetPlayerScore()},
          {"totalScore", Managers::UIManager::PlayerTotalScore()}};
  return {{"frame", engine::Time::FrameCount()},
          {"time", engine::Time::GameTime()},
          {"timeScale", engine::Time::TimeScale()},
          {"camera", CameraJson()},
          {"settings", Settings()},
          {"level", level},
          {"ui", ui},
          {"held", held},
          {"panels", panels},
          {"labels", labels},
          {"buttons", buttons},
          {"toggles", toggles},
          {"items", items},
          {"containers", containers},
          {"unload", UnloadJson(scene)},
          {"garage", GarageJson()},
          {"events", events},
          {"log", log}};
}

// Searches by location, with x as the row and y as the column. Null means the container has no
// live cell there, which Fits takes as no room. The pointer leads into cells and is good until the
// view is read again.
const CellView* ContainerView::CellAt(int row, int column) const {
  for (const CellView& c : cells)
    if (c.location.x == row && c.location.y == column) return &c;
  return nullptr;
}

// Finds inactive items as well as active ones. The next ReadPlayView may put another item in the
// same entry or move the storage, so callers keep the id and look the item up again, as
// PlaySection does after each drag.
const ItemView* PlayView::Item(int64_t id) const {
  for (const ItemView& i : items)
    if (i.id == id) return &i;
  return nullptr;
}

// Null when the id belongs to a container that Listed left out, even if sectionContainers names
// it, so the result has to be tested.
const ContainerView* PlayView::Container(int64_t id) const {
  for (const ContainerView& c : containers)
    if (c.id == id) return &c;
  return nullptr;
}

// Null says the level is not an unload level, which differs from "idle", the word for an unload
// level in no phase. Unlike the two full readings, this does not finish a level still being built.
const char* UnloadPhase(const engine::Scene& scene) {
  const auto* special = scene.FindObjectOfType<Halvex::SpecialLevel>();
  return special && special->GetLevel() ? PhaseName(special->CurrentPhase()) : nullptr;
}

// Overwrites the entries already in the view and adds new ones only when the scene has more than
// the last read, so the lists inside each entry can reuse their memory from one decision to the
// next. The two counters tell how many entries are in use.
void ReadPlayView(const engine::Scene& scene, PlayView& out) {
  FinishLevelBuild();
  size_t items = 0, containers = 0;
  ForEachNode(scene, [&](const engine::Node& n) {
    if (const auto* item = n.GetComponent<MonoObjects::Item>()) {
      if (items == out.items.size()) out.items.emplace_back();
      FillItemView(*item, out.items[items++]);
    }
    if (const auto* c = n.GetComponent<MonoObjects::Container>(); c && Listed(n, *c)) {
      if (containers == out.containers.size()) out.containers.emplace_back();
      FillContainerView(*c, out.containers[containers++]);
    }
  });
  // Drops what an earlier, fuller read left behind: after 12 items and now 10, entries 0 to 9 are
  // rewritten and the last two go. Otherwise a lookup could still find items that no longer exist.
  out.items.resize(items);
  out.containers.resize(containers);

  out.unplacedItems.clear();
  out.sectionContainers.clear();
  auto* manager = Managers::LevelManager::Instance();
  const MonoObjects::Level* level = manager ? manager->CurrentLevel() : nullptr;
  // Without a level both id lists stay empty, so a caller must test levelRunning before it takes
  // an empty unplacedItems for a finished section, as PlaySection does.
  out.levelRunning = level != nullptr;
  if (level) {
    if (level->unPlacedItems)
      for (const auto& ref : *level->unPlacedItems)
        if (const MonoObjects::Item* i = ref.Get())
          out.unplacedItems.push_back(i->GetNode().GetInstanceID());
    // The order matters, because a plan's container number is an index into this list: container 2
    // means sectionContainers[2]. Listed is not applied here, so a hidden container keeps its
    // place in the numbering.
    for (const auto& ref : level->Containers())
      if (const MonoObjects::Container* c = ref.Get())
        out.sectionContainers.push_back(c->GetNode().GetInstanceID());
  }
  const auto* player = Controllers::PlayerController::Instance();
  const MonoObjects::Item* held = player ? player->CurrentHoldingItem() : nullptr;
  // Nothing held is -1, and the bot tests for held < 0, so the ids of live nodes are expected to
  // be 0 or more.
  out.held = held ? held->GetNode().GetInstanceID() : -1;
}

}  // namespace app::control
