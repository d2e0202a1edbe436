/*
 * Follows a renderer from its material and overrides to the draw items a backend receives. A
 * colour is looked up among the renderer's own overrides, then in its material, and is white if
 * neither has it. RenderWorld gathers the live renderers with that colour and a final matrix,
 * while RenderSystem decides whether a frame is gathered and drawn. Blend shape weights change
 * both the local bounds and the matrix. Material JSON and primitive meshes are tested without an
 * engine; the mesh cache is shared by the process, so its test measures growth and not a total.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine {
namespace {

class RendererTest : public ::testing::Test {
 protected:
  Node& MakeNode(const char* name = "n") { return engine.GetScene().CreateNode(name); }
  Engine engine;
};

// ---- materials and overrides ----

TEST_F(RendererTest, ColourOverrideWinsOverMaterialAndClearsBack) {
  // Both renderers point at this one object, so a colour written into the material instead of into
  // the override would show up on the neighbour too.
  auto shared = std::make_shared<Material>("Cell", Color(0.2f, 0.2f, 0.2f, 1));
  auto& a = MakeNode("a").AddComponent<MeshRenderer>();
  auto& b = MakeNode("b").AddComponent<MeshRenderer>();
  a.SetMaterial(shared);
  b.SetMaterial(shared);

  a.SetColorOverride("_Color", Color::Green());
  EXPECT_EQ(a.GetColor("_Color"), Color::Green());
  EXPECT_EQ(b.GetColor("_Color"), shared->color);  // neighbours sharing the material keep theirs
  EXPECT_EQ(shared->color, Color(0.2f, 0.2f, 0.2f, 1));

  a.SetColorOverride("_Color", Color::Red());  // same slot, last write wins
  // A second write to a slot replaces the entry, so repeated recolouring doesn't make the list
  // grow.
  EXPECT_EQ(a.Overrides().Colors().size(), 1u);
  EXPECT_EQ(a.GetColor("_Color"), Color::Red());

  // With two slots filled, clearing one by name must leave the other, while ClearOverrides below
  // empties both.
  a.SetColorOverride("_EmissionColor", Color::White());
  EXPECT_TRUE(a.ClearOverride("_Color"));
  EXPECT_EQ(a.GetColor("_Color"), shared->color);
  EXPECT_EQ(a.GetColor("_EmissionColor"), Color::White());
  a.ClearOverrides();
  EXPECT_EQ(a.GetColor("_EmissionColor"), shared->emissionColor);
  EXPECT_FALSE(a.HasOverride("_EmissionColor"));
}

TEST_F(RendererTest, UnknownPropertyWithoutMaterialIsWhite) {
  auto& r = MakeNode().AddComponent<MeshRenderer>();
  EXPECT_EQ(r.GetColor("_Color"), Color::White());
  r.SetMaterial(std::make_shared<Material>("m", Color::Red()));
  // The material is red but has no such property. The lookup goes on to white and doesn't fall
  // back to the material's main colour.
  EXPECT_EQ(r.GetColor("_Tint"), Color::White());
  r.SetColorOverride("_Tint", Color::Green());
  EXPECT_EQ(r.GetColor("_Tint"), Color::Green());
}

TEST_F(RendererTest, MaterialSwapKeepsOverrides) {
  auto normal = std::make_shared<Material>("Fade", Color(1, 1, 1, 0.5f));
  auto red = std::make_shared<Material>("FadeRed", Color(1, 0, 0, 0.5f));
  auto& r = MakeNode().AddComponent<MeshRenderer>();
  r.SetMaterial(normal);
  r.SetColorOverride("_EmissionColor", Color::Green());
  // Overrides belong to the renderer, so a new material changes only the properties that aren't
  // overridden: the main colour turns red and the emission stays green.
  r.SetMaterial(red);
  EXPECT_EQ(r.SharedMaterial(), red);
  EXPECT_EQ(r.GetColor("_Color"), red->color);
  EXPECT_EQ(r.GetColor("_EmissionColor"), Color::Green());
  EXPECT_EQ(normal->color, Color(1, 1, 1, 0.5f));
}

TEST(MaterialJson, LoadsLibraryAndRejectsBadDataWhole) {
  MaterialLibrary lib;
  std::string error;
  // The error string is filled only for the failure message here; in the cases below its content
  // is itself what is checked.
  ASSERT_TRUE(lib.LoadJson(R"({"materials": [
      {"name": "Cell", "color": [1, 1, 1, 0.5], "alphaMode": "Blend", "smoothness": 0.1},
      {"name": "Glow", "emission": [0, 1, 0], "colors": {"_RimColor": [1, 0, 0]}},
      {"name": "Tiles", "pattern": "Tiles", "patternColor": [0.5, 0.4, 0.3], "patternScale": 2}]})",
                           "mats.json", error))
      << error;
  ASSERT_EQ(lib.Count(), 3u);
  auto cell = lib.Find("Cell");
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->alphaMode, AlphaMode::Blend);
  EXPECT_EQ(cell->color, Color(1, 1, 1, 0.5f));
  auto glow = lib.Find("Glow");
  // The JSON has no switch for emission; giving an emission colour is what turns it on.
  EXPECT_TRUE(glow->emissionEnabled);
  EXPECT_EQ(glow->GetColor("_EmissionColor"), Color(0, 1, 0, 1));
  // Entries under "colors" are stored by property name and read back the same way. Three
  // components are enough, and alpha then becomes 1.
  EXPECT_EQ(glow->GetColor("_RimColor"), Color(1, 0, 0, 1));
  EXPECT_EQ(glow->pattern, SurfacePattern::None);
  auto tiles = lib.Find("Tiles");
  EXPECT_EQ(tiles->pattern, SurfacePattern::Tiles);
  EXPECT_EQ(tiles->patternColor, Color(0.5f, 0.4f, 0.3f, 1));
  EXPECT_EQ(tiles->patternScale, 2.f);

  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"not json", "not valid JSON"},
      {R"({"materials": [{"color": [1, 1, 1]}]})", "$.materials[0].name"},
      {R"({"materials": [{"name": "A", "color": [1, 1]}]})", "$.materials[0].color"},
      {R"({"materials": [{"name": "A", "alphaMode": "Glass"}]})", "alphaMode"},
      {R"({"materials": [{"name": "A", "shine": 1}]})", "unknown material field"},
      {R"({"materials": [{"name": "A", "pattern": "Marble"}]})", "$.materials[0].pattern"},
      {R"({"materials": [{"name": "A", "patternScale": 0}]})", "expected a number above 0"},
      {R"({"materials": [{"name": "A", "patternColor": "red"}]})", "patternColor"},
      {R"({"materials": [{"name": "A"}, {"name": "A"}]})", "defined twice"},
  };
  // A failed load must leave the library as it was, so it starts with one material and must end
  // with one. The duplicate case shows why this needs care: its first "A" is valid alone, yet it
  // must not stay behind when the second is refused.
  for (const auto& c : cases) {
    MaterialLibrary other;
    other.Add(std::make_shared<Material>("Keep"));
    std::string err;
    EXPECT_FALSE(other.LoadJson(c.text, "bad.json", err)) << c.text;
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    // The message has to carry the file name as well as the fault, so that the author can find the
    // right file.
    EXPECT_NE(err.find("bad.json"), std::string::npos) << err;
    EXPECT_EQ(other.Count(), 1u) << "nothing loaded half-way: " << c.text;
  }
}

// ---- visibility and the render world ----

TEST_F(RendererTest, RenderWorldListsDrawnRenderersInSceneOrderWithResolvedColours) {
  auto mat = std::make_shared<Material>("m", Color(0.5f, 0.5f, 0.5f, 1));
  Node& root = MakeNode("root");
  root.SetPosition({1, 0, 0});
  auto& a = root.AddComponent<MeshRenderer>();
  Node& child = engine.GetScene().CreateNode("child", &root);
  child.SetLocalPosition({0, 2, 0});
  auto& b = child.AddComponent<MeshRenderer>();
  b.localOffset = {0, 0, 3};
  b.SetMaterial(mat);
  b.SetColorOverride("_Color", Color::Red());
  auto& hidden = MakeNode("hidden").AddComponent<MeshRenderer>();
  // Three ways of not being drawn follow: the visible flag, a disabled component and an inactive
  // node. With them left out, three of the six renderers remain.
  hidden.visible = false;
  auto& disabled = MakeNode("disabled").AddComponent<MeshRenderer>();
  disabled.SetEnabled(false);
  Node& off = MakeNode("off");
  off.AddComponent<MeshRenderer>();
  off.SetActive(false);
  auto& last = MakeNode("last").AddComponent<SkinnedMeshRenderer>();

  RenderWorld world;
  world.Collect(engine.GetScene());
  ASSERT_EQ(world.Draws().size(), 3u);
  EXPECT_EQ(world.Draws()[0].renderer, &a);
  EXPECT_EQ(world.Draws()[1].renderer, &b);
  // Skinned renderers go into the same list as plain ones, at the place their node has in the
  // scene.
  EXPECT_EQ(world.Draws()[2].renderer, &last);
  EXPECT_EQ(world.Draws()[1].color, Color::Red());
  // This renderer has neither material nor override, so it gets the white fallback.
  EXPECT_EQ(world.Draws()[0].color, Color::White());
  // Sending the local origin through the draw matrix gives the final position: the root's {1, 0,
  // 0}, the child's {0, 2, 0} and the renderer's own offset {0, 0, 3} add up to {1, 2, 3}.
  glm::vec3 origin = glm::vec3(world.Draws()[1].world * glm::vec4(0, 0, 0, 1));
  EXPECT_NEAR(glm::distance(origin, glm::vec3(1, 2, 3)), 0.f, 1e-5f);
  EXPECT_FALSE(hidden.IsDrawn());

  size_t capacity = world.Draws().capacity();
  world.Collect(engine.GetScene());  // a second gather reuses its storage
  EXPECT_EQ(world.Draws().capacity(), capacity);
  EXPECT_EQ(world.Draws().size(), 3u);
}

// A backend that draws: counts its frames.
class CountingBackend final : public RenderBackend {
 public:
  int frames = 0;
  void DrawFrame(const RenderWorld&) override { ++frames; }
};

TEST_F(RendererTest, RenderSystemGathersCamerasAndLightsEachFrame) {
  auto backend = std::make_unique<CountingBackend>();
  // The pointer is taken before ownership moves into the system, which keeps the backend alive; it
  // may be used only while the system exists.
  CountingBackend* counting = backend.get();
  auto& system = engine.AddSystem(std::make_unique<RenderSystem>(std::move(backend)));
  Node& cam = MakeNode("cam");
  // The camera created first gets the higher depth, so sorting by depth gives the opposite of
  // scene order and the two can't be confused.
  cam.AddComponent<Camera>().depth = 1;
  Node& cam2 = MakeNode("cam2");
  cam2.AddComponent<Camera>().depth = -1;
  Node& sun = MakeNode("sun");
  // Lights shine along their node's forward axis. A pitch of 90 degrees turns forward from +z to
  // straight down, hence the y of -1 below.
  sun.SetEulerAngles({90, 0, 0});
  sun.AddComponent<Light>();
  engine.Frame();
  ASSERT_EQ(system.World().Cameras().size(), 2u);
  EXPECT_EQ(system.World().Cameras()[0].camera, cam2.GetComponent<Camera>());  // by depth
  ASSERT_EQ(system.World().Lights().size(), 1u);
  EXPECT_NEAR(system.World().Lights()[0].direction.y, -1.f, 1e-5f);
  EXPECT_EQ(counting->frames, 1);
}

TEST_F(RendererTest, OnDemandRenderSystemDrawsOnlyWhenAskedOrCapturing) {
  auto backend = std::make_unique<CountingBackend>();
  CountingBackend* counting = backend.get();
  auto& system = engine.AddSystem(std::make_unique<RenderSystem>(std::move(backend)));
  system.SetDrawOnDemand(true);
  MakeNode("box").AddComponent<MeshRenderer>();
  system.DrawSkippedFrame();  // no frame has run: nothing to draw
  EXPECT_EQ(counting->frames, 0);
  // Three frames run and none is drawn; the backend's count stays at 0 until a draw is asked for.
  engine.Frames(3);
  EXPECT_EQ(counting->frames, 0);
  // Draws the latest frame once, however many went by undrawn, so the count goes from 0 to 1 and
  // the repeated call adds nothing.
  system.DrawSkippedFrame();
  system.DrawSkippedFrame();  // already drawn
  EXPECT_EQ(counting->frames, 1);
  EXPECT_EQ(system.World().Draws().size(), 1u);
  // A pending capture makes the next frame draw by itself, taking the count to 2. That frame then
  // counts as drawn, so the last call has nothing left to do.
  system.RequestCapture("unused.png", {});
  engine.Frame();
  EXPECT_EQ(counting->frames, 2);
  system.DrawSkippedFrame();  // the capture's frame was drawn
  EXPECT_EQ(counting->frames, 2);
}

TEST_F(RendererTest, HeadlessRenderSystemGathersOnlyForAPendingCapture) {
  // Built without a backend, so there is nobody to hand a draw list to and an ordinary frame
  // leaves the world empty.
  auto& system = engine.AddSystem(std::make_unique<RenderSystem>());
  MakeNode("cam").AddComponent<Camera>();
  MakeNode("box").AddComponent<MeshRenderer>();
  engine.Frame();
  EXPECT_TRUE(system.World().Cameras().empty());
  EXPECT_TRUE(system.World().Draws().empty());
  // The capture needs a gathered scene, so this request alone makes the next frame fill the lists,
  // even without a backend.
  system.RequestCapture("unused.png", {});
  engine.Frame();
  EXPECT_EQ(system.World().Cameras().size(), 1u);
  EXPECT_EQ(system.World().Draws().size(), 1u);
}

// ---- blend shapes ----

TEST_F(RendererTest, BlendShapeWeightsClampAndBadIndexIsIgnored) {
  auto& r = MakeNode().AddComponent<SkinnedMeshRenderer>();
  r.SetBlendShapes({{"width", 0, 1.f, 0.f, 0.f}, {"height", 1, 1.f, -1.f, 0.f}});
  struct Case {
    // Weights are held to 0..100, and a value inside that range is kept exactly. NaN needs a rule
    // of its own, since it fails every ordered comparison and could slip through a plain clamp; it
    // becomes 0.
    float in, out;
  } cases[] = {{50, 50}, {-5, 0}, {250, 100}, {2.25f, 2.25f}, {NAN, 0}};
  for (const auto& c : cases) {
    r.SetBlendShapeWeight(1, c.in);
    EXPECT_EQ(r.GetBlendShapeWeight(1), c.out) << c.in;
  }
  r.SetBlendShapeWeight(7, 10);  // warns, changes nothing
  EXPECT_EQ(r.GetBlendShapeWeight(7), 0.f);
  // -1 is also what the name lookup returns for an unknown shape, so passing that result on reads
  // a weight of 0.
  EXPECT_EQ(r.GetBlendShapeWeight(-1), 0.f);
  EXPECT_EQ(r.GetBlendShapeIndex("height"), 1);
  EXPECT_EQ(r.GetBlendShapeIndex("depth"), -1);
}

TEST_F(RendererTest, BlendShapesStretchBoundsAboutTheirAnchor) {
  auto& r = MakeNode().AddComponent<SkinnedMeshRenderer>();
  r.SetPrimitive({PrimitiveShape::Box, {1, 1, 1}});
  // Width grows about the centre, 100 units at weight 100; height grows up from the bottom.
  r.SetBlendShapes({{"width", 0, 100.f, 0.f, 0.f}, {"height", 1, 2.f, -1.f, 0.f}});
  Bounds base = r.LocalBounds();
  EXPECT_EQ(base.Size(), glm::vec3(1, 1, 1));

  r.SetBlendShapeWeight(0, 2);   // 1 + 100 * 2 / 100 = 3 wide
  r.SetBlendShapeWeight(1, 50);  // 1 + 2 * 0.5 = 2 high, bottom stays at -0.5
  Bounds b = r.LocalBounds();
  EXPECT_NEAR(b.Size().x, 3.f, 1e-5f);
  EXPECT_NEAR(b.center.x, 0.f, 1e-5f);
  EXPECT_NEAR(b.Size().y, 2.f, 1e-5f);
  // An anchor of -1 fixes the lower face, so all the growth goes upwards and the centre moves from
  // 0 to 0.5.
  EXPECT_NEAR(b.Min().y, -0.5f, 1e-5f);
  EXPECT_NEAR(b.Size().z, 1.f, 1e-5f);
  // The base bounds ignore the weights, so the undeformed size can still be read while a shape is
  // applied.
  EXPECT_EQ(r.BaseBounds().Size(), glm::vec3(1, 1, 1));

  // The backend sees the same deformation in the draw matrix.
  RenderWorld world;
  world.Collect(engine.GetScene());
  ASSERT_EQ(world.Draws().size(), 1u);
  // Takes the box's upper right edge through the matrix. x scales about the centre, 0.5 * 3 = 1.5;
  // y scales about the bottom, -0.5 + (0.5 + 0.5) * 2 = 1.5.
  glm::vec3 top = glm::vec3(world.Draws()[0].world * glm::vec4(0.5f, 0.5f, 0, 1));
  EXPECT_NEAR(top.x, 1.5f, 1e-5f);
  EXPECT_NEAR(top.y, 1.5f, 1e-5f);
}

// ---- primitive meshes ----

TEST(PrimitiveMesh, EveryShapeIsClosedOutwardWoundAndFitsItsSize) {
  const PrimitiveDesc descs[] = {
      {PrimitiveShape::Box, {1, 2, 3}},
      {PrimitiveShape::RoundedBox, {1, 2, 3}, 0.25f},
      {PrimitiveShape::RoundedBox, {1, 1, 1}, 0.5f},  // radius up to half a side: a sphere
      {PrimitiveShape::Cylinder, {1, 2, 1}},
      {PrimitiveShape::Sphere, {1, 1, 1}},
      {PrimitiveShape::Capsule, {1, 2, 1}},
      {PrimitiveShape::Quad, {2, 1, 0}},
  };
  for (const auto& d : descs) {
    SCOPED_TRACE(static_cast<int>(d.shape));
    MeshData m = Mesh::Generate(d);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.uvs.size(), m.positions.size());
    // Not every shape uses all three sizes: a sphere takes x for each axis, and the cylinder and
    // capsule below take x for their depth as well.
    glm::vec3 expectSize = d.shape == PrimitiveShape::Sphere ? glm::vec3(d.size.x) : d.size;
    if (d.shape == PrimitiveShape::Cylinder || d.shape == PrimitiveShape::Capsule)
      expectSize.z = d.size.x;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(m.bounds.Size()[a], expectSize[a], 1e-4f) << a;
    EXPECT_NEAR(glm::length(m.bounds.center), 0.f, 1e-5f);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      const glm::vec3 &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]],
                      &c = m.positions[m.indices[i + 2]];
      // The cross product points to the side from which the triangle's corners run
      // counter-clockwise. It must agree with the stored normal, or the face would be lit from one
      // side and wound for the other.
      glm::vec3 g = glm::cross(b - a, c - a);
      glm::vec3 n = m.normals[m.indices[i]];
      ASSERT_GT(glm::dot(g, n), 0.f) << "triangle " << i / 3 << " wound inwards";
      // These solids are convex and centred on the origin, so an outward face has its middle on
      // the same side as its normal. The quad lies in a plane through the origin, where this
      // product is 0, so it is left out.
      if (d.shape != PrimitiveShape::Quad) {
        ASSERT_GT(glm::dot((a + b + c) / 3.f, g), 0.f) << "triangle " << i / 3;
      }
    }
    for (const auto& n : m.normals) ASSERT_NEAR(glm::length(n), 1.f, 1e-4f);
  }
}

TEST(PrimitiveMesh, EqualParametersShareOneCachedMesh) {
  // Other tests may already have put meshes in the cache, so only the difference from this count
  // has a meaning.
  size_t before = Mesh::CachedCount();
  auto a = Mesh::Primitive({PrimitiveShape::Cylinder, {0.3f, 0.7f, 0.3f}, 0.1f, 12});
  auto b =
      Mesh::Primitive({PrimitiveShape::Cylinder, {0.3f, 0.7f, 0.3f}, 0.4f, 12});  // radius unused
  // Only the last value differs, 13 against 12. A cylinder uses that one, so it needs a mesh of
  // its own.
  auto c = Mesh::Primitive({PrimitiveShape::Cylinder, {0.3f, 0.7f, 0.3f}, 0.1f, 13});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Three requests add two meshes: the first two share one, because a corner radius that the shape
  // ignores must not make a separate entry.
  EXPECT_EQ(Mesh::CachedCount(), before + 2);
}

}  // namespace
}  // namespace engine
