#pragma once
// UIPainter: draws the screen-space canvases, bottom canvas first and in node order within one
// (later siblings on top), batched into as few draw calls as its vertex buffer allows.
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/geometry.h"
#include "engine/gl/font_atlas.h"

namespace engine {
class Canvas;
class Node;
class Image;
class Text;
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
  void Draw(int screenWidth, int screenHeight, GLFrameStats& stats);

  static constexpr int MAX_QUADS = 16384;  // per draw call (16-bit indices)

 private:
  struct Vertex {
    glm::vec2 position;
    glm::vec2 local;   // from the shape's centre, pixels
    glm::vec4 shape;   // half width, half height, corner radius, kind (0 shape, 1 glyph)
    glm::vec4 color;
    glm::vec2 uv;
  };
  struct Line {
    size_t begin, end;
    float width;
  };
  void Visit(const Node& node);
  void AddImage(const Image& image);
  void AddText(const Text& text);
  void AddQuad(const Rect& r, const glm::vec2& center, const glm::vec4& shape, const glm::vec4& color,
               const glm::vec4& uv);
  void Flush();

  const FontAtlas* _atlas = nullptr;
  GLuint _program = 0, _vao = 0, _vbo = 0, _ibo = 0, _texture = 0;
  GLint _uScreenSize = -1, _uAtlas = -1;
  std::vector<Vertex> _vertices;
  std::vector<Canvas*> _canvases;
  std::vector<Line> _lines;
  GLFrameStats* _stats = nullptr;
};

}  // namespace engine::gl
