// Screenshots of the real game at known moments of play, taken through the control interface
// while the GL backend really draws (SDL's offscreen driver, no display needed): the tap-to-play
// panel, the first section with its groceries in the basket, an item held over a container with
// the cells it would take highlighted, and the section-complete panel. Each picture is checked
// for what must be visible there and kept in render-artifacts/scenario for a human to look at.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#undef STB_IMAGE_IMPLEMENTATION  // one copy, also when compiled together with other tests
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "app/control/control_session.h"
#include "app/control/level_bot.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "engine/core/core.h"
#include "engine/core/screen.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/render.h"
#include "game/grid/grid.h"
#include "game/kitchen/person.h"
#include "game/services/hx_manager.h"
#include "tests/render/offscreen_context.h"

namespace render_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

// A PNG as written by the capture command, read back; pixel rows addressed like Screen (y up).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first, as PNG stores it

  static Picture Load(const fs::path& path) {
    Picture p;
    int channels = 0;
    if (uint8_t* data = stbi_load(path.string().c_str(), &p.width, &p.height, &channels, 4)) {
      p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
      stbi_image_free(data);
    }
    return p;
  }
  bool Empty() const { return rgba.empty(); }
  Rgb At(int x, int y) const {
    const uint8_t* px = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    return {px[0], px[1], px[2]};
  }
  // Pixels within [x0, x1) x [y0, y1) (clipped to the picture) for which `test` holds.
  template <typename Fn>
  int Count(float x0, float y0, float x1, float y1, Fn test) const {
    int n = 0;
    for (int y = std::max(0, int(y0)); y < std::min(height, int(y1)); ++y)
      for (int x = std::max(0, int(x0)); x < std::min(width, int(x1)); ++x) n += test(At(x, y));
    return n;
  }
  template <typename Fn>
  int Count(Fn test) const {
    return Count(0.f, 0.f, float(width), float(height), test);
  }
  // Distinct colours, quantised to 5 bits a channel: a blank or one-colour frame has very few.
  size_t Colours() const {
    std::set<int> seen;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
      seen.insert((rgba[i] >> 3) << 10 | (rgba[i + 1] >> 3) << 5 | (rgba[i + 2] >> 3));
    return seen.size();
  }
};

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
// The fit highlight is pure green lit by the scene: bright green with next to no red or blue
// (the green groceries have both, about 90, 180, 60).
bool StronglyGreen(Rgb c) { return c.g >= 120 && c.r <= 40 && c.b <= 40; }

constexpr Rgb BUTTON_PRIMARY{0xF0, 0x8A, 0x24};  // the Play and Next buttons (#F08A24)

std::string FreshDir(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

const json* Find(const json& list, const std::string& key, const json& value) {
  for (const auto& e : list)
    if (e.contains(key) && e[key] == value) return &e;
  return nullptr;
}

// One offscreen GL context for the whole program (made once: SDL's video starts once), and per
// test the real game drawing into it, driven by a control session that captures into the
// artefact folder.
class RenderScenarioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (_platform || !_skipReason.empty()) return;
    OpenPlatform(540, 960);
  }
  static void OpenPlatform(int width, int height) {
    render_test::OpenOffscreenContext(width, height, _platform, _skipReason);
  }
  static void TearDownTestSuite() { _platform.reset(); }

  // The level tool's solution of the level in play, as the bot's section plans.
  ::testing::AssertionResult PlansOfCurrentLevel(std::vector<app::control::SectionPlan>& plans) {
    const std::string levelFile = session->State()["level"]["file"].get<std::string>();
    json solution =
        app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content", levelFile);
    if (solution.is_null()) return ::testing::AssertionFailure() << "no solution for " << levelFile;
    std::string error;
    if (!app::control::ParseSolution(solution, plans, error))
      return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
  }

  void SetUp() override {
    if (!_platform) GTEST_SKIP() << _skipReason;
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    engine::Screen::SetSize(_platform->DrawableWidth(), _platform->DrawableHeight());
    app::AppOptions options;
    options.headless = true;
    options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    options.dataDir = FreshDir(fs::path(RENDER_WORK_DIR) / info->name());
    Configure(options);
    game = std::make_unique<app::GameSetup>(options);
    session = std::make_unique<app::control::ControlSession>(game->GetEngine());
    engine::GLBackendOptions gl;
    gl.cacheFolder = TEST_CACHE_DIR;  // the glyph atlas, built once for every test program
    if (_platform->GLRenderer().find("llvmpipe") != std::string::npos) gl.samples = 0;
    auto attached = _platform->AttachRenderer(game->GetEngine(), gl);
    ASSERT_TRUE(attached) << attached.Error();
    // Only the frames captured are drawn: drawing on the software renderer was most of the time.
    game->GetEngine().Get<engine::RenderSystem>()->SetDrawOnDemand(true);
    ASSERT_TRUE(game->LoadMainScene());
    std::error_code ec;
    fs::create_directories(RENDER_ARTIFACT_DIR, ec);
    session->SetCaptureDir(RENDER_ARTIFACT_DIR);
  }
  void TearDown() override {
    session.reset();
    game.reset();
  }
  virtual void Configure(app::AppOptions&) {}  // options of the run, before the game is set up

  bool Do(const json& command) {
    bool ok = session->RunLine(command.dump(), ++_line, "render");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  // Captures the frame last drawn and reads it back.
  Picture Capture(const std::string& name) {
    if (!Do({{"cmd", "capture"}, {"file", name}})) return {};
    Picture p = Picture::Load(fs::path(RENDER_ARTIFACT_DIR) / name);
    EXPECT_FALSE(p.Empty()) << name << " was not readable";
    EXPECT_EQ(p.width, _platform->DrawableWidth());
    EXPECT_EQ(p.height, _platform->DrawableHeight());
    return p;
  }
  // The state's [x, y, width, height] of a panel or label by name (the first shown one).
  static std::array<float, 4> RectOf(const json& state, const std::string& list,
                                     const std::string& name) {
    for (const auto& e : state[list])
      if (e["name"] == name && e["shown"] && e.contains("rect"))
        return {e["rect"][0].get<float>(), e["rect"][1].get<float>(), e["rect"][2].get<float>(),
                e["rect"][3].get<float>()};
    ADD_FAILURE() << "no shown " << name << " with a rect in the state's " << list;
    return {0, 0, 0, 0};
  }
  // The tap on play and the level's start, unless they happened already, as the scenario tests
  // do (the kitchen person takes a while to reach the fridge), then the wait until the first
  // section's groceries are in the basket.
  void StartFirstSection() {
    if (!Find(session->State()["events"], "name", "OnTapToPlay")) {
      ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
      ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
      ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnTapToPlay"}}));
    }
    if (!Find(session->State()["events"], "name", "OnLevelStartedID")) {
      ASSERT_TRUE(Do({{"cmd", "raise"}, {"event", "OnLevelStartedID"}}));
    }
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
    ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
  }

  std::unique_ptr<app::GameSetup> game;
  std::unique_ptr<app::control::ControlSession> session;
  static inline std::unique_ptr<engine::DesktopPlatform> _platform;
  static inline std::string _skipReason;
  int _line = 0;
};

TEST_F(RenderScenarioTest, TapToPlayPanelShowsItsPlayButtonWhereTheLayoutPutsIt) {
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 5}}));
  Picture p = Capture("tap_to_play.png");
  ASSERT_FALSE(p.Empty());
  EXPECT_GT(p.Colours(), 50u) << "the frame is blank or one colour";
  const json state = session->State();
  auto [x, y, w, h] = RectOf(state, "panels", "TapToPlayPanel");
  EXPECT_GT(w * h, 0.f);
  // The button's orange fills most of its rectangle (the label and rounded corners take the rest)
  // and is rare outside it.
  json labels = state["labels"];
  const json* play = nullptr;
  for (const auto& l : labels)
    if (l["path"].get<std::string>().find("Play Button/Label") != std::string::npos) play = &l;
  ASSERT_NE(play, nullptr) << "no label of the Play Button in the state";
  const auto& r = (*play)["rect"];
  const float bx = r[0], by = r[1], bw = r[2], bh = r[3];
  auto primary = [](Rgb c) { return Near(c, BUTTON_PRIMARY, 24); };
  const int inside = p.Count(bx, by, bx + bw, by + bh, primary);
  EXPECT_GT(inside, 0.6 * bw * bh) << "Play Button at " << r.dump();
  EXPECT_LT(p.Count(primary) - inside, 0.1 * bw * bh);
  // The title's white is drawn in the upper half.
  EXPECT_GT(p.Count(0.f, p.height * 0.5f, float(p.width), float(p.height),
                    [](Rgb c) {
                      return Near(c, {255, 255, 255}, 10);
                    }),
            200);
}

TEST_F(RenderScenarioTest, FirstSectionShowsGroceriesInTheBasketAndNoPanelOverThem) {
  StartFirstSection();
  if (HasFatalFailure()) return;
  Picture p = Capture("first_section.png");
  ASSERT_FALSE(p.Empty());
  EXPECT_GT(p.Colours(), 200u) << "a section with groceries has many colours";
  const json state = session->State();
  for (const auto& panel : state["panels"])
    if (panel["name"] == "TapToPlayPanel" || panel["name"] == "SectionCompletePanel") {
      EXPECT_FALSE(panel["shown"]) << panel.dump();
    }
  // The same moment drawn again with the loose groceries' renderers off (no frame runs, so the
  // game does not move): around each grocery's projected centre the two pictures differ.
  std::vector<engine::Renderer*> hidden;
  std::vector<glm::vec2> centres;
  const engine::Camera* camera = engine::Camera::Main();
  ASSERT_NE(camera, nullptr);
  for (const auto& item : state["items"]) {
    if (!item["active"] || item["placed"] ||
        !Find(state["level"]["unplacedItems"], "id", item["id"]))
      continue;
    // By id: groceries of one kind share their name and path.
    engine::Node* node = nullptr;
    std::function<void(engine::Node&)> find = [&](engine::Node& n) {
      if (n.GetInstanceID() == item["id"].get<int64_t>()) node = &n;
      for (const auto& child : n.Children())
        if (!node) find(*child);
    };
    for (const auto& root : game->GetEngine().GetScene().Roots())
      if (!node) find(*root);
    ASSERT_NE(node, nullptr) << item["path"];
    std::function<void(engine::Node&)> hide = [&](engine::Node& n) {
      for (const auto& c : n.Components())
        if (auto* r = dynamic_cast<engine::Renderer*>(c.get()); r && r->visible) {
          r->visible = false;
          hidden.push_back(r);
        }
      for (const auto& child : n.Children()) hide(*child);
    };
    hide(*node);
    glm::vec3 centre{0.f};
    for (const auto& c : item["cellPositions"])
      centre += glm::vec3(c[0].get<float>(), c[1].get<float>(), c[2].get<float>());
    centre /= float(item["cellPositions"].size());
    centre.y += 0.2f;  // the body stands on its cells
    glm::vec3 sp = camera->WorldToScreenPoint(centre);
    EXPECT_TRUE(sp.x >= 2 && sp.y >= 2 && sp.x < p.width - 2 && sp.y < p.height - 2)
        << item["name"] << " is off screen";
    centres.push_back({sp.x, sp.y});
  }
  ASSERT_FALSE(centres.empty()) << "no groceries in the basket";
  auto* render = game->GetEngine().Get<engine::RenderSystem>();
  engine::RenderWorld world;
  world.Collect(game->GetEngine().GetScene());
  render->Backend().DrawFrame(world);
  Picture without = Capture("first_section_without_groceries.png");
  for (engine::Renderer* r : hidden) r->visible = true;
  world.Collect(game->GetEngine().GetScene());
  render->Backend().DrawFrame(world);
  ASSERT_FALSE(without.Empty());
  for (glm::vec2 c : centres) {
    int changed = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = std::clamp(int(c.x) + dx, 0, p.width - 1),
                  y = std::clamp(int(c.y) + dy, 0, p.height - 1);
        changed += !Near(p.At(x, y), without.At(x, y), 12);
      }
    EXPECT_GE(changed, 13) << "no grocery drawn at screen " << c.x << ", " << c.y;
  }
  RecordProperty("looseGroceries", static_cast<int>(centres.size()));
}

TEST_F(RenderScenarioTest, ItemHeldOverAFreePlaceHighlightsItsCellsGreen) {
  StartFirstSection();
  if (HasFatalFailure()) return;
  Picture before = Capture("before_hold.png");
  ASSERT_FALSE(before.Empty());
  const int greenBefore = before.Count(StronglyGreen);

  json s = session->State();
  const std::string levelFile = s["level"]["file"].get<std::string>();
  json solution =
      app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content", levelFile);
  ASSERT_FALSE(solution.is_null()) << "no solution for " << levelFile;
  std::vector<app::control::SectionPlan> plans;
  std::string error;
  ASSERT_TRUE(app::control::ParseSolution(solution, plans, error)) << error;
  ASSERT_FALSE(plans.empty());

  // Press on loose items until one is held (another body may be in front of the first).
  int64_t heldId = -1;
  for (const auto& item : s["items"]) {
    if (!item["active"] || item["placed"] || !Find(s["level"]["unplacedItems"], "id", item["id"]))
      continue;
    ASSERT_TRUE(Do({{"cmd", "down"}, {"nodeId", item["id"]}}));
    json now = session->State();
    if (!now["held"].is_null()) {
      heldId = now["held"]["id"].get<int64_t>();
      s = now;
      break;
    }
    ASSERT_TRUE(Do({{"cmd", "up"}}));
  }
  ASSERT_GE(heldId, 0) << "no grocery could be picked up";
  const json* held = Find(s["items"], "id", heldId);
  ASSERT_NE(held, nullptr);
  // The solution's place for this kind: a place where it fits.
  const app::control::BotPlacement* place = nullptr;
  for (const auto& p : plans[0])
    if (p.kind == (*held)["kind"]) place = &p;
  ASSERT_NE(place, nullptr) << "the solution has no place for a " << (*held)["kind"];
  const json& containers = s["level"]["containers"];
  ASSERT_LT(place->container, static_cast<int>(containers.size()));
  const json* container = Find(s["containers"], "id", containers[place->container]["id"]);
  ASSERT_NE(container, nullptr);
  const json* cell = nullptr;
  for (const auto& c : (*container)["cells"])
    if (c["location"][0] == place->row && c["location"][1] == place->column) cell = &c;
  ASSERT_NE(cell, nullptr);

  // Carried so that its first cell is over the target cell, corrected as the level bot does.
  const json& origin = (*held)["position"];
  const json& first = (*held)["cellPositions"][0];
  float gx = (*cell)["position"][0].get<float>() + origin[0].get<float>() - first[0].get<float>();
  float gz = (*cell)["position"][2].get<float>() + origin[2].get<float>() - first[2].get<float>();
  float ax = gx, az = gz, ay = origin[1].get<float>();
  for (int pass = 0; pass < 4; ++pass) {
    ASSERT_TRUE(Do({{"cmd", "drag"}, {"world", {ax, ay, az}}, {"frames", pass == 0 ? 20 : 2}}));
    json now = session->State();
    const json* h = Find(now["items"], "id", heldId);
    ASSERT_NE(h, nullptr);
    float ex = gx - (*h)["position"][0].get<float>(), ez = gz - (*h)["position"][2].get<float>();
    if (std::abs(ex) < 0.02f && std::abs(ez) < 0.02f) break;
    ax += ex;
    az += ez;
    ay = (*h)["position"][1].get<float>();
  }
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 20}}));
  Picture holding = Capture("item_held_over_container.png");
  ASSERT_FALSE(holding.Empty());
  EXPECT_FALSE(session->State()["held"].is_null()) << "the item was let go before the capture";
  const int greenHolding = holding.Count(StronglyGreen);
  RecordProperty("greenBefore", greenBefore);
  RecordProperty("greenHolding", greenHolding);
  // The cells under the item carry the fit colour in what is drawn.
  int greenCells = 0;
  for (const auto& d : game->GetEngine().Get<engine::RenderSystem>()->World().Draws())
    greenCells += d.renderer->GetNode().GetComponent<MonoObjects::Cell>() && d.color.g > 0.99f &&
                  d.color.r < 0.01f && d.color.b < 0.01f;
  EXPECT_EQ(greenCells, (*held)["size"][0].get<int>() * (*held)["size"][1].get<int>());
  // A highlighted cell is tens of pixels across even at this size.
  const bool seen = greenHolding > greenBefore + 400;
  if (!seen) {
    // Tell a covered highlight from a missing one: without the containers' own meshes the
    // highlighted cells must show.
    std::function<void(engine::Node&)> hide = [&](engine::Node& n) {
      if (n.GetComponent<MonoObjects::Container>())
        for (const auto& child : n.Children())
          if (auto* r = child->GetComponent<engine::SkinnedMeshRenderer>()) r->visible = false;
      for (const auto& child : n.Children()) hide(*child);
    };
    for (const auto& root : game->GetEngine().GetScene().Roots()) hide(*root);
    ASSERT_TRUE(Do({{"cmd", "step"}}));
    const int uncovered = Capture("item_held_over_container_uncovered.png").Count(StronglyGreen);
    ASSERT_GT(uncovered, greenBefore + 400)
        << "the fit highlight is not drawn at all (before " << greenBefore << ", holding "
        << greenHolding << ", uncovered " << uncovered << ")";
    FAIL() << "the fit highlight is drawn but covered by the container's own "
              "mesh (green pixels: "
           << greenBefore << " before the hold, " << greenHolding << " holding, " << uncovered
           << " with the container meshes hidden); the cells lie 0.01 above the container "
              "origin, the mesh top "
              "0.1 above it (content/templates/container.json)";
  }
  ASSERT_TRUE(Do({{"cmd", "up"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "ItemDrop"}, {"maxFrames", 0}}));
}

TEST_F(RenderScenarioTest, SectionCompletePanelDimsTheSectionAndShowsItsNextButton) {
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  std::vector<app::control::SectionPlan> plans;
  ASSERT_TRUE(PlansOfCurrentLevel(plans));
  StartFirstSection();
  if (HasFatalFailure()) return;
  app::control::LevelBot bot(*session);
  ASSERT_TRUE(bot.PlaySection(plans[0])) << bot.Error();
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}, {"maxFrames", 600}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2}}));  // the reward animation
  Picture p = Capture("section_complete.png");
  ASSERT_FALSE(p.Empty());
  EXPECT_GT(p.Colours(), 50u);
  const json state = session->State();
  auto [x, y, w, h] = RectOf(state, "panels", "SectionCompletePanel");
  EXPECT_GE(w, p.width - 1.f);  // the dimming covers the whole screen
  EXPECT_GE(h, p.height - 1.f);
  const json* next = nullptr;
  for (const auto& l : state["labels"])
    if (l["path"].get<std::string>().find("Next Button/Label") != std::string::npos && l["shown"])
      next = &l;
  ASSERT_NE(next, nullptr) << "no shown label of the Next Button";
  const auto& r = (*next)["rect"];
  const float bx = r[0], by = r[1], bw = r[2], bh = r[3];
  EXPECT_GT(p.Count(bx, by, bx + bw, by + bh, [](Rgb c) { return Near(c, BUTTON_PRIMARY, 24); }),
            0.6 * bw * bh)
      << "Next Button at " << r.dump();
  EXPECT_GT(p.Count(0.f, p.height * 0.5f, float(p.width), float(p.height),
                    [](Rgb c) {
                      return Near(c, {255, 255, 255}, 10);
                    }),
            200)
      << "the title is not drawn";
  // The star pop-up is ordered above the dim: its stars keep their own colour.
  EXPECT_GT(p.Count(0.f, 0.f, float(p.width), float(p.height),
                    [](Rgb c) {
                      return Near(c, {0xFF, 0xC9, 0x3C}, 30);
                    }),
            0.004f * float(p.width) * float(p.height))
      << "the stars are muted or missing";
}

// Capture names are plain *.png names in the capture folder; nothing else is written anywhere.
// With the bonus menu switched on it opens over the tap-to-play panel; a bonus unlocked through a
// placeholder advertisement turns its button green.
class RenderBonusMenuTest : public RenderScenarioTest {
 protected:
  void Configure(app::AppOptions& options) override {
    options.bonusMenu = true;
    options.ads = "simulated";
  }
};

TEST_F(RenderBonusMenuTest, TheOpenMenuShowsItsBonusesAndTheChosenOneTurnsGreen) {
  Halvex::HXManager::instance->adsManager->SetAdSeconds(0.05f);
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Bonus Menu Panel"}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 5}}));
  Picture open = Capture("bonus_menu.png");
  ASSERT_FALSE(open.Empty());
  json state = session->State();
  auto label = [&](const std::string& path) {
    for (const auto& l : state["labels"])
      if (l["path"].get<std::string>().find(path) != std::string::npos && l["shown"])
        return std::array<float, 4>{l["rect"][0], l["rect"][1], l["rect"][2], l["rect"][3]};
    ADD_FAILURE() << "no shown label " << path;
    return std::array<float, 4>{0, 0, 0, 0};
  };
  auto white = [](Rgb c) { return Near(c, {255, 255, 255}, 12); };
  auto green = [](Rgb c) { return c.g > c.r + 60 && c.g > c.b + 60; };
  for (const char* button : {"Fast Fill Bonus/Label", "Big Box Bonus/Label"}) {
    auto [x, y, w, h] = label(button);
    EXPECT_GT(open.Count(x, y, x + w, y + h, white), 0.5 * w * h) << button << " is not white";
  }
  {
    auto [x, y, w, h] = label("Bonus Cancel Button/Label");
    EXPECT_GT(w * h, 0.f);
  }

  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Big Box Bonus"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Bonus Play Button"}, {"maxFrames", 3000}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 5}}));
  Picture chosen = Capture("bonus_menu_chosen.png");
  ASSERT_FALSE(chosen.Empty());
  state = session->State();
  auto [x, y, w, h] = label("Big Box Bonus/Label");
  EXPECT_GT(chosen.Count(x, y, x + w, y + h, green), 0.4 * w * h) << "the chosen bonus is green";
  auto [fx, fy, fw, fh] = label("Fast Fill Bonus/Label");
  EXPECT_LT(chosen.Count(fx, fy, fx + fw, fy + fh, white), 0.1 * fw * fh) << "the other is grey";
}

// A level played to its ending: while the guests eat, the room view shows the kitchen (its
// floor to the bottom of the screen) with every person in it.
TEST_F(RenderScenarioTest, TheEndingShowsTheKitchenAndEveryPerson) {
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  std::vector<app::control::SectionPlan> plans;
  ASSERT_TRUE(PlansOfCurrentLevel(plans));
  StartFirstSection();
  if (HasFatalFailure()) return;
  app::control::LevelBot bot(*session);
  for (size_t s = 0; s < plans.size(); ++s) {
    if (s > 0) {
      ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
      ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
    }
    ASSERT_TRUE(bot.PlaySection(plans[s])) << bot.Error();
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}, {"maxFrames", 600}}));
    ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Next Button"}}));
  }
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnEndingStarted"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 8}}));  // the walk to the kitchen, the guests in
  Picture p = Capture("ending_meal.png");
  ASSERT_FALSE(p.Empty());
  EXPECT_GT(p.Colours(), 100u);
  // No empty background under the floor: the bottom rows are the kitchen's.
  auto background = [](Rgb c) { return c.b > c.r + 40 && c.b > c.g + 20; };
  EXPECT_LT(p.Count(0.f, 0.f, float(p.width), p.height * 0.1f, background), p.width * 2);
}

TEST_F(RenderScenarioTest, CaptureRefusesNamesThatAreNotPlainPngNames) {
  ASSERT_TRUE(Do({{"cmd", "step"}}));
  for (const char* name :
       {"../escape.png", "/tmp/abs.png", "sub/dir.png", "shot.jpg", ".png", ".hidden.png", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(session->RunLine(json{{"cmd", "capture"}, {"file", name}}.dump(), 1, "render"));
    EXPECT_NE(session->Error().find("capture:"), std::string::npos) << session->Error();
  }
  EXPECT_FALSE(session->RunLine(R"({"cmd":"capture"})", 1, "render"));
  EXPECT_FALSE(session->RunLine(R"({"cmd":"capture","file":3})", 1, "render"));
  EXPECT_FALSE(fs::exists(fs::path(RENDER_ARTIFACT_DIR).parent_path() / "escape.png"));
  // With a capture folder the verb is among those a bad command's message lists.
  EXPECT_FALSE(session->RunLine(R"({"cmd":"snap"})", 1, "render"));
  EXPECT_NE(session->Error().find("dump, capture, quit"), std::string::npos) << session->Error();
}

// Headless without a renderer the command fails and says what to add.
TEST(RenderCapture, FailsClearlyWithoutARenderer) {
  engine::Log::Clear();
  engine::Log::SetEcho(false);
  app::AppOptions options;
  options.headless = true;
  options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
  options.dataDir = FreshDir(fs::path(RENDER_WORK_DIR) / "no_renderer");
  app::GameSetup game(options);
  app::control::ControlSession session(game.GetEngine());
  ASSERT_TRUE(game.LoadMainScene());
  session.SetCaptureDir(FreshDir(fs::path(RENDER_WORK_DIR) / "no_renderer_captures"));
  ASSERT_TRUE(session.RunLine(R"({"cmd":"step"})", 1));
  EXPECT_FALSE(session.RunLine(R"({"cmd":"capture","file":"x.png"})", 2));
  EXPECT_NE(session.Error().find("--render offscreen"), std::string::npos) << session.Error();
  EXPECT_FALSE(fs::exists(fs::path(RENDER_WORK_DIR) / "no_renderer_captures" / "x.png"));
}

// The executable: --render offscreen with a script writes the capture into --capture-dir;
// without --render the same script fails with the line and the reason.
TEST(RenderCapture, ExecutableWritesCapturesIntoTheCaptureDir) {
  const fs::path dir = FreshDir(fs::path(RENDER_WORK_DIR) / "cli");
  const fs::path script = dir / "capture.jsonl";
  std::ofstream(script)
      << "{\"cmd\":\"step\",\"frames\":3}\n{\"cmd\":\"capture\",\"file\":\"cli.png\"}\n";
  const std::string base = std::string("'") + COLDCELLS_BINARY + "' --headless --data-dir '" +
                           (dir / "data").string() + "' --script '" + script.string() +
                           "' --capture-dir '" + (dir / "shots").string() + "'";
  int drawn =
      std::system((base + " --render offscreen 2>'" + (dir / "drawn.err").string() + "'").c_str());
  std::ifstream drawnErr(dir / "drawn.err");
  std::string drawnText((std::istreambuf_iterator<char>(drawnErr)),
                        std::istreambuf_iterator<char>());
  if (drawn != 0 && drawnText.find("cannot make a GL context") != std::string::npos)
    GTEST_SKIP() << "no OpenGL ES 3 context here: " << drawnText;
  EXPECT_EQ(drawn, 0) << drawnText;
  EXPECT_TRUE(fs::exists(dir / "shots" / "cli.png"));
  EXPECT_GT(Picture::Load(dir / "shots" / "cli.png").Colours(), 50u);

  int plain = std::system((base + " 2>'" + (dir / "plain.err").string() + "'").c_str());
  EXPECT_NE(plain, 0);
  std::ifstream plainErr(dir / "plain.err");
  std::string plainText((std::istreambuf_iterator<char>(plainErr)),
                        std::istreambuf_iterator<char>());
  EXPECT_NE(plainText.find(":2: capture:"), std::string::npos) << plainText;
  EXPECT_NE(plainText.find("--render offscreen"), std::string::npos) << plainText;

  // A window draws anyway: --render belongs to headless runs only (a usage error).
  int windowed = std::system(
      (std::string("'") + COLDCELLS_BINARY + "' --render offscreen --frames 1 2>/dev/null")
          .c_str());
  EXPECT_TRUE(WIFEXITED(windowed) && WEXITSTATUS(windowed) == 2) << windowed;
  // Uncontrolled, the frames run drawn too.
  int frames = std::system((std::string("'") + COLDCELLS_BINARY +
                            "' --headless --render offscreen --frames 5 --data-dir '" +
                            (dir / "data").string() + "' >/dev/null 2>&1")
                               .c_str());
  EXPECT_EQ(frames, 0);
}

// The unload level of the pool (its 4th level): the box with the section's groceries, then the
// scrubbing with the dirty spots and the sponge under the finger.
TEST_F(RenderScenarioTest, UnloadLevelShowsTheBoxThenTheSpotsAndTheSponge) {
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "LevelIndex"}, {"value", 3}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  StartFirstSection();
  if (HasFatalFailure()) return;
  json state = session->State();
  ASSERT_FALSE(state["unload"].is_null());
  ASSERT_EQ(state["unload"]["phase"], "unload");
  Picture box = Capture("unload_box.png");
  ASSERT_FALSE(box.Empty());
  EXPECT_GT(box.Colours(), 150u);
  // Cardboard: warm browns over a good part of the frame's middle.
  auto cardboard = [](Rgb c) { return c.r > c.g + 15 && c.g > c.b + 15 && c.r > 90 && c.r < 230; };
  EXPECT_GT(box.Count(0.f, box.height * 0.3f, float(box.width), box.height * 0.9f, cardboard),
            box.width * box.height / 20);

  app::control::LevelBot bot(*session);
  ASSERT_TRUE(bot.UnloadSection()) << bot.Error();
  state = session->State();
  ASSERT_EQ(state["unload"]["phase"], "clean");
  const json spots = state["unload"]["spots"];
  ASSERT_GE(spots.size(), 2u);
  const float lift = state["unload"]["fingerLift"].get<float>();
  auto finger = [&](const json& spot) {
    return json::array({spot["screen"][0].get<float>(), spot["screen"][1].get<float>() - lift});
  };
  ASSERT_TRUE(Do({{"cmd", "down"}, {"screen", finger(spots[0])}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 20}}));
  ASSERT_TRUE(Do({{"cmd", "drag"}, {"screen", finger(spots[0])}, {"frames", 2}}));
  Picture scrub = Capture("unload_scrub.png");
  ASSERT_FALSE(scrub.Empty());
  state = session->State();
  ASSERT_FALSE(state["unload"]["sponge"].is_null());
  EXPECT_TRUE(state["unload"]["sponge"]["shown"]);
  // The sponge's yellow where the first spot was, and dirt on the others still to wipe.
  const float sx = spots[0]["screen"][0].get<float>(), sy = spots[0]["screen"][1].get<float>();
  auto yellow = [](Rgb c) { return c.r > 180 && c.g > 140 && c.b < 110; };
  EXPECT_GT(scrub.Count(sx - 60, sy - 60, sx + 60, sy + 60, yellow), 100);
  auto dirt = [](Rgb c) { return c.r < 120 && c.r > c.b + 10 && c.g < 100; };
  const float dx = spots[1]["screen"][0].get<float>(), dy = spots[1]["screen"][1].get<float>();
  EXPECT_GT(scrub.Count(dx - 30, dy - 30, dx + 30, dy + 30, dirt), 40);
  ASSERT_TRUE(Do({{"cmd", "up"}}));
}

class RenderGarageTest : public RenderScenarioTest {
 protected:
  void Configure(app::AppOptions& options) override { options.samples = {"new_level"}; }
};

// The garage the tap-to-play rule launches, with an object held over the shelf and its ghost
// (see-through, in the normal material) where it would be stored.
TEST_F(RenderGarageTest, TheGhostShowsOverTheStorageSurface) {
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "LevelIndex"}, {"value", 1}}));
  ASSERT_TRUE(Do({{"cmd", "set"}, {"key", "NEW_LEVEL_INDEX"}, {"value", 1}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
  json state = session->State();
  ASSERT_TRUE(state["garage"]["playing"]);
  const json shelf = state["garage"]["shelf"];
  const json object = state["garage"]["items"][0];
  ASSERT_TRUE(Do({{"cmd", "down"}, {"nodeId", object["id"]}}));
  const json target =
      json::array({shelf["position"][0].get<float>(), shelf["position"][1].get<float>() + 0.07f,
                   shelf["position"][2].get<float>()});
  ASSERT_TRUE(Do({{"cmd", "drag"}, {"world", target}, {"frames", 20}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 4}}));
  Picture p = Capture("garage_ghost.png");
  ASSERT_FALSE(p.Empty());
  state = session->State();
  EXPECT_FALSE(state["garage"]["held"].is_null());
  EXPECT_TRUE(state["garage"]["canStore"]);
  EXPECT_GT(p.Colours(), 100u);
  // The ghost's pale blue over the shelf's brown, around the point it was carried to.
  const json& camera = state["camera"];
  ASSERT_FALSE(camera.is_null());
  auto bluish = [](Rgb c) { return c.b > c.r + 10 && c.b > 120; };
  EXPECT_GT(p.Count(0.f, p.height * 0.45f, float(p.width), p.height * 0.85f, bluish), 150);
  ASSERT_TRUE(Do({{"cmd", "up"}}));
}

// How many of the shown people stand where the main camera puts them inside the picture.
int PeopleInView(const Picture& p) {
  const engine::Camera* camera = engine::Camera::Main();
  if (!camera) {
    ADD_FAILURE() << "no main camera";
    return 0;
  }
  std::vector<MonoObjects::Person*> people;
  for (const auto& root : engine::Engine::Current().GetScene().Roots())
    root->GetComponentsInChildren<MonoObjects::Person>(people);
  int seen = 0;
  for (const MonoObjects::Person* person : people) {
    if (!person->GetNode().ActiveInHierarchy()) continue;
    const glm::vec3 at = camera->WorldToScreenPoint(person->GetNode().Position());
    seen +=
        at.z > 0.f && at.x >= 0.f && at.y >= 0.f && at.x < float(p.width) && at.y < float(p.height);
  }
  return seen;
}

// The kitchen after the level's last section: the guests run in and eat while the camera shows
// the room. Captured for a human to look at; the people are in the picture.
TEST_F(RenderScenarioTest, KitchenEndingShowsThePeopleInTheRoom) {
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  std::vector<app::control::SectionPlan> plans;
  ASSERT_TRUE(PlansOfCurrentLevel(plans));
  // The whole level as a player has it: the kitchen person brings the shopping and starts it.
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnLevelStartedID"}, {"maxFrames", 1200}}));
  app::control::LevelBot bot(*session);
  for (const app::control::SectionPlan& plan : plans) {
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
    ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));  // the groceries into the basket
    ASSERT_TRUE(bot.PlaySection(plan)) << bot.Error();
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}, {"maxFrames", 600}}));
    ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2}}));
    ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Next Button"}}));
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "PassNextSection"}}));
  }
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnEndingStarted"}, {"since", "start"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 6}}));  // the guests at the fridge, eating
  Picture p = Capture("kitchen_ending.png");
  ASSERT_FALSE(p.Empty());
  EXPECT_GT(p.Colours(), 150u);
  EXPECT_GE(PeopleInView(p), 2);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

struct ScreenShape {
  int width, height;
};

// Two [x, y, width, height] rects share more than a pixel's width each way.
bool Overlap(const json& a, const json& b) {
  const float ox =
      std::min(a[0].get<float>() + a[2].get<float>(), b[0].get<float>() + b[2].get<float>()) -
      std::max(a[0].get<float>(), b[0].get<float>());
  const float oy =
      std::min(a[1].get<float>() + a[3].get<float>(), b[1].get<float>() + b[3].get<float>()) -
      std::max(a[1].get<float>(), b[1].get<float>());
  return ox > 1.f && oy > 1.f;
}

// The game at every screen shape a phone or a window gives it: portrait 9:16, tall phones, a
// landscape window and a square one. Each of the three main screens is captured, every shown
// button lies on the screen and the words of no two shown labels overlap.
class ScreenShapeTest : public RenderScenarioTest,
                        public ::testing::WithParamInterface<ScreenShape> {
 protected:
  // A context of this shape: the offscreen driver's surface keeps the size it was made with.
  void SetUp() override {
    if (_platform && (_platform->DrawableWidth() != GetParam().width ||
                      _platform->DrawableHeight() != GetParam().height)) {
      _platform.reset();
      OpenPlatform(GetParam().width, GetParam().height);
    }
    RenderScenarioTest::SetUp();
  }
  std::string Name(const std::string& screen) const {
    return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + "-" +
           screen + ".png";
  }
  // What the player sees now: captured, and checked for controls off the screen and labels on
  // top of each other.
  Picture CheckScreen(const std::string& screen) {
    SCOPED_TRACE(screen);
    Picture p = Capture(Name(screen));
    if (p.Empty()) {
      ADD_FAILURE() << "nothing captured";
      return p;
    }
    EXPECT_GT(p.Colours(), 50u);
    const json state = session->State();
    const float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    for (const auto& b : state["buttons"]) {
      if (!b["shown"]) continue;
      const auto& r = b["rect"];
      const float x = r[0], y = r[1], bw = r[2], bh = r[3];
      EXPECT_TRUE(x >= -0.5f && y >= -0.5f && x + bw <= w + 0.5f && y + bh <= h + 0.5f)
          << b["path"] << " at " << r.dump() << " leaves the " << w << "x" << h << " screen";
    }
    std::vector<const json*> shown;
    for (const auto& l : state["labels"])
      if (l["shown"] && l.contains("ink")) shown.push_back(&l);  // drawn, and not blank
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const auto& a = (*shown[i])["ink"];
        const auto& b = (*shown[j])["ink"];
        EXPECT_FALSE(Overlap(a, b)) << (*shown[i])["path"] << " " << a.dump() << " overlaps "
                                    << (*shown[j])["path"] << " " << b.dump();
      }
    return p;
  }
  // The game's name on the start screen: its words wholly on the screen, drawn in the title's
  // pale ink with its dark outline over a good part of where the words are.
  void CheckTitle(const Picture& p) {
    SCOPED_TRACE("title");
    ASSERT_FALSE(p.Empty());
    const json state = session->State();
    const json* title = nullptr;
    for (const auto& l : state["labels"])
      if (l["name"] == "Game Title" && l["shown"]) title = &l;
    ASSERT_NE(title, nullptr) << "no shown Game Title among the labels";
    EXPECT_EQ((*title)["text"], "coldcells");
    ASSERT_TRUE(title->contains("ink")) << "the title was not drawn";
    const json ink = (*title)["ink"];
    const float x = ink[0], y = ink[1], w = ink[2], h = ink[3];
    EXPECT_TRUE(x >= 0.f && y >= 0.f && x + w <= float(p.width) && y + h <= float(p.height))
        << "title ink " << ink.dump() << " leaves the screen";
    EXPECT_GT(w, 0.3f * float(std::min(p.width, p.height))) << "the title is too small to read";
    auto face = [](Rgb c) { return Near(c, {0xF4, 0xFB, 0xFF}, 24); };
    auto outline = [](Rgb c) { return Near(c, {0x1D, 0x3F, 0x73}, 30); };
    EXPECT_GT(p.Count(x, y, x + w, y + h, face), 0.15f * w * h);
    EXPECT_GT(p.Count(x, y, x + w, y + h, outline), 0.08f * w * h);
  }
  // Follows a money pop-up for `seconds`, drawing every few frames (the ink is what a draw
  // covered), and checks that its words never lie on the money counter's or a shown title's.
  // Returns how many of the drawn frames showed it.
  int FollowPopUp(const std::string& popUp, float seconds) {
    constexpr int EVERY = 6;
    engine::RenderSystem* render = game->GetEngine().Get<engine::RenderSystem>();
    int seen = 0;
    for (int frame = 0; frame < int(seconds * 60.f); frame += EVERY) {
      render->SetDrawOnDemand(false);
      if (!Do({{"cmd", "step"}, {"frames", 1}})) break;
      render->SetDrawOnDemand(true);
      const json state = session->State();
      const json* pop = nullptr;
      std::vector<const json*> kept;  // the counter and the titles
      for (const auto& l : state["labels"]) {
        if (!l["shown"] || !l.contains("ink")) continue;
        if (l["name"] == popUp) pop = &l;
        if (l["name"] == "Total Score" || l["name"] == "Title") kept.push_back(&l);
      }
      if (pop) {
        ++seen;
        for (const json* k : kept)
          EXPECT_FALSE(Overlap((*pop)["ink"], (*k)["ink"]))
              << popUp << " " << (*pop)["ink"].dump() << " covers " << (*k)["path"] << " "
              << (*k)["ink"].dump() << " at frame " << state["frame"];
      }
      if (!Do({{"cmd", "step"}, {"frames", EVERY - 1}})) break;
    }
    return seen;
  }
};

TEST_P(ScreenShapeTest, TheMainScreensFitTheScreen) {
  ASSERT_EQ(_platform->DrawableWidth(), GetParam().width);
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  std::vector<app::control::SectionPlan> plans;
  ASSERT_TRUE(PlansOfCurrentLevel(plans));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 1}}));
  CheckTitle(CheckScreen("tap_to_play"));
  // Without advertisements the multiplier says so when pressed, clear of the buttons.
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Money Multiplier Button"}}));
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  CheckScreen("no_video");
  {
    const json state = session->State();
    const json* notice = Find(state["panels"], "name", "Notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE((*notice)["shown"]);
    for (const auto& b : state["buttons"]) {
      if (!b["shown"]) continue;
      EXPECT_FALSE(Overlap((*notice)["rect"], b["rect"]))
          << "the notice " << (*notice)["rect"].dump() << " covers " << b["path"];
    }
  }
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnTapToPlay"}}));
  EXPECT_GT(FollowPopUp("Expanse Score", 4.f), 10);  // the level's cost
  StartFirstSection();
  if (HasFatalFailure()) return;
  CheckScreen("in_game");
  app::control::LevelBot bot(*session);
  ASSERT_TRUE(bot.PlaySection(plans[0])) << bot.Error();
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}, {"maxFrames", 600}}));
  EXPECT_GT(FollowPopUp("Earned Score", 2.f), 5);  // the reward, until it has flown
  CheckScreen("section_complete");
  // The rest of the level, to the ending in the room view with the guests eating.
  for (size_t s = 0; s < plans.size(); ++s) {
    if (s > 0) {
      ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
      ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));  // the groceries into the basket
      ASSERT_TRUE(bot.PlaySection(plans[s])) << bot.Error();
      ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}, {"maxFrames", 600}}));
      ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 1}}));
    }
    ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Next Button"}}));
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "PassNextSection"}}));
  }
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"event", "OnEndingStarted"}, {"since", "start"}}));
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 6}}));
  EXPECT_GE(PeopleInView(CheckScreen("kitchen_ending")), 2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenShapeTest,
                         ::testing::Values(ScreenShape{540, 960}, ScreenShape{1080, 1920},
                                           ScreenShape{1280, 720}, ScreenShape{540, 1170},
                                           ScreenShape{800, 800}),
                         [](const ::testing::TestParamInfo<ScreenShape>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace render_test
