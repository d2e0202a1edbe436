// Every kind of grocery must be told apart by its outline alone, as a player sees it at phone
// size: each kind's look is drawn alone at one fixed view over a plain background, its silhouette
// taken as the pixels that are not background, and every pair of silhouettes compared by their
// overlap (intersection over union). Sheets of the kinds as drawn
// and of their silhouettes are kept in render-artifacts/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "app/options.h"
#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/core/screen.h"
#include "engine/gl/gl.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "game/levels/level_file.h"
#include "tests/render/offscreen_context.h"

namespace render_test {
namespace {

namespace fs = std::filesystem;

// One cell is about 64 pixels across here, as on a phone held upright (nine cells across a
// section about 600 points wide).
constexpr int SIZE = 256;
// Pure magenta: no lit grocery colour comes near it, and the background is cleared unlit.
constexpr engine::Color BACKGROUND{1.f, 0.f, 1.f, 1.f};
// Two kinds are told apart when at least a fifth of the pixels that either covers is covered by
// one only. For two items of one cell (about 4000 pixels each) that is some 800 pixels, a band
// more than three pixels wide all round the outline: clear at a glance, not a shade apart.
constexpr double MAX_OVERLAP = 0.8;

struct Mask {
  std::string kind;
  std::vector<uint8_t> on;    // SIZE * SIZE
  std::vector<uint8_t> rgba;  // the picture it came from
  int Count() const { return int(std::count(on.begin(), on.end(), uint8_t(1))); }
};

double Overlap(const Mask& a, const Mask& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.on.size(); ++i) {
    both += a.on[i] & b.on[i];
    either += a.on[i] | b.on[i];
  }
  return either ? double(both) / double(either) : 1.0;
}

class GrocerySilhouetteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    render_test::OpenOffscreenContext(SIZE, SIZE, _platform, _skipReason);
  }
  static void TearDownTestSuite() { _platform.reset(); }

  void SetUp() override {
    if (!_platform) GTEST_SKIP() << _skipReason;
    engine::Log::SetEcho(false);
    engine::Screen::SetSize(_platform->DrawableWidth(), _platform->DrawableHeight());
    app::AppOptions options;
    options.headless = true;
    options.contentDir = std::string(COLDCELLS_SOURCE_DIR) + "/content";
    options.dataDir = (fs::path(RENDER_WORK_DIR) / "silhouettes").string();
    game = std::make_unique<app::GameSetup>(options);
    engine::GLBackendOptions gl;
    gl.samples = 0;  // hard edges: a pixel is in or out
    gl.cacheFolder = TEST_CACHE_DIR;
    auto attached = _platform->AttachRenderer(game->GetEngine(), gl);
    ASSERT_TRUE(attached) << attached.Error();
  }
  void TearDown() override { game.reset(); }

  // The play view: from the front, 55 degrees down onto the item on its cell, like a section
  // camera.
  void AddViewAndLight() {
    engine::Scene& scene = game->GetEngine().GetScene();
    engine::Node& rig = scene.CreateNode("View");
    rig.SetEulerAngles({55.f, 0.f, 0.f});
    const float distance = 7.5f;
    rig.SetPosition(glm::vec3(0.f, 0.5f, 0.f) - distance * glm::vec3(0.f,
                                                                     -std::sin(glm::radians(55.f)),
                                                                     std::cos(glm::radians(55.f))));
    rig.SetTag(engine::MAIN_CAMERA_TAG);
    auto& camera = rig.AddComponent<engine::Camera>();
    camera.fieldOfView = 30.f;
    camera.backgroundColor = BACKGROUND;
    engine::Node& sun = scene.CreateNode("Sun");
    sun.SetEulerAngles({50.f, -30.f, 0.f});
    sun.AddComponent<engine::Light>();
  }

  Mask Draw(const Levels::GroceryKind& kind) {
    Mask mask{kind.kind, std::vector<uint8_t>(size_t(SIZE) * SIZE, 0), {}};
    auto tpl = game->Content().LoadTemplate(kind.look);
    EXPECT_TRUE(tpl) << kind.look << ": " << (tpl ? "" : tpl.Error());
    if (!tpl) return mask;
    engine::Engine& engine = game->GetEngine();
    auto look = game->Content().Instantiate(**tpl, engine.GetScene());
    EXPECT_TRUE(look) << kind.look;
    if (!look) return mask;
    engine.Frame();
    engine::FrameImage image;
    auto* source = engine.Get<engine::RenderSystem>()->Backend().Pixels();
    EXPECT_TRUE(source && source->ReadFrame(image)) << kind.kind;
    if (image.width == SIZE && image.height == SIZE) {
      mask.rgba = image.rgba;
      for (size_t i = 0; i < mask.on.size(); ++i) {
        const uint8_t* p = &image.rgba[i * 4];
        mask.on[i] = (std::abs(p[0] - 255) + p[1] + std::abs(p[2] - 255)) > 40;
      }
    }
    engine.GetScene().Destroy(*look);
    engine.Frame();
    return mask;
  }

  // Two sheets for a person to look at, four kinds a row in catalogue order: the kinds as drawn,
  // and their silhouettes black on white.
  static void Keep(const std::vector<Mask>& masks) {
    const fs::path dir = fs::path(RENDER_ARTIFACT_DIR).parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    constexpr int COLUMNS = 4;
    const int rows = (int(masks.size()) + COLUMNS - 1) / COLUMNS;
    engine::FrameImage drawn, outlines;
    for (engine::FrameImage* sheet : {&drawn, &outlines}) {
      sheet->width = SIZE * COLUMNS;
      sheet->height = SIZE * rows;
      sheet->rgba.assign(size_t(sheet->width) * sheet->height * 4, 255);
    }
    for (size_t k = 0; k < masks.size(); ++k) {
      if (masks[k].rgba.empty()) continue;
      // Sheets are bottom row first, like the frames; the first kind goes top left.
      const int x0 = int(k % COLUMNS) * SIZE, y0 = (rows - 1 - int(k / COLUMNS)) * SIZE;
      for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
          const size_t from = size_t(y) * SIZE + size_t(x);
          const size_t to = (size_t(y0 + y) * size_t(drawn.width) + size_t(x0 + x)) * 4;
          std::copy_n(&masks[k].rgba[from * 4], 3, &drawn.rgba[to]);
          const uint8_t v = masks[k].on[from] ? 30 : 245;
          outlines.rgba[to] = outlines.rgba[to + 1] = outlines.rgba[to + 2] = v;
        }
    }
    std::string error;
    engine::ScreenCapture::WritePng(drawn, dir / "groceries.png", error);
    engine::ScreenCapture::WritePng(outlines, dir / "grocery_silhouettes.png", error);
  }

  std::unique_ptr<app::GameSetup> game;
  static inline std::unique_ptr<engine::DesktopPlatform> _platform;
  static inline std::string _skipReason;
};

TEST_F(GrocerySilhouetteTest, EveryKindIsToldApartByItsOutline) {
  std::ifstream in(fs::path(COLDCELLS_SOURCE_DIR) / "content" / Levels::CATALOGUE_PATH);
  std::stringstream text;
  text << in.rdbuf();
  auto catalogue = Levels::ParseCatalogue(text.str(), Levels::CATALOGUE_PATH);
  ASSERT_TRUE(catalogue) << catalogue.Error();
  ASSERT_GE(catalogue->kinds.size(), 2u);
  AddViewAndLight();

  std::vector<Mask> masks;
  for (const Levels::GroceryKind& kind : catalogue->kinds) {
    masks.push_back(Draw(kind));
    // Drawn at all, and whole: nothing of it cut off by the picture's edge.
    EXPECT_GT(masks.back().Count(), 1500) << kind.kind << " is hardly drawn";
    for (int i = 0; i < SIZE; ++i) {
      const auto& on = masks.back().on;
      EXPECT_FALSE(on[size_t(i)] || on[size_t(SIZE - 1) * SIZE + size_t(i)] ||
                   on[size_t(i) * SIZE] || on[size_t(i) * SIZE + SIZE - 1])
          << kind.kind << " runs off the view";
      if (HasFailure()) break;
    }
  }
  Keep(masks);
  std::string report;
  for (size_t a = 0; a < masks.size(); ++a)
    for (size_t b = a + 1; b < masks.size(); ++b) {
      const double overlap = Overlap(masks[a], masks[b]);
      EXPECT_LT(overlap, MAX_OVERLAP)
          << masks[a].kind << " and " << masks[b].kind << " have nearly the same outline";
      report += masks[a].kind + "/" + masks[b].kind + " " + std::to_string(overlap) + "\n";
    }
  std::ofstream(fs::path(RENDER_WORK_DIR) / "silhouette-overlaps.txt") << report;
}

}  // namespace
}  // namespace render_test
