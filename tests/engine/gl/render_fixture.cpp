/*
 * Opens one offscreen platform for the tests, attaches a renderer to each test's engine, and
 * offers helpers that build a small scene, draw it and read colours back. A test adds nodes first,
 * then calls Draw, which fills the shared frame that the pixel helpers sample. Where no context
 * can be made, the tests skip with the stored reason.
 */
#include "render_fixture.h"

namespace engine::test {

// A platform already open, or a failure already recorded, ends this at once, so opening is tried
// only once.
void RenderTest::SetUpTestSuite() {
  if (_platform || !_skipReason.empty()) return;
  auto opened = DesktopPlatform::Open(WindowOptions::Offscreen(WIDTH, HEIGHT));
  if (!opened)
    _skipReason = "no OpenGL ES 3 context can be made here: " + opened.Error();
  else
    _platform = std::move(*opened);
}

void RenderTest::SetUp() {
  if (!_platform) GTEST_SKIP() << _skipReason;
  Screen::SetSize(_platform->DrawableWidth(), _platform->DrawableHeight());
  auto attached = _platform->AttachRenderer(engine, WithCache({}));
  ASSERT_TRUE(attached) << attached.Error();
  render = engine.Get<RenderSystem>();
  backend = dynamic_cast<GLBackend*>(&render->Backend());
  ASSERT_NE(backend, nullptr);
  blendMaterial = std::make_shared<Material>("Glass");
  blendMaterial->alphaMode = AlphaMode::Blend;
}

GLBackendOptions RenderTest::WithCache(GLBackendOptions options) {
  // Building the distance-field glyphs is most of a short test's time; every test program
  // reads them back from one cache, as the game's starts do.
  if (options.cacheFolder.empty()) options.cacheFolder = TEST_CACHE_DIR;
  return options;
}

void RenderTest::UseBackend(const GLBackendOptions& options) {
  auto created = GLBackend::Create(WithCache(options));
  ASSERT_TRUE(created) << created.Error();
  // The raw pointer has to be taken before the move on the next line empties the owner.
  backend = created->get();
  render->SetBackend(std::move(*created));
}

std::filesystem::path RenderTest::ArtifactDir() {
  std::filesystem::path dir = RENDER_ARTIFACTS_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

void RenderTest::AddCameraAndLight() {
  Node& cam = engine.GetScene().CreateNode("Camera");
  cam.SetTag(MAIN_CAMERA_TAG);
  cam.SetPosition({0, 0, -10});
  camera = &cam.AddComponent<Camera>();
  camera->backgroundColor = {0.86f, 0.93f, 0.98f, 1.f};
  Node& sun = engine.GetScene().CreateNode("Sun");
  sun.SetEulerAngles({50.f, -30.f, 0.f});
  sun.AddComponent<Light>();
}

MeshRenderer& RenderTest::AddBox(const std::string& name, glm::vec3 position, glm::vec3 size,
                                 Color color, AlphaMode mode) {
  Node& n = engine.GetScene().CreateNode(name);
  n.SetPosition(position);
  auto& r = n.AddComponent<MeshRenderer>();
  r.SetPrimitive({PrimitiveShape::Box, size});
  // Blended boxes share one material and differ only by the colour override below; other boxes
  // each get their own.
  auto material = mode == AlphaMode::Blend ? blendMaterial : std::make_shared<Material>(name);
  r.SetMaterial(material);
  r.SetColorOverride(COLOR_PROPERTY, color);
  return r;
}

Canvas& RenderTest::AddCanvas() {
  Node& n = engine.GetScene().CreateNode("Canvas");
  return n.AddComponent<Canvas>();
}

Node& RenderTest::AddPanel(Node& parent, const std::string& name, glm::vec2 position,
                           glm::vec2 size, Color color, ImageShape shape, float radius) {
  Node& n = engine.GetScene().CreateNode(name, &parent);
  auto& rect = n.AddComponent<UIRect>();
  rect.SetAnchoredPosition(position);
  rect.SetSizeDelta(size);
  auto& image = n.AddComponent<Image>();
  image.color = color;
  image.shape = shape;
  image.cornerRadius = radius;
  return n;
}

Text& RenderTest::AddText(Node& parent, const std::string& text, glm::vec2 size, Color color,
                          TextAnchor anchor) {
  Node& n = engine.GetScene().CreateNode("Text", &parent);
  auto& rect = n.AddComponent<UIRect>();
  rect.SetSizeDelta(size);
  auto& t = n.AddComponent<Text>();
  t.text = text;
  t.color = color;
  t.alignment = anchor;
  return t;
}

// Returns the shared frame by reference, so the next Draw changes what an earlier result shows.
// The checks are EXPECTs, so a GL error still leaves a picture to look at.
const FrameImage& RenderTest::Draw(const std::string& name) {
  Canvas::UpdateAllLayouts();
  engine.Frame();
  EXPECT_EQ(backend->LastFrameStats().glErrors, 0);
  EXPECT_TRUE(backend->ReadFrame(frame));
  std::string error;
  EXPECT_TRUE(ScreenCapture::WritePng(frame, ArtifactDir() / (name + ".png"), error)) << error;
  return frame;
}

// Needs a drawn frame. Coordinates outside it take the nearest edge pixel: in a frame 100 wide, x
// = 120 reads column 99. Four bytes per pixel put (2, 1) at byte 408; alpha is dropped.
Rgb RenderTest::Pixel(int x, int y) const {
  x = std::clamp(x, 0, frame.width - 1);
  y = std::clamp(y, 0, frame.height - 1);
  const uint8_t* p = frame.rgba.data() + (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
  return {p[0], p[1], p[2]};
}

// Needs AddCameraAndLight first, as that sets the camera. A point off the screen gives an edge
// pixel.
Rgb RenderTest::ProjectedPixel(glm::vec3 world) const {
  glm::vec3 s = camera->WorldToScreenPoint(world);
  return Pixel(int(s.x), int(s.y));
}

// Bounds are truncated and the end is exclusive: x = 10, width 20 and inset 2 test columns 12 to
// 27. An inset of half the size or more counts nothing.
int RenderTest::CountNear(const Rect& r, Rgb c, int tolerance, float inset) const {
  int count = 0;
  for (int y = int(r.y + inset); y < int(r.y + r.height - inset); ++y)
    for (int x = int(r.x + inset); x < int(r.x + r.width - inset); ++x)
      if (Near(Pixel(x, y), c, tolerance)) ++count;
  return count;
}

}  // namespace engine::test
