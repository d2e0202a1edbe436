#pragma once
// UIPainter: draws the canvases, bottom canvas first and in node order within one (later
// siblings on top), batched into as few draw calls as its vertex buffer allows. Screen-space
// canvases go on top of everything; world-space ones are drawn in the scene, depth-tested, as
// flat panels in their canvas node's plane. A world-space canvas with a sortOrder above 0 is
// drawn with the interface instead, in its order among the screen-space canvases, where the
// first camera sees it and over the scene.
#include <GLES3/gl3.h>

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/gl/font_atlas.h"

namespace engine {
class Canvas;
class Node;
class Image;
class Text;
class UIRect;
struct GLFrameStats;
}  // namespace engine

namespace engine::gl {

class UIPainter {
 public:
  UIPainter() = default;
  UIPainter(const UIPainter&) = delete;
  UIPainter& operator=(const UIPainter&) = delete;
  ~UIPainter();

  // `atlas` may be null: texts are then not drawn. It must outlive the painter.
  bool Init(const FontAtlas* atlas, std::string& error);
  void Draw(int screenWidth, int screenHeight, GLFrameStats& stats);     // screen-space canvases
  void DrawWorld(const glm::mat4& viewProjection, GLFrameStats& stats);  // world-space canvases
  // The first camera's view this frame, for world-space canvases drawn with the interface (set
  // by DrawWorld; a frame that keeps its scene sets it here).
  void SetWorldView(const glm::mat4& viewProjection);
  bool DrawsInScene();  // some world-space canvas is drawn in the scene this frame

  static constexpr int MAX_QUADS = 16384;          // per draw call (16-bit indices)
  static constexpr int INITIAL_QUADS = 1024;       // storage grows from this to MAX_QUADS
  static constexpr float STAR_INNER_RATIO = 0.4f;  // valley to point distance from the centre

 private:
  struct Vertex {
    glm::vec2 position;
    glm::vec2 local;  // from the shape's centre, pixels
    glm::vec4 shape;  // half width, half height, corner radius, kind (0 shape, 1 glyph)
    glm::vec4 color;
    glm::vec2 uv;
  };
  struct Line {
    size_t begin, end;
    float width;
  };
  void Begin(const glm::mat4& matrix);
  static bool DrawsWithInterface(const Canvas& canvas);
  void DrawWorldCanvas(const Canvas& canvas, const glm::mat4& viewProjection);
  void Visit(const Node& node);
  Rect RectOf(
      const UIRect& rect) const;  // in the drawing space: pixels, or the world canvas's units
  float ScaleOf(const Node& node) const;  // pixels (or canvas units) per canvas unit of the node
  void AddImage(const Image& image);
  void AddText(const Text& text);
  void AddQuad(const Rect& r, const glm::vec2& center, const glm::vec4& shape,
               const glm::vec4& color, const glm::vec4& uv);
  void Flush();

  const FontAtlas* _atlas = nullptr;
  GLuint _program = 0, _vao = 0, _vbo = 0, _ibo = 0, _texture = 0;
  GLint _uMatrix = -1, _uAtlas = -1;
  glm::vec2 _offset{0.f};  // pixels the node being drawn is moved by (a pressed control sinks)
  const Node* _space = nullptr;  // the world-space canvas being drawn; null for screen space
  glm::mat4 _spaceInverse{1.f};
  glm::mat4 _worldViewProjection{1.f};  // the first camera's this frame, for DrawsWithInterface
  bool _haveWorldView = false;
  std::vector<Vertex> _vertices;
  size_t _vboVertices = 0;  // what the vertex buffer holds
  std::vector<Canvas*> _canvases;
  std::vector<Line> _lines;
  GLFrameStats* _stats = nullptr;
};

}  // namespace engine::gl
