#pragma once
// One offscreen GL context for the whole test program (SDL's offscreen driver: no display
// needed), an engine drawing with the GL backend, and helpers to build a small scene and read
// back pixels. Tests skip, saying why, only when no OpenGL ES 3 context can be made at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/core.h"
#include "engine/gl/gl.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace engine::test {

struct Rgb {
  int r, g, b;
};

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int WIDTH = 540, HEIGHT = 960;

  static void SetUpTestSuite();
  static void TearDownTestSuite() { _platform.reset(); }

  void SetUp() override;
  void TearDown() override { Screen::SetSize(1080, 1920); }

  // Replaces the backend with one made with these options (and the tests' glyph cache).
  void UseBackend(const GLBackendOptions& options);
  static GLBackendOptions WithCache(GLBackendOptions options);
  // A camera at (0, 0, -10) looking along +z with a pale background, and a directional light.
  void AddCameraAndLight();
  MeshRenderer& AddBox(const std::string& name, glm::vec3 position, glm::vec3 size, Color color,
                       AlphaMode mode = AlphaMode::Opaque);
  Canvas& AddCanvas();
  Node& AddPanel(Node& parent, const std::string& name, glm::vec2 position, glm::vec2 size,
                 Color color, ImageShape shape = ImageShape::Rect, float radius = 0.f);
  Text& AddText(Node& parent, const std::string& text, glm::vec2 size, Color color,
                TextAnchor anchor);

  // Draws one frame and reads it back; saves it as <name>.png among the render artefacts.
  const FrameImage& Draw(const std::string& name);
  Rgb Pixel(int x, int y) const;  // origin lower-left, like Screen
  Rgb PixelAt(glm::vec2 p) const { return Pixel(int(p.x), int(p.y)); }
  Rgb ProjectedPixel(glm::vec3 world) const;
  // Pixels inside `r` (shrunk by `inset`) within `tolerance` of `c` per channel.
  int CountNear(const Rect& r, Rgb c, int tolerance, float inset = 0.f) const;

  static std::filesystem::path ArtifactDir();

  Engine engine;
  RenderSystem* render = nullptr;
  GLBackend* backend = nullptr;
  Camera* camera = nullptr;
  FrameImage frame;
  std::shared_ptr<Material> blendMaterial;

  static inline std::unique_ptr<DesktopPlatform> _platform;
  static inline std::string _skipReason;
};

inline Rgb ToRgb(Color c) {
  return {int(c.r * 255.f + 0.5f), int(c.g * 255.f + 0.5f), int(c.b * 255.f + 0.5f)};
}
inline bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
inline std::ostream& operator<<(std::ostream& os, Rgb c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace engine::test
