#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "render_fixture.h"
#include "section_scene.h"

namespace engine::test {
namespace {

constexpr Color RED{0.9f, 0.2f, 0.2f, 1.f};
constexpr Color GREEN{0.2f, 0.8f, 0.3f, 1.f};
constexpr Color BLUE{0.2f, 0.35f, 0.95f, 1.f};
constexpr Color PANEL{1.f, 0.85f, 0.35f, 1.f};
constexpr Color INK{0.15f, 0.1f, 0.3f, 1.f};

bool RedDominant(Rgb c) { return c.r > 150 && c.r > c.g + 60 && c.r > c.b + 60; }
bool BlueDominant(Rgb c) { return c.b > 150 && c.b > c.r + 60 && c.b > c.g + 40; }

TEST_F(RenderTest, SceneWithBoxesAndPanelDrawsWhereItProjects) {
  AddCameraAndLight();
  AddBox("Red", {-1.5f, 1.5f, 0}, {1.6f, 1.6f, 1.6f}, RED);
  AddBox("Green", {1.5f, 1.5f, 0}, {1.6f, 1.6f, 1.6f}, GREEN);
  AddBox("Floor", {0, -0.2f, 2}, {8, 0.4f, 8}, {0.95f, 0.95f, 0.97f, 1.f});
  MeshRenderer& ball = AddBox("Ball", {0, 3.5f, 0}, {1, 1, 1}, BLUE);
  ball.SetPrimitive({PrimitiveShape::Sphere, glm::vec3(1.2f)});
  Canvas& canvas = AddCanvas();
  Node& panel = AddPanel(canvas.GetNode(), "Panel", {0, -600}, {900, 360}, PANEL,
                         ImageShape::RoundedRect, 48);
  Text& text = AddText(panel, "Hello fridge", {800, 200}, INK, TextAnchor::MiddleCenter);
  text.fontSize = 96;
  Draw("scene");

  // Not blank: the background, the boxes and the panel all differ.
  Rgb background = ToRgb(camera->backgroundColor);
  EXPECT_TRUE(Near(Pixel(5, HEIGHT - 5), background, 2)) << Pixel(5, HEIGHT - 5);
  Rgb red = ProjectedPixel({-1.5f, 1.5f, -0.8f});
  EXPECT_TRUE(RedDominant(red)) << red;
  Rgb green = ProjectedPixel({1.5f, 1.5f, -0.8f});
  EXPECT_TRUE(green.g > 150 && green.g > green.r + 50 && green.g > green.b + 50) << green;

  // The panel is unlit: its own colour exactly, away from the text.
  Rect panelRect = panel.GetComponent<UIRect>()->ScreenRect();
  Rect textRect = text.Rect()->ScreenRect();
  EXPECT_TRUE(Near(PixelAt({panelRect.x + 40, panelRect.Center().y}), ToRgb(PANEL), 1))
      << PixelAt({panelRect.x + 40, panelRect.Center().y});
  // Text pixels fall inside the text's rectangle.
  int ink = CountNear(textRect, ToRgb(INK), 40);
  EXPECT_GT(ink, 500);
  Rect aboveText{panelRect.x, textRect.y + textRect.height, panelRect.width,
                 panelRect.y + panelRect.height - textRect.y - textRect.height};
  EXPECT_EQ(CountNear(aboveText, ToRgb(INK), 40), 0);

  // Boxes of every size share the unit box's instanced batch, the sphere has its own; the
  // shadow pass repeats them.
  const GLFrameStats& stats = backend->LastFrameStats();
  EXPECT_EQ(stats.instances, 4);
  EXPECT_EQ(stats.opaqueBatches, 2);
  EXPECT_EQ(stats.shadowCalls, 2);
  EXPECT_EQ(stats.uiCalls, 1);
}

TEST_F(RenderTest, ColourOverrideChangesTheDrawnColourOnly) {
  AddCameraAndLight();
  MeshRenderer& left = AddBox("Left", {-1.5f, 0, 0}, {2, 2, 2}, RED);
  MeshRenderer& right = AddBox("Right", {1.5f, 0, 0}, {2, 2, 2}, RED);
  auto shared = std::make_shared<Material>("Shared", RED);
  left.SetMaterial(shared);
  right.SetMaterial(shared);
  left.ClearOverrides();
  right.ClearOverrides();
  Draw("override_before");
  EXPECT_TRUE(RedDominant(ProjectedPixel({-1.5f, 0, -1})));
  EXPECT_TRUE(RedDominant(ProjectedPixel({1.5f, 0, -1})));

  right.SetColorOverride(COLOR_PROPERTY, BLUE);
  Draw("override_after");
  EXPECT_TRUE(RedDominant(ProjectedPixel({-1.5f, 0, -1}))) << ProjectedPixel({-1.5f, 0, -1});
  EXPECT_TRUE(BlueDominant(ProjectedPixel({1.5f, 0, -1}))) << ProjectedPixel({1.5f, 0, -1});
  EXPECT_EQ(shared->color, RED);
}

TEST_F(RenderTest, EmissionBrightensASurface) {
  AddCameraAndLight();
  AddBox("Plain", {-1.5f, 0, 0}, {2, 2, 2}, {0.3f, 0.3f, 0.3f, 1.f});
  MeshRenderer& glowing = AddBox("Glowing", {1.5f, 0, 0}, {2, 2, 2}, {0.3f, 0.3f, 0.3f, 1.f});
  glowing.SetColorOverride(EMISSION_COLOR_PROPERTY, {0.f, 0.5f, 0.f, 1.f});
  Draw("emission");
  Rgb plain = ProjectedPixel({-1.5f, 0, -1}), glow = ProjectedPixel({1.5f, 0, -1});
  EXPECT_GT(glow.g, plain.g + 100) << plain << glow;
  EXPECT_NEAR(glow.r, plain.r, 3);
}

// Each point light brightens the wall near it and only there, whichever number of them is lit
// (the shader loops over as many as there are).
TEST_F(RenderTest, PointLightsBrightenOnlyTheWallNearThem) {
  AddCameraAndLight();
  // The sun off: only the ambient and the bulbs light the wall, far from the shoulder at white.
  engine.GetScene().FindNode("Sun")->GetComponent<Light>()->intensity = 0.f;
  AddBox("Wall", {0, 0, 0}, {10, 10, 0.2f}, {0.6f, 0.6f, 0.6f, 1.f});
  const glm::vec3 near[3] = {{-3, 0, -0.2f}, {0, 0, -0.2f}, {3, 0, -0.2f}};
  Draw("point_lights_none");
  Rgb unlit[3];
  for (int i = 0; i < 3; ++i) unlit[i] = ProjectedPixel(near[i]);
  std::vector<Light*> lights;
  for (int i = 0; i < 3; ++i) {
    Node& n = engine.GetScene().CreateNode("Bulb");
    n.SetPosition(near[i] + glm::vec3(0, 0, -0.8f));
    Light& l = n.AddComponent<Light>();
    l.type = LightType::Point;
    l.color = {1.f, 0.6f, 0.2f, 1.f};
    l.intensity = 3.f;
    l.range = 2.5f;  // short of the next light's patch of wall
    lights.push_back(&l);
  }
  struct Case {
    bool on[3];
  };
  for (const Case& c : {Case{{true, false, false}}, Case{{true, false, true}},
                        Case{{true, true, true}}, Case{{false, true, false}}}) {
    for (int i = 0; i < 3; ++i) lights[size_t(i)]->SetEnabled(c.on[i]);
    Draw("point_lights");
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(::testing::Message() << "light " << i << " on " << c.on[i]);
      Rgb p = ProjectedPixel(near[i]);
      if (c.on[i]) {
        EXPECT_GT(p.r, unlit[i].r + 30) << p << unlit[i];
      } else {
        EXPECT_TRUE(Near(p, unlit[i], 2)) << p << unlit[i];
      }
    }
  }
}

TEST_F(RenderTest, BlendItemsAreSeeThroughAndDrawnBackToFront) {
  AddCameraAndLight();
  AddBox("Behind", {0, 0, 2}, {4, 4, 1}, GREEN);
  Draw("blend_reference");
  Rgb behind = ProjectedPixel({0, 0, 1.5f});

  // A half-transparent red pane in front, and a second pane between it and the green box; they
  // are added front first, so only sorting puts them in the right order.
  AddBox("Front", {0, 0, -1}, {2, 2, 0.1f}, {0.9f, 0.1f, 0.1f, 0.5f}, AlphaMode::Blend);
  AddBox("Middle", {0.5f, 0, 0.5f}, {2, 2, 0.1f}, {0.1f, 0.1f, 0.9f, 0.5f}, AlphaMode::Blend);
  Draw("blend");
  Rgb front = ProjectedPixel({-0.6f, 0, -1.2f});  // only the red pane over the green box
  EXPECT_GT(front.r, behind.r + 40) << front << behind;
  EXPECT_GT(front.g, 50) << front;  // green shows through
  EXPECT_LT(front.g, behind.g - 30) << front << behind;
  // Where both panes overlap, the nearer red one is drawn last: red outweighs blue.
  Rgb both = ProjectedPixel({0.4f, 0, -1.2f});
  EXPECT_GT(both.r, both.b) << both;
  EXPECT_EQ(backend->LastFrameStats().blendDraws,
            1);  // one mesh: one instanced call, in sorted order
}

TEST_F(RenderTest, CutoutDropsFragmentsBelowTheCutoff) {
  AddCameraAndLight();
  auto cutout = std::make_shared<Material>("Cut");
  cutout->alphaMode = AlphaMode::Cutout;
  cutout->alphaCutoff = 0.5f;
  MeshRenderer& box = AddBox("Cut", {0, 0, 0}, {2, 2, 2}, {0.9f, 0.1f, 0.1f, 0.3f});
  box.SetMaterial(cutout);
  Draw("cutout");
  EXPECT_TRUE(Near(ProjectedPixel({0, 0, -1}), ToRgb(camera->backgroundColor), 2))
      << ProjectedPixel({0, 0, -1});
}

// The cutout program is built when a cutout is first drawn, frames after the backend started:
// a kept fragment is shaded as the opaque surface would be.
TEST_F(RenderTest, ACutoutFirstDrawnLateIsShadedLikeAnOpaqueSurface) {
  AddCameraAndLight();
  AddBox("Other", {2.5f, 0, 0}, {1, 1, 1}, RED);
  Draw("cutout_late_before");
  auto cutout = std::make_shared<Material>("Cut");
  cutout->alphaMode = AlphaMode::Cutout;
  cutout->alphaCutoff = 0.5f;
  MeshRenderer& box = AddBox("Cut", {-1, 0, 0}, {2, 2, 2}, {0.2f, 0.5f, 0.9f, 0.9f});
  box.SetMaterial(cutout);
  Draw("cutout_late");
  const Rgb kept = ProjectedPixel({-1, 0.3f, -1});
  box.SetMaterial(std::make_shared<Material>("Opaque"));
  Draw("cutout_late_opaque");
  const Rgb opaque = ProjectedPixel({-1, 0.3f, -1});
  EXPECT_FALSE(Near(kept, ToRgb(camera->backgroundColor), 20)) << kept;
  EXPECT_TRUE(Near(kept, opaque, 1)) << kept << opaque;
}

TEST_F(RenderTest, ShadowDarkensTheFloorUnderABox) {
  AddCameraAndLight();
  engine.GetScene().FindNode("Sun")->SetEulerAngles({90.f, 0.f, 0.f});  // straight down
  AddBox("Floor", {0, -1, 0}, {10, 0.2f, 10}, {0.9f, 0.9f, 0.9f, 1.f});
  AddBox("Box", {0, 1, 0}, {1.5f, 1.5f, 1.5f}, RED);
  camera->GetNode().SetPosition({0, 6, -6});
  camera->GetNode().LookAt({0, -1, 0});
  // The camera sees the part of the box's footprint in front of it, in shadow; with the
  // software renderers' cheaper lighting too.
  for (bool lowCost : {false, true}) {
    GLBackendOptions options;
    options.lowCostShading = lowCost;
    UseBackend(options);
    Draw(lowCost ? "shadow_low_cost" : "shadow");
    Rgb lit = ProjectedPixel({3.5f, -0.9f, 0});
    Rgb shaded = ProjectedPixel({0.f, -0.9f, -0.6f});
    EXPECT_GT(lit.r, 150) << lit << " low cost " << lowCost;
    EXPECT_LT(shaded.g, lit.g - 40) << shaded << lit << " low cost " << lowCost;
  }
}

// Scenery marked static is drawn from one merged mesh in one call per pass, and looks as it
// does drawn instanced: colours, a pattern in the object's own frame, a scaled and turned object's
// contact shade. Moving a marked object builds the merged mesh again.
TEST_F(RenderTest, SceneryUnderAStaticBatchIsMergedAndLooksTheSame) {
  AddCameraAndLight();
  camera->GetNode().SetPosition({0, 5, -9});
  camera->GetNode().LookAt({0, 0, 0});
  Node& room = engine.GetScene().CreateNode("Room");
  auto tiles = std::make_shared<Material>("Tiles", Color{0.8f, 0.7f, 0.6f, 1.f});
  tiles->pattern = SurfacePattern::Tiles;
  tiles->patternColor = {0.4f, 0.3f, 0.25f, 1.f};
  tiles->patternScale = 0.7f;
  MeshRenderer& floor = AddBox("Floor", {0.3f, -1.1f, 0}, {9, 0.2f, 7}, {1, 1, 1, 1});
  floor.SetMaterial(tiles);
  floor.ClearOverrides();
  MeshRenderer& box = AddBox("Box", {-2, 0, 0}, {1.5f, 2, 1}, RED);
  box.GetNode().SetEulerAngles({0, 35, 0});
  std::vector<MeshRenderer*> parts{&floor, &box};
  // Three of each shape, so that each draws as an instanced batch when not merged.
  for (float x : {-1.f, 0.5f, 2.f}) {
    MeshRenderer& drum = AddBox("Drum", {x, -0.2f, 0.5f}, {0.9f, 1.6f, 0.9f}, GREEN);
    drum.SetPrimitive({PrimitiveShape::Cylinder, {0.9f, 1.6f, 0.9f}});
    MeshRenderer& ball = AddBox("Ball", {x, 0, 2.5f}, {1, 1, 1}, BLUE);
    ball.SetPrimitive({PrimitiveShape::Sphere, glm::vec3(1.f)});
    ball.GetNode().SetLocalScale({1.2f, 0.8f, 1.2f});
    parts.insert(parts.end(), {&drum, &ball});
  }
  for (MeshRenderer* r : parts) r->GetNode().SetParent(&room);
  AddBox("Loose", {3, 0, -1}, {0.8f, 0.8f, 0.8f}, PANEL);  // not marked: drawn instanced

  const std::vector<uint8_t> instanced = Draw("scenery_instanced").rgba;
  const GLFrameStats before = backend->LastFrameStats();
  room.AddComponent<StaticBatch>();
  Draw("scenery_merged");
  const GLFrameStats& after = backend->LastFrameStats();
  EXPECT_EQ(after.staticItems, 8);
  EXPECT_EQ(after.instances, before.instances);
  EXPECT_EQ(before.opaqueBatches, 3);  // box, cylinder, sphere
  EXPECT_EQ(after.opaqueBatches, 2);   // the loose box, the scenery
  EXPECT_EQ(after.shadowCalls, 2);
  // The same picture, but for rounding where the CPU places a vertex instead of the GPU.
  ASSERT_EQ(frame.rgba.size(), instanced.size());
  size_t differ = 0;
  for (size_t i = 0; i < instanced.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (std::abs(int(frame.rgba[i + k]) - int(instanced[i + k])) > 4) {
        ++differ;
        break;
      }
  EXPECT_LT(differ, instanced.size() / 4 / 1000) << differ << " pixels differ";

  box.GetNode().SetPosition({-2, 0, -4});
  Draw("scenery_moved");
  EXPECT_TRUE(RedDominant(ProjectedPixel({-2, 0, -4.5f}))) << ProjectedPixel({-2, 0, -4.5f});
  EXPECT_FALSE(RedDominant(ProjectedPixel({-2, 0.9f, 0}))) << ProjectedPixel({-2, 0.9f, 0});
  EXPECT_EQ(backend->LastFrameStats().glErrors, 0);
}

// Nothing is drawn for an object no camera sees, unless its shadow may fall into view: then it
// goes into the shadow map only.
// With the depth pre-pass the picture is the same to the bit: the pass places every vertex as
// the shading does, so no surface loses to its own depth (which would leave holes of background
// or of what is behind) and a cutout still shows what is behind its dropped fragments.
TEST_F(RenderTest, ADepthPrePassDrawsTheSamePicture) {
  AddCameraAndLight();
  camera->GetNode().SetPosition({0.5f, 4, -8});
  camera->GetNode().LookAt({0, 0, 0});
  Node& room = engine.GetScene().CreateNode("Room");
  auto tiles = std::make_shared<Material>("Tiles", Color{0.8f, 0.7f, 0.6f, 1.f});
  tiles->pattern = SurfacePattern::Tiles;
  tiles->patternColor = {0.4f, 0.3f, 0.25f, 1.f};
  MeshRenderer& floor = AddBox("Floor", {0, -1.1f, 0}, {9, 0.2f, 7}, {1, 1, 1, 1});
  floor.SetMaterial(tiles);
  floor.ClearOverrides();
  floor.GetNode().SetParent(&room);
  AddBox("Wall", {0, 1, 3}, {9, 4, 0.2f}, GREEN).GetNode().SetParent(&room);
  room.AddComponent<StaticBatch>();
  // Instanced boxes in front of one another and of the scenery, a turned one, a sphere drawn
  // once (merged each frame), a see-through pane and a cutout.
  for (float z : {-1.f, 0.f, 1.f}) AddBox("Box", {0.3f * z, 0, z}, {1.2f, 1.5f, 1.2f}, RED);
  AddBox("Turned", {-2.5f, 0, 0}, {1, 2, 1}, BLUE).GetNode().SetEulerAngles({20, 40, 0});
  AddBox("Ball", {2.5f, 0, 0.5f}, {1, 1, 1}, PANEL)
      .SetPrimitive({PrimitiveShape::Sphere, {1, 1, 1}});
  AddBox("Pane", {1.5f, 0, -2}, {1.5f, 1.5f, 0.1f}, {0.2f, 0.4f, 0.9f, 0.5f}, AlphaMode::Blend);
  MeshRenderer& cutout = AddBox("Cutout", {-1, 0.5f, -2.5f}, {1.5f, 1.5f, 0.1f}, PANEL);
  auto holes = std::make_shared<Material>("Holes", PANEL);
  holes->alphaMode = AlphaMode::Cutout;
  holes->alphaCutoff = 0.5f;
  cutout.SetMaterial(holes);
  cutout.SetColorOverride(COLOR_PROPERTY, {1, 0.85f, 0.35f, 0.2f});  // every fragment dropped

  const std::vector<uint8_t> plain = Draw("depth_pre_pass_off").rgba;
  EXPECT_EQ(backend->LastFrameStats().depthCalls, 0);
  const int callsBefore = backend->LastFrameStats().drawCalls;
  GLBackendOptions options;
  options.depthPrePass = true;
  UseBackend(options);
  Draw("depth_pre_pass_on");
  const GLFrameStats& stats = backend->LastFrameStats();
  EXPECT_EQ(stats.depthCalls, 3);  // the boxes, the merged sphere, the scenery; not the cutout
  EXPECT_EQ(stats.drawCalls, callsBefore + stats.depthCalls);
  EXPECT_EQ(stats.glErrors, 0);
  ASSERT_EQ(frame.rgba.size(), plain.size());
  size_t differ = 0;
  for (size_t i = 0; i < plain.size(); i += 4)
    if (!std::equal(plain.begin() + ptrdiff_t(i), plain.begin() + ptrdiff_t(i + 3),
                    frame.rgba.begin() + ptrdiff_t(i)))
      ++differ;
  EXPECT_EQ(differ, 0u);
}

// Shading the surfaces without a pattern by a program without the pattern code changes nothing
// in the picture; a batch that mixes them takes one more call, one of plain ones none.
TEST_F(RenderTest, PlainSurfacesDrawnApartLookTheSame) {
  AddCameraAndLight();
  camera->GetNode().SetPosition({0, 4, -8});
  camera->GetNode().LookAt({0, 0, 0});
  auto tiles = std::make_shared<Material>("Tiles", Color{0.8f, 0.7f, 0.6f, 1.f});
  tiles->pattern = SurfacePattern::Tiles;
  tiles->patternColor = {0.4f, 0.3f, 0.25f, 1.f};
  tiles->patternScale = 0.4f;
  MeshRenderer& floor = AddBox("Floor", {0, -1.1f, 0}, {9, 0.2f, 7}, {1, 1, 1, 1});
  floor.SetMaterial(tiles);
  floor.ClearOverrides();
  for (float x : {-2.5f, 0.f}) AddBox("Plain", {x, 0, 0}, {1.5f, 2, 1.5f}, RED);
  MeshRenderer& tiled = AddBox("Tiled", {2.5f, 0, 0}, {1.5f, 2, 1.5f}, {1, 1, 1, 1});
  tiled.SetMaterial(tiles);
  tiled.ClearOverrides();
  for (float x : {-2.f, 0.f, 2.f})  // a batch of plain spheres only
    AddBox("Ball", {x, 0.5f, 2.5f}, {1, 1, 1}, BLUE)
        .SetPrimitive({PrimitiveShape::Sphere, {1, 1, 1}});

  GLBackendOptions options;
  options.lowCostShading = true;
  UseBackend(options);
  const std::vector<uint8_t> together = Draw("plain_surfaces_together").rgba;
  const int callsTogether = backend->LastFrameStats().drawCalls;
  options.plainSurfacesApart = true;
  UseBackend(options);
  Draw("plain_surfaces_apart");
  EXPECT_EQ(backend->LastFrameStats().drawCalls, callsTogether + 1);  // the boxes' batch
  EXPECT_EQ(backend->LastFrameStats().glErrors, 0);
  ASSERT_EQ(frame.rgba.size(), together.size());
  size_t differ = 0;
  for (size_t i = 0; i < together.size(); i += 4)
    if (!std::equal(together.begin() + ptrdiff_t(i), together.begin() + ptrdiff_t(i + 3),
                    frame.rgba.begin() + ptrdiff_t(i)))
      ++differ;
  EXPECT_EQ(differ, 0u);
  // The tiled box still shows its grout, the plain ones none.
  EXPECT_FALSE(RedDominant(ProjectedPixel({2.5f, 0, -0.75f}))) << ProjectedPixel({2.5f, 0, -0.75f});
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -0.75f}))) << ProjectedPixel({0, 0, -0.75f});
}

TEST_F(RenderTest, ObjectsOutOfViewAreLeftOutUnlessTheyShadeTheView) {
  AddCameraAndLight();
  engine.GetScene().FindNode("Sun")->SetEulerAngles({90.f, 0.f, 0.f});  // straight down
  camera->GetNode().SetPosition({0, 6, -6});
  camera->GetNode().LookAt({0, -1, 0});
  AddBox("Floor", {0, -1, 0}, {10, 0.2f, 10}, {0.9f, 0.9f, 0.9f, 1.f});
  AddBox("Overhead", {0, 14, 0}, {2, 0.2f, 2}, RED);  // above the view, over the floor
  MeshRenderer& behind = AddBox("Behind", {-40, 1, -40}, {1, 1, 1}, GREEN);
  behind.SetPrimitive({PrimitiveShape::Sphere, glm::vec3(1.f)});
  Draw("culled");
  const GLFrameStats& stats = backend->LastFrameStats();
  EXPECT_EQ(stats.culled, 1);
  EXPECT_EQ(stats.instances, 2);
  EXPECT_EQ(stats.opaqueBatches, 1);  // the sphere's batch is gone with the sphere
  EXPECT_EQ(stats.shadowCalls, 1);
  Rgb lit = ProjectedPixel({3.5f, -0.9f, 0});
  Rgb shaded = ProjectedPixel({0.f, -0.9f, 0.f});
  EXPECT_LT(shaded.g, lit.g - 40) << shaded << lit;
  EXPECT_FALSE(RedDominant(shaded)) << shaded;  // the box itself is not in view
}

TEST_F(RenderTest, ImageShapesHaveCrispRoundedCornersAndCircles) {
  AddCameraAndLight();
  Canvas& canvas = AddCanvas();
  Node& rect = AddPanel(canvas.GetNode(), "Rect", {-250, 400}, {400, 300}, RED);
  Node& rounded = AddPanel(canvas.GetNode(), "Rounded", {250, 400}, {400, 300}, GREEN,
                           ImageShape::RoundedRect, 100);
  Node& circle =
      AddPanel(canvas.GetNode(), "Circle", {0, -200}, {600, 400}, BLUE, ImageShape::Circle);
  Draw("shapes");
  auto corner = [](const Rect& r, float in) { return glm::vec2(r.x + in, r.y + r.height - in); };
  Rect a = rect.GetComponent<UIRect>()->ScreenRect();
  Rect b = rounded.GetComponent<UIRect>()->ScreenRect();
  Rect c = circle.GetComponent<UIRect>()->ScreenRect();
  Rgb background = ToRgb(camera->backgroundColor);
  EXPECT_TRUE(Near(PixelAt(corner(a, 2)), ToRgb(RED), 1)) << PixelAt(corner(a, 2));
  EXPECT_TRUE(Near(PixelAt(corner(b, 4)), background, 2)) << PixelAt(corner(b, 4));  // rounded off
  EXPECT_TRUE(Near(PixelAt({b.x + 4, b.Center().y}), ToRgb(GREEN), 1));
  EXPECT_TRUE(Near(PixelAt(c.Center()), ToRgb(BLUE), 1));
  // The circle has the rect's smaller side as diameter: the rect's left end stays background.
  EXPECT_TRUE(Near(PixelAt({c.x + 10, c.Center().y}), background, 2))
      << PixelAt({c.x + 10, c.Center().y});
  EXPECT_TRUE(Near(PixelAt({c.Center().x - c.height * 0.5f + 4, c.Center().y}), ToRgb(BLUE), 2));
  // Edges are antialiased: along a row through the rounded corner some pixels are in between.
  int between = 0;
  for (int i = 0; i < 60; ++i) {
    Rgb p = PixelAt({b.x + float(i), b.y + b.height - 6.f});
    if (!Near(p, background, 3) && !Near(p, ToRgb(GREEN), 3)) ++between;
  }
  EXPECT_GE(between, 1);
}

TEST_F(RenderTest, CanvasGroupAlphaAndPressedButtonTintTheImage) {
  AddCameraAndLight();
  camera->backgroundColor = Color::Black();
  Canvas& canvas = AddCanvas();
  Node& faded = AddPanel(canvas.GetNode(), "Faded", {-250, 0}, {300, 300}, Color::White());
  faded.AddComponent<CanvasGroup>().alpha = 0.5f;
  Node& button = AddPanel(canvas.GetNode(), "Button", {250, 0}, {300, 300}, Color::White());
  Button& control = button.AddComponent<Button>();
  control.OnPointerDown({0, button.GetComponent<UIRect>()->ScreenRect().Center(), {}, {}});
  ASSERT_TRUE(control.IsPressed());
  Draw("tints");
  Rgb half = PixelAt(faded.GetComponent<UIRect>()->ScreenRect().Center());
  EXPECT_NEAR(half.r, 128, 3);
  Rgb pressed = PixelAt(button.GetComponent<UIRect>()->ScreenRect().Center());
  EXPECT_TRUE(Near(pressed, ToRgb(control.pressedColor), 2)) << pressed;
}

// Every icon is drawn inside its square, covers a fair part of it, and no two look alike: the
// pixels where two icons' coverage differs are a good part of the square.
TEST_F(RenderTest, IconShapesDrawDistinctSilhouettesInsideTheirSquares) {
  AddCameraAndLight();
  camera->backgroundColor = Color::Black();
  Canvas& canvas = AddCanvas();
  const ImageShape icons[] = {ImageShape::Gear,   ImageShape::Speaker, ImageShape::Coin,
                              ImageShape::Strike, ImageShape::Play,    ImageShape::Bell};
  const int count = int(std::size(icons));
  std::vector<Node*> nodes;
  for (int i = 0; i < count; ++i)  // a wide rect: the icon takes the square in its middle
    nodes.push_back(&AddPanel(canvas.GetNode(), "Icon",
                              {float(i % 2) * 500.f - 250.f, 600.f - float(i / 2) * 500.f},
                              {420.f, 300.f}, Color::White(), icons[i]));
  Draw("icons");
  std::vector<std::vector<bool>> masks;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(int(icons[i]));
    const Rect r = nodes[size_t(i)]->GetComponent<UIRect>()->ScreenRect();
    const float side = std::min(r.width, r.height);
    const Rect square{r.Center().x - side * 0.5f, r.Center().y - side * 0.5f, side, side};
    const int inside = CountNear(square, {0, 0, 0}, 40);
    const int everywhere = CountNear(r, {0, 0, 0}, 40);
    const float area = square.width * square.height;
    EXPECT_GT(area - float(inside), 0.1f * area) << "too little of the icon is drawn";
    EXPECT_LT(area - float(inside), 0.8f * area) << "the icon fills its square";
    const float outside = (r.width * r.height - float(everywhere)) - (area - float(inside));
    EXPECT_LT(outside, 0.01f * area) << "ink outside the icon's square";
    std::vector<bool> mask;
    for (int y = int(square.y); y < int(square.y + square.height); y += 2)
      for (int x = int(square.x); x < int(square.x + square.width); x += 2)
        mask.push_back(!Near(Pixel(x, y), {0, 0, 0}, 40));
    masks.push_back(std::move(mask));
  }
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b) {
      const auto& ma = masks[size_t(a)];
      const auto& mb = masks[size_t(b)];
      ASSERT_EQ(ma.size(), mb.size());
      size_t differ = 0;
      for (size_t k = 0; k < ma.size(); ++k) differ += ma[k] != mb[k];
      EXPECT_GT(differ, ma.size() / 8) << "icons " << a << " and " << b << " look alike";
    }
}

// A raised image shows its darker side below it; pressed, it and its children sink onto it.
TEST_F(RenderTest, RaisedButtonShowsItsSideAndSinksWithItsChildrenWhilePressed) {
  AddCameraAndLight();
  camera->backgroundColor = Color::Black();
  Canvas& canvas = AddCanvas();
  Node& button = AddPanel(canvas.GetNode(), "Button", {0, 0}, {400, 200}, Color::White());
  button.GetComponent<Image>()->depth = 40.f;
  Button& control = button.AddComponent<Button>();
  control.pressedColor = Color::White();
  Node& mark = AddPanel(button, "Mark", {0, 0}, {40, 40}, Color(1.f, 0.f, 0.f, 1.f));
  Draw("raised");
  const Rect r = button.GetComponent<UIRect>()->ScreenRect();
  const Rect m = mark.GetComponent<UIRect>()->ScreenRect();
  const float depth = 40.f * canvas.ScaleFactor();
  const Rgb side = ToRgb(Color(0.62f, 0.62f, 0.62f, 1.f));
  EXPECT_TRUE(Near(PixelAt({r.Center().x, r.y - depth * 0.5f}), side, 3))
      << PixelAt({r.Center().x, r.y - depth * 0.5f});
  EXPECT_TRUE(Near(PixelAt({r.Center().x, r.y + r.height - 3}), {255, 255, 255}, 3));
  EXPECT_TRUE(Near(PixelAt(m.Center()), {255, 0, 0}, 3));

  control.OnPointerDown({0, r.Center(), {}, {}});
  ASSERT_TRUE(control.IsPressed());
  Draw("raised_pressed");
  const float sink = depth * Image::PRESSED_SINK;
  // The face's top edge moved down: what was its top is background now; its bottom covers the
  // side, and the child moved with it.
  EXPECT_TRUE(Near(PixelAt({r.Center().x, r.y + r.height - sink * 0.5f}), {0, 0, 0}, 3));
  EXPECT_TRUE(Near(PixelAt({r.Center().x, r.y - sink * 0.5f}), {255, 255, 255}, 3));
  EXPECT_TRUE(Near(PixelAt({m.Center().x, m.Center().y - sink}), {255, 0, 0}, 3));
  EXPECT_FALSE(Near(PixelAt({m.Center().x, m.y + m.height - 2}), {255, 0, 0}, 60));
}

// An outlined title: the outline's colour rings the words, the shadow lies below them, and the
// words' ink is where the face is drawn (the outline does not widen it).
// A backend uploads the shared glyph atlas and lets go of its pixels when the cache file holds
// them; each later backend reads them again (or builds them, when its cache folder is unusable)
// and draws the same words.
TEST_F(RenderTest, EveryLaterBackendStillDrawsTheSameText) {
  Canvas& canvas = AddCanvas();
  AddText(canvas.GetNode(), "cold", {900, 300}, Color::White(), TextAnchor::MiddleCenter).fontSize =
      200;
  std::vector<uint8_t> first;
  for (const char* cache : {"", "", "/proc/no-such-folder", ""}) {
    SCOPED_TRACE(cache);
    GLBackendOptions options;
    options.cacheFolder = cache;  // "": the test programs' own cache
    UseBackend(options);
    ASSERT_TRUE(backend->HasFont());
    Draw("text_again");
    EXPECT_GT(CountNear({0, 0, float(WIDTH), float(HEIGHT)}, {255, 255, 255}, 10), 1000);
    if (first.empty()) first = frame.rgba;
    EXPECT_TRUE(frame.rgba == first);
  }
}

TEST_F(RenderTest, TextOutlineAndShadowAreDrawnUnderTheWords) {
  AddCameraAndLight();
  camera->backgroundColor = Color::Black();
  Canvas& canvas = AddCanvas();
  Text& plain =
      AddText(canvas.GetNode(), "cold", {900, 300}, Color::White(), TextAnchor::MiddleCenter);
  plain.fontSize = 200;
  plain.GetNode().GetComponent<UIRect>()->SetAnchoredPosition({0, 400});
  Text& title =
      AddText(canvas.GetNode(), "cold", {900, 300}, Color::White(), TextAnchor::MiddleCenter);
  title.fontSize = 200;
  title.outlineColor = Color(0.f, 0.f, 1.f, 1.f);
  title.outlineEm = 0.08f;
  title.shadowColor = Color(0.f, 1.f, 0.f, 1.f);
  title.shadowOffset = {0.f, -30.f};
  title.GetNode().GetComponent<UIRect>()->SetAnchoredPosition({0, -300});
  Draw("outlined_text");
  const Rect a = plain.DrawnInk(), b = title.DrawnInk();
  ASSERT_GT(a.width, 0.f);
  EXPECT_NEAR(a.width, b.width, 1.f);
  EXPECT_NEAR(a.height, b.height, 1.f);
  auto count = [&](const Rect& r, Rgb c) {
    const Rect around{r.x - 40.f, r.y - 60.f, r.width + 80.f, r.height + 100.f};
    return CountNear(around, c, 60);
  };
  const int white = count(a, {255, 255, 255});
  EXPECT_EQ(count(a, {0, 0, 255}), 0);
  EXPECT_GT(count(b, {0, 0, 255}), white / 4) << "outline";
  EXPECT_GT(count(b, {0, 255, 0}), white / 10) << "shadow";
  // The shadow shows below the words, not above them.
  const Rect above{b.x, b.y + b.height * 0.8f, b.width, b.height * 0.4f};
  const Rect below{b.x, b.y - b.height * 0.2f, b.width, b.height * 0.4f};
  EXPECT_GT(CountNear(below, {0, 255, 0}, 60), 4 * CountNear(above, {0, 255, 0}, 60));
  EXPECT_GT(count(b, {255, 255, 255}), white * 0.7);
}

// Text alignment: where the ink's centre falls inside a wide, tall rect, for each anchor.
struct AnchorCase {
  TextAnchor anchor;
  int column, row;  // expected third of the rect: 0 left/top .. 2 right/bottom
};

class TextAnchorTest : public RenderTest, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(TextAnchorTest, InkSitsInTheAnchoredThird) {
  AddCameraAndLight();
  camera->backgroundColor = Color::White();
  Canvas& canvas = AddCanvas();
  Text& text = AddText(canvas.GetNode(), "Milk", {900, 900}, Color::Black(), GetParam().anchor);
  text.fontSize = 120;
  Draw("text_anchor_" + std::to_string(static_cast<int>(GetParam().anchor)));
  Rect r = text.Rect()->ScreenRect();
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = int(r.y); y < int(r.y + r.height); ++y)
    for (int x = int(r.x); x < int(r.x + r.width); ++x)
      if (Pixel(x, y).r < 100) {
        sx += x;
        sy += y;
        ++n;
      }
  ASSERT_GT(n, 200);
  int column = int((sx / n - r.x) / r.width * 3);
  int row = int((r.y + r.height - sy / n) / r.height * 3);
  EXPECT_EQ(column, GetParam().column);
  EXPECT_EQ(row, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Anchors, TextAnchorTest,
                         ::testing::Values(AnchorCase{TextAnchor::UpperLeft, 0, 0},
                                           AnchorCase{TextAnchor::UpperCenter, 1, 0},
                                           AnchorCase{TextAnchor::UpperRight, 2, 0},
                                           AnchorCase{TextAnchor::MiddleLeft, 0, 1},
                                           AnchorCase{TextAnchor::MiddleCenter, 1, 1},
                                           AnchorCase{TextAnchor::MiddleRight, 2, 1},
                                           AnchorCase{TextAnchor::LowerLeft, 0, 2},
                                           AnchorCase{TextAnchor::LowerCenter, 1, 2},
                                           AnchorCase{TextAnchor::LowerRight, 2, 2}));

TEST_F(RenderTest, LongTextWrapsInsideItsRect) {
  AddCameraAndLight();
  camera->backgroundColor = Color::White();
  Canvas& canvas = AddCanvas();
  Text& text = AddText(canvas.GetNode(), "Put the groceries away before the timer runs out",
                       {500, 800}, Color::Black(), TextAnchor::UpperLeft);
  text.fontSize = 60;
  Draw("text_wrap");
  Rect r = text.Rect()->ScreenRect();
  Rect right{r.x + r.width, r.y, float(WIDTH) - (r.x + r.width), r.height};
  EXPECT_EQ(CountNear(right, {0, 0, 0}, 100), 0);  // nothing spills out to the right
  Rect thirdLine{r.x, r.y + r.height - 3.f * 72.f * 0.5f, r.width, 36.f};
  EXPECT_GT(CountNear(thirdLine, {0, 0, 0}, 100), 50);  // the words went on to further lines
}

TEST_F(RenderTest, ParticlesDrawAsCameraFacingQuads) {
  AddCameraAndLight();
  camera->backgroundColor = Color::Black();
  Node& n = engine.GetScene().CreateNode("Sparks");
  auto& particles = n.AddComponent<ParticleSystem>();
  particles.playOnAwake = false;
  particles.startSpeed = 0.f;
  particles.startSize = 3.f;
  particles.startLifetime = 10.f;
  particles.startColor = Color{1.f, 0.9f, 0.2f, 1.f};
  particles.shape.enabled = false;
  particles.Emit(1);
  Draw("particles");
  Rgb centre = ProjectedPixel({0, 0, 0});
  EXPECT_GT(centre.r, 200) << centre;
  EXPECT_GT(centre.g, 180) << centre;
  EXPECT_EQ(backend->LastFrameStats().particleCalls, 1);
}

// Vertex storage starts small and grows with the busiest frame: a frame far busier than the first
// still draws everything, in one call each, without a GL error.
TEST_F(RenderTest, ABusierFrameThanTheFirstGrowsTheVertexStorage) {
  AddCameraAndLight();
  camera->backgroundColor = Color::Black();
  Node& n = engine.GetScene().CreateNode("Sparks");
  auto& particles = n.AddComponent<ParticleSystem>();
  particles.playOnAwake = false;
  particles.startSpeed = 0.f;
  particles.startSize = 3.f;
  particles.startLifetime = 10.f;
  particles.startColor = Color{1.f, 0.9f, 0.2f, 1.f};
  particles.shape.enabled = false;
  particles.Emit(1);
  Canvas& canvas = AddCanvas();
  AddPanel(canvas.GetNode(), "First", {0, -800}, {20, 20}, PANEL);
  Draw("busier_frame_first");
  ASSERT_EQ(backend->LastFrameStats().glErrors, 0);

  particles.Emit(1500);
  Node* last = nullptr;
  for (int i = 0; i < 1100; ++i)  // above the sparks, which are at the screen's centre
    last =
        &AddPanel(canvas.GetNode(), "Tile",
                  {-500.f + float(i % 50) * 20.f, 300.f + float(i / 50) * 20.f}, {10, 10}, GREEN);
  Draw("busier_frame");
  const GLFrameStats& stats = backend->LastFrameStats();
  EXPECT_EQ(stats.glErrors, 0);
  EXPECT_EQ(stats.uiCalls, 1);
  EXPECT_EQ(stats.particleCalls, 1);
  EXPECT_GE(stats.uiQuads, 1101);
  EXPECT_TRUE(Near(PixelAt(last->GetComponent<UIRect>()->ScreenRect().Center()), ToRgb(GREEN), 1))
      << PixelAt(last->GetComponent<UIRect>()->ScreenRect().Center());
  Rgb centre = ProjectedPixel({0, 0, 0});
  EXPECT_GT(centre.r, 200) << centre;
}

TEST_F(RenderTest, NoCameraClearsAndStillDrawsTheInterface) {
  Canvas& canvas = AddCanvas();
  Node& panel = AddPanel(canvas.GetNode(), "Panel", {0, 0}, {400, 400}, PANEL);
  Draw("no_camera");
  EXPECT_TRUE(Near(PixelAt(panel.GetComponent<UIRect>()->ScreenRect().Center()), ToRgb(PANEL), 1));
  EXPECT_TRUE(Near(Pixel(2, 2), {0, 0, 0}, 0));
}

TEST_F(RenderTest, ScreenCaptureWritesThePng) {
  AddCameraAndLight();
  AddBox("Box", {0, 0, 0}, {2, 2, 2}, RED);
  std::filesystem::path folder = ArtifactDir();
  std::filesystem::remove(folder / "capture.png");
  CaptureResult result;
  ASSERT_TRUE(ScreenCapture::CaptureToFile(folder, "capture.png",
                                           [&](const CaptureResult& r) { result = r; }));
  engine.Frame();
  EXPECT_TRUE(result.written) << result.message;
  EXPECT_GT(std::filesystem::file_size(folder / "capture.png"), 1000u);
}

TEST_F(RenderTest, ReplacedMeshIsUploadedAgain) {
  AddCameraAndLight();
  MeshRenderer& r = AddBox("Box", {0, 0, 0}, {2, 2, 2}, RED);
  Draw("mesh_before");
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -1})));
  // A mesh of its own, far smaller: the old upload must not be reused.
  r.SetMesh(
      std::make_shared<const MeshData>(Mesh::Generate({PrimitiveShape::Box, {0.2f, 0.2f, 0.2f}})));
  Draw("mesh_after");
  EXPECT_TRUE(Near(ProjectedPixel({0.8f, 0.8f, -1}), ToRgb(camera->backgroundColor), 2));
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -0.1f})));
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

TEST_F(RenderTest, FridgeSectionDrawsInFewCalls) {
  SectionCounts counts = BuildSection(engine.GetScene());
  Draw("fridge_section");
  const GLFrameStats& stats = backend->LastFrameStats();
  EXPECT_EQ(stats.instances + counts.cells, counts.renderers);
  // The unit box, sphere and cylinder, the capsule, the cheese's rounded box, and the five
  // container bases (a rounded box of each one's own size) merged into one mesh; the cells in one
  // call.
  EXPECT_EQ(stats.opaqueBatches, 6);
  EXPECT_EQ(stats.blendDraws, 1);
  EXPECT_EQ(stats.uiCalls, 1);
  EXPECT_LE(stats.drawCalls, 2 * stats.opaqueBatches + 2);
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

TEST_F(RenderTest, WorldSpaceCanvasDrawsInTheSceneBehindNearerObjects) {
  AddCameraAndLight();
  Node& popup = engine.GetScene().CreateNode("Popup");
  popup.SetPosition({0, 1, 0});
  popup.SetLocalScale(glm::vec3(0.01f));
  Canvas& canvas = popup.AddComponent<Canvas>();
  canvas.renderMode = CanvasRenderMode::WorldSpace;
  popup.AddComponent<UIRect>().SetSizeDelta({400, 200});
  Node& panel = AddPanel(popup, "Panel", {0, 0}, {400, 200}, PANEL, ImageShape::RoundedRect, 40);
  panel.GetComponent<UIRect>()->SetAnchorMin({0, 0});
  panel.GetComponent<UIRect>()->SetAnchorMax({1, 1});
  panel.GetComponent<UIRect>()->SetSizeDelta({0, 0});
  AddBox("Blocker", {1.5f, 1, -2}, {1, 1, 1}, BLUE);  // in front of the panel's right end
  Draw("world_canvas");
  EXPECT_TRUE(Near(ProjectedPixel({-1.f, 1.f, 0}), ToRgb(PANEL), 2))
      << ProjectedPixel({-1.f, 1.f, 0});
  EXPECT_TRUE(BlueDominant(ProjectedPixel({1.5f, 1.f, -2.5f})))
      << ProjectedPixel({1.5f, 1.f, -2.5f});
  EXPECT_TRUE(Near(ProjectedPixel({0, 2.5f, 0}), ToRgb(camera->backgroundColor),
                   2));  // above the 2-unit-high panel
}

TEST_F(RenderTest, ASmallerScreenIsDrawnAndReadAtItsSize) {
  AddCameraAndLight();
  AddBox("Box", {0, 0, 0}, {2, 2, 2}, RED);
  Screen::SetSize(300, 500);
  Draw("small_screen");
  EXPECT_EQ(frame.width, 300);
  EXPECT_EQ(frame.height, 500);
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -1})));
  Screen::SetSize(WIDTH, HEIGHT);
  Draw("full_screen_again");
  EXPECT_EQ(frame.width, WIDTH);
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -1})));
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// The same small scene through each drawing path: multisampled or straight into the window,
// with or without the shadow map.
struct PathCase {
  const char* name;
  int samples;
  int shadowMapSize;
  int maxScenePixels = 0;
};

constexpr int QUARTER_SCREEN = 540 * 960 / 4;  // a quarter of the fixture's screen, in pixels

class RenderPathTest : public RenderTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RenderPathTest, DrawsBoxAndPanel) {
  GLBackendOptions options;
  options.samples = GetParam().samples;
  options.shadowMapSize = GetParam().shadowMapSize;
  options.maxScenePixels = GetParam().maxScenePixels;
  UseBackend(options);
  AddCameraAndLight();
  AddBox("Box", {0, 0, 0}, {2, 2, 2}, RED);
  AddBox("Floor", {0, -1.2f, 0}, {8, 0.2f, 8}, Color::White());
  Canvas& canvas = AddCanvas();
  Node& panel = AddPanel(canvas.GetNode(), "Panel", {0, -700}, {600, 200}, PANEL);
  Draw(std::string("path_") + GetParam().name);
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -1}))) << ProjectedPixel({0, 0, -1});
  EXPECT_TRUE(Near(PixelAt(panel.GetComponent<UIRect>()->ScreenRect().Center()), ToRgb(PANEL), 1));
  EXPECT_EQ(backend->LastFrameStats().shadowCalls > 0, GetParam().shadowMapSize > 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderPathTest,
                         ::testing::Values(PathCase{"msaa_shadows", 4, 1024},
                                           PathCase{"plain_shadows", 0, 1024},
                                           PathCase{"msaa_flat", 4, 0},
                                           PathCase{"plain_flat", 0, 0},
                                           PathCase{"scaled_msaa_shadows", 4, 1024, QUARTER_SCREEN},
                                           PathCase{"scaled_flat", 0, 0, QUARTER_SCREEN}));

// Over its pixel budget the scene is drawn smaller and scaled up; the interface on top keeps the
// screen's own resolution, and the frame is read at the screen's size.
TEST_F(RenderTest, ASceneOverItsPixelBudgetIsScaledUpUnderASharpInterface) {
  GLBackendOptions options;
  options.maxScenePixels = WIDTH * HEIGHT / 4;
  UseBackend(options);
  AddCameraAndLight();
  AddBox("Box", {0, 0, 0}, {2, 2, 2}, RED);
  Canvas& canvas = AddCanvas();
  Node& panel = AddPanel(canvas.GetNode(), "Panel", {0, -600}, {400, 200}, PANEL);
  Draw("scaled_scene");
  EXPECT_EQ(frame.width, WIDTH);
  EXPECT_EQ(frame.height, HEIGHT);
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -1}))) << ProjectedPixel({0, 0, -1});
  // Across the panel's left edge: at most one pixel of coverage ramp, as at full resolution; a
  // scaled-up interface would smear it over two or more.
  Rect r = panel.GetComponent<UIRect>()->ScreenRect();
  Rgb background = ToRgb(camera->backgroundColor);
  const int y = int(r.Center().y);
  int between = 0;
  for (int x = int(r.x) - 6; x <= int(r.x) + 6; ++x) {
    Rgb p = Pixel(x, y);
    if (!Near(p, background, 3) && !Near(p, ToRgb(PANEL), 3)) ++between;
  }
  EXPECT_LE(between, 1);
  EXPECT_TRUE(Near(Pixel(int(r.x) - 3, y), background, 3)) << Pixel(int(r.x) - 3, y);
  EXPECT_TRUE(Near(Pixel(int(r.x) + 3, y), ToRgb(PANEL), 1)) << Pixel(int(r.x) + 3, y);
  // The box's outline is scaled up from half the size: its edges ramp over a pixel or more.
  Rgb box = ProjectedPixel({0, 0, -1});
  const int row = int(camera->WorldToScreenPoint({0, 0, -1}).y);
  int ramp = 0;
  for (int x = 0; x < WIDTH; ++x) {
    Rgb p = Pixel(x, row);
    if (!Near(p, background, 6) && !RedDominant(p)) ++ramp;
  }
  EXPECT_GE(ramp, 2) << box;

  // A new screen size makes the scene's framebuffer again.
  Screen::SetSize(WIDTH / 2, HEIGHT / 2);
  Draw("scaled_scene_smaller_screen");
  EXPECT_EQ(frame.width, WIDTH / 2);
  EXPECT_TRUE(RedDominant(ProjectedPixel({0, 0, -1})));
  Screen::SetSize(WIDTH, HEIGHT);
}

TEST_F(RenderTest, WithoutItsFontsTextIsSkippedAndTheRestDraws) {
  GLBackendOptions options;
  options.fontFolder = "/nonexistent/fonts";
  UseBackend(options);
  EXPECT_FALSE(backend->HasFont());
  AddCameraAndLight();
  Canvas& canvas = AddCanvas();
  Node& panel = AddPanel(canvas.GetNode(), "Panel", {0, 0}, {600, 300}, PANEL);
  AddText(panel, "Hello", {500, 200}, INK, TextAnchor::MiddleCenter).fontSize = 120;
  Draw("no_font");
  Rect r = panel.GetComponent<UIRect>()->ScreenRect();
  EXPECT_EQ(CountNear(r, ToRgb(INK), 40), 0);
  EXPECT_TRUE(Near(PixelAt(r.Center()), ToRgb(PANEL), 1));
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// No multisampling, so the scene has a framebuffer of its own that can be kept.
GLBackendOptions Keeping() {
  GLBackendOptions options;
  options.samples = 0;
  options.shadowMapSize = 512;
  return options;
}

// The same, drawing everything every frame: what a kept or partly drawn frame must equal.
GLBackendOptions DrawingEverything() {
  GLBackendOptions options = Keeping();
  options.keepUnchanged = false;
  return options;
}

// A scene drawn into a framebuffer of its own (no multisampling) that would come out as last
// time is only put on screen again, under an interface drawn anew; any change to what it shows
// draws it again, the same as a backend that draws everything every frame: in part when only some
// items changed, whole when the camera, the light or most of the screen did. The shadow map is
// kept when no caster and not the light moved.
TEST_F(RenderTest, AnUnchangedSceneIsKeptAndEveryChangeDrawsItAgain) {
  const GLBackendOptions keeping = Keeping(), redrawing = DrawingEverything();
  UseBackend(keeping);
  AddCameraAndLight();
  camera->GetNode().SetPosition({0.5f, 4, -8});
  camera->GetNode().LookAt({0, 0, 0});
  Node& room = engine.GetScene().CreateNode("Room");
  AddBox("Floor", {0, -1.1f, 0}, {9, 0.2f, 7}, {0.9f, 0.85f, 0.8f, 1.f}).GetNode().SetParent(&room);
  MeshRenderer& wall = AddBox("Wall", {0, 1, 3}, {9, 4, 0.2f}, GREEN);
  wall.GetNode().SetParent(&room);
  room.AddComponent<StaticBatch>();
  MeshRenderer* boxes[3];
  for (int k = 0; k < 3; ++k)
    boxes[k] = &AddBox("Box", {-1.f + 1.5f * float(k), 0, 0}, {1, 1.5f, 1}, RED);
  MeshRenderer& box = *boxes[0];
  MeshRenderer& ball = AddBox("Ball", {-2.5f, 0, -1}, {1, 1, 1}, PANEL);  // drawn once: merged
  ball.SetPrimitive({PrimitiveShape::Sphere, {1, 1, 1}});
  MeshRenderer& pane =
      AddBox("Pane", {1.5f, 0, -2}, {1.5f, 1.5f, 0.1f}, {0.2f, 0.4f, 0.9f, 0.5f}, AlphaMode::Blend);
  Node& edge = AddBox("Edge", {-2.1f, -0.5f, -3.5f}, {1, 1, 1}, GREEN).GetNode();  // half on screen
  // Above the view, its shadow on the floor in front of the boxes.
  Node& overhead = AddBox("Overhead", {2.2f, 6.f, -2.f}, {0.4f, 0.4f, 0.4f}, BLUE).GetNode();
  Canvas& canvas = AddCanvas();
  Image& badge =
      *AddPanel(canvas.GetNode(), "Badge", {0, -400}, {120, 60}, BLUE).GetComponent<Image>();
  Light& sun = *engine.GetScene().FindNode("Sun")->GetComponent<Light>();

  auto drawKept = [&](const std::string& name) {
    Draw(name);
    EXPECT_FALSE(backend->LastFrameStats().sceneKept);
    const std::vector<uint8_t> drawn = frame.rgba;
    Draw(name + "_kept");
    EXPECT_TRUE(backend->LastFrameStats().sceneKept);
    EXPECT_EQ(backend->LastFrameStats().shadowCalls, 0);
    EXPECT_TRUE(frame.rgba == drawn) << "a kept scene differs from the one drawn";
  };
  drawKept("keep_first");

  // Drawn in part: only where what changed was or is, and where its shadow was or is.
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool sceneKept, shadowKept, partial;
  };
  const Change changes[] = {
      {"a box moves",
       [&] {
         box.GetNode().SetPosition({-1.f, 0.3f, 0.2f});
       },
       false, false, true},
      {"a box moves out of its old place",
       [&] {
         box.GetNode().SetPosition({-0.3f, 0.f, -3.f});
       },
       false, false, true},
      {"a box changes colour", [&] { box.SetColorOverride(COLOR_PROPERTY, BLUE); }, false, true,
       true},
      {"the merged ball moves",
       [&] {
         ball.GetNode().SetPosition({-2.5f, 0.4f, -1});
       },
       false, false, true},
      {"the see-through pane moves",
       [&] {
         pane.GetNode().SetPosition({1.f, 0, -2});
       },
       false, true, true},
      {"two boxes far apart move",
       [&] {
         box.GetNode().SetPosition({-1.2f, 0.2f, -3.f});
         boxes[2]->GetNode().SetPosition({2.2f, 0.f, 0.3f});
       },
       false, false, true},
      {"a box at the screen's edge moves",
       [&] {
         edge.SetPosition({-2.2f, -0.3f, -3.5f});
       },
       false, false, true},
      // Never the nearest caster to the light, so that the shadow map's fit stays.
      {"a box out of view moves, its shadow in view",
       [&] {
         overhead.SetPosition({2.4f, 6.f, -2.f});
       },
       false, false, true},
      {"the box out of view goes", [&] { overhead.SetActive(false); }, false, false, true},
      {"the scenery changes colour", [&] { wall.SetColorOverride(COLOR_PROPERTY, RED); }, false,
       false, false},
      {"the camera moves",
       [&] {
         camera->GetNode().SetPosition({3, 6, -6});
         camera->GetNode().LookAt({0, 0, 0});
       },
       false, true, false},  // the map's fit covers every caster here, wherever the camera is
      {"the background changes",
       [&] {
         camera->backgroundColor = {0.3f, 0.3f, 0.35f, 1.f};
       },
       false, true, false},
      {"the light dims", [&] { sun.intensity = 0.6f; }, false, true, false},
      {"the light turns",
       [&] {
         sun.GetNode().SetEulerAngles({60.f, -20.f, 0.f});
       },
       false, false, false},
      {"a box appears",
       [&] {
         AddBox("New", {0, 0, -2}, {0.6f, 0.6f, 0.6f}, GREEN);
       },
       false, false, true},
      {"a box is hidden", [&] { box.GetNode().SetActive(false); }, false, false, true},
      {"the new box goes", [&] { engine.GetScene().FindNode("New")->SetActive(false); }, false,
       false, true},
      {"only the interface changes", [&] { badge.color = PANEL; }, true, true, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const std::vector<uint8_t> before = frame.rgba;
    change.apply();
    Draw(std::string("keep_") + change.what);
    EXPECT_FALSE(frame.rgba == before) << "the change shows nothing";
    EXPECT_EQ(backend->LastFrameStats().sceneKept, change.sceneKept);
    EXPECT_EQ(backend->LastFrameStats().shadowKept, change.shadowKept);
    EXPECT_EQ(backend->LastFrameStats().scenePartial, change.partial);
    const std::vector<uint8_t> kept = frame.rgba;
    UseBackend(redrawing);
    Draw("keep_reference");
    EXPECT_TRUE(frame.rgba == kept) << "differs from the scene drawn whole";
    UseBackend(keeping);
    drawKept(std::string("keep_again_") + change.what);
  }
}

// While some casters move every frame, the depth of those that stayed still is kept in a layer of
// its own and only copied under the moving ones: the picture is the one drawn whole, and a still
// caster that starts moving has the layer drawn again.
TEST_F(RenderTest, TheStillCastersShadowIsKeptWhileOthersMove) {
  const GLBackendOptions keeping = Keeping(), redrawing = DrawingEverything();
  AddCameraAndLight();
  camera->GetNode().SetPosition({0.5f, 5, -8});
  camera->GetNode().LookAt({0, 0, 0});
  Node& room = engine.GetScene().CreateNode("Room");
  AddBox("Floor", {0, -1.1f, 0}, {9, 0.2f, 7}, {0.9f, 0.85f, 0.8f, 1.f}).GetNode().SetParent(&room);
  room.AddComponent<StaticBatch>();
  for (float x : {-2.f, 0.f, 2.f}) AddBox("Box", {x, 0, 1}, {1, 1.5f, 1}, RED);
  Node& box = *engine.GetScene().FindNode("Box");
  MeshRenderer& ball = AddBox("Ball", {-2.5f, 0, -1}, {1, 1, 1}, PANEL);  // drawn once: merged
  ball.SetPrimitive({PrimitiveShape::Sphere, {1, 1, 1}});
  Node& mover = AddBox("Mover", {1, 1, -1}, {0.8f, 0.8f, 0.8f}, BLUE).GetNode();
  Node& moverBall = AddBox("Rolling", {-1, 1, -1.5f}, {0.7f, 0.7f, 0.7f}, GREEN).GetNode();
  moverBall.GetComponent<MeshRenderer>()->SetPrimitive({PrimitiveShape::Sphere, {1, 1, 1}});
  float t = 0.f;
  auto step = [&] {  // the two movers go on moving; everything else stays
    t += 0.05f;
    mover.SetPosition({1 + 0.5f * std::sin(t), 1, -1});
    moverBall.SetPosition({-1, 1 + 0.3f * std::sin(t), -1.5f});
  };
  auto settle = [&] {
    UseBackend(keeping);
    for (int frames = 0; frames < 30; ++frames) {
      step();
      engine.Frame();
    }
  };
  auto sameAsWhole = [&] {
    const std::vector<uint8_t> kept = frame.rgba;
    UseBackend(redrawing);
    Draw("still_shadow_reference");
    EXPECT_TRUE(frame.rgba == kept) << "differs from the frame drawn whole";
  };

  settle();
  step();
  Draw("still_shadow_kept");
  EXPECT_TRUE(backend->LastFrameStats().stillShadowKept);
  EXPECT_EQ(backend->LastFrameStats().shadowCalls, 2);  // the mover's batch, the moving merge
  sameAsWhole();

  settle();
  step();
  box.SetPosition({-2.f, 0.4f, 1});  // still until now
  Draw("still_shadow_redrawn");
  EXPECT_FALSE(backend->LastFrameStats().stillShadowKept);
  sameAsWhole();
}

// Faces that lie in one plane show the one drawn last where their depths tie, so items that swap
// their order, though neither changed, are drawn again.
TEST_F(RenderTest, ItemsThatSwapTheirOrderAreDrawnAgain) {
  const GLBackendOptions keeping = Keeping(), redrawing = DrawingEverything();
  UseBackend(keeping);
  AddCameraAndLight();
  camera->GetNode().SetPosition({0.3f, 2, -6});
  camera->GetNode().LookAt({0, 0, 0});
  AddBox("Floor", {0, -1.1f, 0}, {9, 0.2f, 7}, {0.9f, 0.85f, 0.8f, 1.f});
  // Their fronts in one plane, overlapping.
  Node& first = AddBox("First", {-0.3f, 0, 0}, {1.2f, 1.2f, 1}, RED).GetNode();
  AddBox("Second", {0.3f, 0, 0}, {1.2f, 1.2f, 1}, GREEN);
  AddBox("Mover", {-2.5f, 0, 1}, {0.5f, 0.5f, 0.5f}, BLUE);
  Draw("swap_first");
  Draw("swap_kept");
  ASSERT_TRUE(backend->LastFrameStats().sceneKept);
  first.SetSiblingIndex(first.SiblingIndex() + 1);  // now drawn after the second
  engine.GetScene().FindNode("Mover")->SetPosition({-2.5f, 0.2f, 1});
  Draw("swap_swapped");
  EXPECT_TRUE(backend->LastFrameStats().scenePartial);
  const std::vector<uint8_t> partial = frame.rgba;
  UseBackend(redrawing);
  Draw("swap_reference");
  EXPECT_TRUE(frame.rgba == partial) << "differs from the frame drawn whole";
}

// What moves by itself, and a canvas drawn in the scene, are never kept.
TEST_F(RenderTest, ParticlesAndCanvasesInTheSceneAreDrawnEveryFrame) {
  GLBackendOptions keeping;
  keeping.samples = 0;
  UseBackend(keeping);
  AddCameraAndLight();
  AddBox("Box", {0, 0, 0}, {2, 2, 2}, RED);
  Node& sparks = engine.GetScene().CreateNode("Sparks");
  auto& particles = sparks.AddComponent<ParticleSystem>();
  particles.playOnAwake = false;
  particles.startSpeed = 0.f;
  particles.startLifetime = 10.f;
  particles.shape.enabled = false;
  particles.Emit(1);
  Node& popup = engine.GetScene().CreateNode("Popup");
  popup.SetLocalScale(glm::vec3(0.01f));
  popup.SetActive(false);
  Canvas& canvas = popup.AddComponent<Canvas>();
  canvas.renderMode = CanvasRenderMode::WorldSpace;
  popup.AddComponent<UIRect>().SetSizeDelta({100, 100});
  AddPanel(popup, "Panel", {0, 0}, {100, 100}, PANEL);
  for (int frames = 0; frames < 2; ++frames) Draw("never_kept_particles");
  EXPECT_FALSE(backend->LastFrameStats().sceneKept);
  sparks.SetActive(false);
  popup.SetActive(true);
  for (int frames = 0; frames < 2; ++frames) Draw("never_kept_canvas");
  EXPECT_FALSE(backend->LastFrameStats().sceneKept);
  popup.SetActive(false);
  for (int frames = 0; frames < 2; ++frames) Draw("kept_without_them");
  EXPECT_EQ(backend->LastFrameStats().particleCalls, 0);
  EXPECT_TRUE(backend->LastFrameStats().sceneKept);
}

}  // namespace
}  // namespace engine::test
