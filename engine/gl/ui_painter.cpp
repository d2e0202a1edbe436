/*
 * Turns the canvases' images and texts into quads and draws them in batches with one program,
 * vertex array and atlas texture, all created by Init. In a frame, DrawWorld (or SetWorldView)
 * comes before Draw, which needs the camera's view for world-space canvases drawn with the
 * interface. Both walk the nodes with Visit; AddImage and AddText pass their quads to AddQuad, and
 * Flush sends the collected vertices. A batch has one matrix, so it must be flushed before Begin
 * sets another.
 */
#include "engine/gl/ui_painter.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "engine/core/node.h"
#include "engine/gl/gl_backend.h"
#include "engine/gl/gl_program.h"
#include "engine/ui/ui.h"

namespace engine::gl {
namespace {

glm::vec4 Multiply(const Color& a, const Color& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

int FontIndex(const std::string& name, int fontCount) {
  bool bold = name.find("Bold") != std::string::npos || name.find("bold") != std::string::npos;
  return bold && fontCount > 1 ? 1 : 0;
}

// The interface shader's number for an icon shape; 0 for the other shapes.
float IconKind(ImageShape shape) {
  // The numbers must match what UI_FS expects. They start at 3 because 0 stands for rectangles and
  // circles, 1 for glyphs and 2 for stars; 0 here sends AddImage on to those other shapes.
  switch (shape) {
    case ImageShape::Gear:
      return 3.f;
    case ImageShape::Speaker:
      return 4.f;
    case ImageShape::Coin:
      return 5.f;
    case ImageShape::Strike:
      return 6.f;
    case ImageShape::Play:
      return 7.f;
    case ImageShape::Bell:
      return 8.f;
    default:
      return 0.f;
  }
}

}  // namespace

// The GL context must still be current. GL ignores the name 0, so a painter whose Init failed
// halfway can be destroyed too.
UIPainter::~UIPainter() {
  glDeleteProgram(_program);
  glDeleteVertexArrays(1, &_vao);
  glDeleteBuffers(1, &_vbo);
  glDeleteBuffers(1, &_ibo);
  glDeleteTextures(1, &_texture);
}

bool UIPainter::Init(const FontAtlas* atlas, std::string& error) {
  _atlas = atlas;
  _program = BuildProgram(UI_VS, UI_FS, "interface", error);
  if (!_program) return false;
  _uMatrix = glGetUniformLocation(_program, "u_matrix");
  _uAtlas = glGetUniformLocation(_program, "u_atlas");

  glGenVertexArrays(1, &_vao);
  glGenBuffers(1, &_vbo);
  glGenBuffers(1, &_ibo);
  glBindVertexArray(_vao);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  _vboVertices = size_t(INITIAL_QUADS) * 4;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(Vertex) * _vboVertices), nullptr,
               GL_DYNAMIC_DRAW);
  // glVertexAttribPointer records the buffer bound at the time, so _vbo must be bound first. Slots
  // and float counts must agree with both Vertex and UI_VS.
  auto attribute = [](GLuint slot, GLint count, size_t offset) {
    glEnableVertexAttribArray(slot);
    glVertexAttribPointer(slot, count, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offset));
  };
  attribute(0, 2, offsetof(Vertex, position));
  attribute(1, 2, offsetof(Vertex, local));
  attribute(2, 4, offsetof(Vertex, shape));
  attribute(3, 4, offsetof(Vertex, color));
  attribute(4, 2, offsetof(Vertex, uv));
  // The indices never change, since each quad is four vertices in the same order: quad 2 uses 8,
  // 9, 10 and 8, 10, 11. The last quad ends at vertex 65535, the most a uint16_t holds, so
  // MAX_QUADS cannot grow without wider indices.
  std::vector<uint16_t> indices(size_t(MAX_QUADS) * 6);
  for (size_t q = 0; q < size_t(MAX_QUADS); ++q) {
    auto v = static_cast<uint16_t>(q * 4);
    uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
    std::copy_n(quad, 6, indices.begin() + ptrdiff_t(q * 6));
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)),
               indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);

  glGenTextures(1, &_texture);
  glBindTexture(GL_TEXTURE_2D, _texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t blank = 0;
  if (atlas)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::SIZE, FontAtlas::SIZE, 0, GL_RED,
                 GL_UNSIGNED_BYTE, atlas->Pixels().data());
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &blank);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  _vertices.reserve(size_t(INITIAL_QUADS) * 4);
  _lines.reserve(32);
  return true;
}

// Flush binds only the vertex buffer and relies on the program, matrix, texture and vertex array
// set here. The matrix would also apply to vertices still waiting, so flush those before calling
// this.
void UIPainter::Begin(const glm::mat4& matrix) {
  glUseProgram(_program);
  glUniformMatrix4fv(_uMatrix, 1, GL_FALSE, glm::value_ptr(matrix));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, _texture);
  glUniform1i(_uAtlas, 0);
  glBindVertexArray(_vao);
}

void UIPainter::Draw(int screenWidth, int screenHeight, GLFrameStats& stats) {
  _stats = &stats;
  Canvas::RootCanvases(_canvases);
  bool begun = false;
  _space = nullptr;
  for (Canvas* canvas : _canvases) {
    if (canvas->renderMode == CanvasRenderMode::WorldSpace) {
      // A world-space canvas ordered above the scene's own goes on with the interface, over the
      // screen-space canvases of lower order (a dim behind a panel does not mute it).
      if (!DrawsWithInterface(*canvas) || !_haveWorldView) continue;
      // The waiting screen-space quads must go out before the world canvas replaces their matrix.
      // Clearing begun makes the next screen-space canvas set the pixel matrix again.
      if (begun) Flush();
      begun = false;
      DrawWorldCanvas(*canvas, _worldViewProjection);
      continue;
    }
    if (!begun) Begin(glm::ortho(0.f, float(screenWidth), 0.f, float(screenHeight)));
    begun = true;
    Visit(canvas->GetNode());
  }
  _haveWorldView = false;  // a frame without a camera draws none of them
  if (begun) Flush();
  glBindVertexArray(0);
}

bool UIPainter::DrawsWithInterface(const Canvas& canvas) { return canvas.sortOrder > 0; }

void UIPainter::DrawWorldCanvas(const Canvas& canvas, const glm::mat4& viewProjection) {
  if (!canvas.GetNode().ActiveInHierarchy()) return;
  const glm::mat4& world = canvas.GetNode().LocalToWorld();
  // The inverse below needs an invertible matrix. A zero scale on one axis is enough to skip the
  // canvas, even on z: scale (1, 1, 0) has determinant 0.
  if (std::abs(glm::determinant(glm::mat3(world))) < 1e-30f) return;  // scaled to nothing
  Begin(viewProjection * world);
  _space = &canvas.GetNode();
  _spaceInverse = glm::inverse(world);
  Visit(canvas.GetNode());
  Flush();
  _space = nullptr;
}

void UIPainter::DrawWorld(const glm::mat4& viewProjection, GLFrameStats& stats) {
  _stats = &stats;
  SetWorldView(viewProjection);
  Canvas::RootCanvases(_canvases);
  for (Canvas* canvas : _canvases)
    if (canvas->renderMode == CanvasRenderMode::WorldSpace && !DrawsWithInterface(*canvas))
      DrawWorldCanvas(*canvas, viewProjection);
  glBindVertexArray(0);
}

// The first call in a frame wins; later ones change nothing until Draw clears the flag.
void UIPainter::SetWorldView(const glm::mat4& viewProjection) {
  if (!_haveWorldView) _worldViewProjection = viewProjection;  // the first camera's
  _haveWorldView = true;
}

bool UIPainter::DrawsInScene() {
  Canvas::RootCanvases(_canvases);
  for (const Canvas* canvas : _canvases)
    if (canvas->renderMode == CanvasRenderMode::WorldSpace && !DrawsWithInterface(*canvas) &&
        canvas->GetNode().ActiveInHierarchy())
      return true;
  return false;
}

// On a world canvas the corners are carried into the canvas's space and their bounds taken,
// because quads are axis-aligned: a 4 by 2 rectangle turned by 90 degrees comes back as 2 by 4.
Rect UIPainter::RectOf(const UIRect& rect) const {
  if (!_space) return rect.ScreenRect();
  glm::mat4 relative = _spaceInverse * rect.GetNode().LocalToWorld();
  Rect local = rect.LocalRect();
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (glm::vec2 c : {glm::vec2{local.x, local.y}, glm::vec2{local.x + local.width, local.y},
                      glm::vec2{local.x, local.y + local.height},
                      glm::vec2{local.x + local.width, local.y + local.height}}) {
    glm::vec2 p(relative * glm::vec4(c, 0.f, 1.f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Scale is measured along y alone: column 1 of the matrix is where a unit step in y ends up, so
// its length is the scale.
float UIPainter::ScaleOf(const Node& node) const {
  if (!_space) return std::abs(node.LossyScale().y);
  return glm::length(glm::vec3((_spaceInverse * node.LocalToWorld())[1]));
}

// A node's own components go before its children, so children land on top. AddImage may leave a
// sink in _offset; later components and the nodes below inherit it, siblings do not.
void UIPainter::Visit(const Node& node) {
  if (!node.ActiveInHierarchy() || node.IsDestroyed()) return;
  const glm::vec2 offset = _offset;  // a sink lasts for this node and the ones below it
  for (const auto& c : node.Components()) {
    if (!c->Enabled()) continue;
    if (const auto* image = dynamic_cast<const Image*>(c.get()))
      AddImage(*image);
    else if (const auto* text = dynamic_cast<const Text*>(c.get()))
      AddText(*text);
  }
  for (const auto& child : node.Children()) Visit(*child);
  _offset = offset;
}

void UIPainter::AddQuad(const Rect& r, const glm::vec2& center, const glm::vec4& shape,
                        const glm::vec4& color, const glm::vec4& uv) {
  // Making room before the first vertex keeps quads whole. The earlier quads are drawn first, so
  // the painting order survives the split.
  if (_vertices.size() + 4 > size_t(MAX_QUADS) * 4) Flush();
  float x0 = r.x + _offset.x, y0 = r.y + _offset.y, x1 = x0 + r.width, y1 = y0 + r.height;
  const glm::vec2 c = center + _offset;
  // The bottom corners take uv.w and the top ones uv.y, because y runs up here while v0 belongs to
  // a glyph's top edge.
  _vertices.push_back({{x0, y0}, glm::vec2{x0, y0} - c, shape, color, {uv.x, uv.w}});
  _vertices.push_back({{x1, y0}, glm::vec2{x1, y0} - c, shape, color, {uv.z, uv.w}});
  _vertices.push_back({{x1, y1}, glm::vec2{x1, y1} - c, shape, color, {uv.z, uv.y}});
  _vertices.push_back({{x0, y1}, glm::vec2{x0, y1} - c, shape, color, {uv.x, uv.y}});
}

void UIPainter::AddImage(const Image& image) {
  const UIRect* rect = image.Rect();
  if (!rect) return;
  Color tint = Color::White();
  const auto* control = image.GetNode().GetComponent<Selectable>();
  if (control) tint = control->CurrentTint();
  glm::vec4 color = Multiply(image.EffectiveColor(), tint);
  if (color.a <= 0.f) return;
  Rect r = RectOf(*rect);
  if (r.width <= 0.f || r.height <= 0.f) return;
  glm::vec2 center = r.Center();
  glm::vec2 half{r.width * 0.5f, r.height * 0.5f};
  float radius = 0.f;
  float kind = 0.f;  // the shader's shape: 0 a (rounded) rectangle, 2 a star, 3.. the icons
  if (float icon = IconKind(image.shape); icon > 0.f) {
    half = glm::vec2(std::min(half.x, half.y));
    kind = icon;
  } else if (image.shape == ImageShape::Circle) {
    // A circle of the rectangle's smaller side, centred in it.
    half = glm::vec2(std::min(half.x, half.y));
    radius = half.x;
  } else if (image.shape == ImageShape::Star) {
    // Its points touch a circle of the rectangle's smaller side; the valleys lie at 0.4 of it.
    half = glm::vec2(std::min(half.x, half.y));
    radius = half.x * STAR_INNER_RATIO;
    kind = 2.f;
  } else if (image.shape == ImageShape::RoundedRect) {
    // The radius is held to the smaller half side: 8 at scale 2 is 16, but a rectangle of 100 by
    // 20 allows only 10.
    radius =
        std::clamp(image.cornerRadius * ScaleOf(image.GetNode()), 0.f, std::min(half.x, half.y));
  }
  // A margin of about one pixel so the edge's coverage ramp is not cut off.
  float margin = _space ? std::max(half.x, half.y) * 0.02f : 1.f;
  // Only the quad takes the margin; the half size given to the shader stays true, so the shape
  // does not grow. A world canvas has no fixed pixel size, so there the margin is 2% of the longer
  // half side.
  Rect quad{center.x - half.x - margin, center.y - half.y - margin, half.x * 2.f + margin * 2.f,
            half.y * 2.f + margin * 2.f};
  const float depth = _space ? 0.f : image.depth * ScaleOf(image.GetNode());
  if (depth > 0.f) {
    const glm::vec4 side{color.r * 0.62f, color.g * 0.62f, color.b * 0.62f, color.a};
    // The side is the same shape in a darker colour, lowered by depth and drawn first, so the face
    // leaves only its lower rim showing. Its move is undone at once, but a pressed control's sink
    // stays in _offset for the face and what follows, until Visit restores it.
    const glm::vec2 kept = _offset;
    _offset.y -= depth;
    AddQuad(quad, center, {half.x, half.y, radius, kind}, side, {0, 0, 0, 0});
    _stats->uiQuads++;
    _offset = kept;
    if (control && control->IsPressed()) _offset.y -= depth * Image::PRESSED_SINK;
  }
  AddQuad(quad, center, {half.x, half.y, radius, kind}, color, {0, 0, 0, 0});
  _stats->uiQuads++;
}

void UIPainter::AddText(const Text& text) {
  // Cleared first, so a text that returns early reports empty ink instead of the previous
  // rectangle.
  text.SetDrawnInk({});
  const UIRect* rect = text.Rect();
  if (!rect || !_atlas || _atlas->FontCount() == 0 || text.text.empty() || text.fontSize <= 0)
    return;
  glm::vec4 color = Multiply(text.EffectiveColor(), Color::White());
  if (color.a <= 0.f) return;
  Rect r = RectOf(*rect);
  int font = FontIndex(text.font, _atlas->FontCount());
  float pixelSize = float(text.fontSize) * ScaleOf(text.GetNode());
  // Text under one pixel is dropped on screen. World canvases measure in canvas units, where a
  // size below 1 may still be large in view.
  if (pixelSize <= 0.f || (!_space && pixelSize < 1.f)) return;
  float k = pixelSize / FontAtlas::BASE_PIXELS;
  float lineHeight = Text::LINE_EM * pixelSize;
  std::string_view s = text.text;

  // Lines: explicit breaks, and word wrap at the rectangle's width.
  _lines.clear();
  // lastSpace and widthAtSpace remember where the line could end. With advances of 10 and a width
  // of 80, "hello world" overflows at the r: the first line ends at the space with width 50, and
  // the next begins at the w with 80 - (50 + 10) = 20, the width of the "wo" already measured.
  size_t lineBegin = 0, lastSpace = std::string_view::npos;
  float width = 0.f, widthAtSpace = 0.f;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    uint32_t cp = FontAtlas::NextCodepoint(s, i);
    if (cp == '\n') {
      _lines.push_back({lineBegin, at, width});
      lineBegin = i;
      width = 0.f;
      lastSpace = std::string_view::npos;
      continue;
    }
    const Glyph* g = _atlas->Find(font, cp);
    float advance = g ? g->advance * k : 0.f;
    if (cp == ' ') {
      lastSpace = at;
      widthAtSpace = width;
    } else if (width + advance > r.width && r.width > 0.f && at > lineBegin) {
      if (lastSpace != std::string_view::npos) {
        _lines.push_back({lineBegin, lastSpace, widthAtSpace});
        lineBegin = lastSpace + 1;
        width -=
            widthAtSpace + (_atlas->Find(font, ' ') ? _atlas->Find(font, ' ')->advance * k : 0.f);
      } else {
        // A word wider than the rectangle is cut before the code point that does not fit.
        _lines.push_back({lineBegin, at, width});
        lineBegin = at;
        width = 0.f;
      }
      lastSpace = std::string_view::npos;
    }
    width += advance;
  }
  // The last line has no break to add it. Text that ends in a line break therefore gets an empty
  // last line, which counts towards the block's height.
  _lines.push_back({lineBegin, s.size(), width});

  // The alignment's value is read as row times 3 plus column, so 5 is row 1, column 2: middle
  // right. The enum must keep this order.
  int anchor = static_cast<int>(text.alignment);
  int column = anchor % 3,
      row = anchor / 3;  // column: left, centre, right; row: upper, middle, lower
  float blockHeight = lineHeight * float(_lines.size());
  float top = row == 0   ? r.y + r.height
              : row == 1 ? r.y + r.height * 0.5f + blockHeight * 0.5f
                         : r.y + blockHeight;
  float ascent = _atlas->Ascent(font) * k;
  glm::vec2 inkLo(0.f), inkHi(0.f);
  bool inked = false;
  // One layer of the words: moved by `offset` pixels, strokes grown by `grow` (distance-field
  // units), in `layerColor`. Layers go down whole, shadow first, so no glyph's shadow or outline
  // lies over its neighbour's face.
  auto layer = [&](glm::vec2 offset, float grow, const glm::vec4& layerColor, bool ink) {
    for (size_t li = 0; li < _lines.size(); ++li) {
      const Line& line = _lines[li];
      // Line height beyond the pixel size is split evenly above and below: with 24 and 20, the
      // letters start 2 under the line's top and the baseline lies an ascent lower.
      float baseline = top - lineHeight * float(li) - (lineHeight - pixelSize) * 0.5f - ascent;
      float pen = column == 0   ? r.x
                  : column == 1 ? r.x + (r.width - line.width) * 0.5f
                                : r.x + r.width - line.width;
      for (size_t i = line.begin; i < line.end;) {
        uint32_t cp = FontAtlas::NextCodepoint(s, i);
        const Glyph* g = _atlas->Find(font, cp);
        // A code point without a glyph takes no room, as in the measuring pass; the two must agree
        // or centred and right-aligned lines shift.
        if (!g) continue;
        if (g->width > 0.f) {
          Rect q{pen + g->left * k + offset.x, baseline + (g->top - g->height) * k + offset.y,
                 g->width * k, g->height * k};
          AddQuad(q, q.Center(), {grow, 0.f, 0.f, 1.f}, layerColor, {g->u0, g->v0, g->u1, g->v1});
          _stats->uiQuads++;
          if (ink) {
            const glm::vec2 lo(q.x, q.y), hi(q.x + q.width, q.y + q.height);
            inkLo = inked ? glm::min(inkLo, lo) : lo;
            inkHi = inked ? glm::max(inkHi, hi) : hi;
            inked = true;
          }
        }
        pen += g->advance * k;
      }
    }
  };
  // The field falls by 1/PADDING of its 0.5 edge value per atlas pixel.
  const float outlineAtlasPixels =
      std::clamp(text.outlineEm, 0.f, Text::MAX_OUTLINE_EM) * FontAtlas::BASE_PIXELS;
  // Converts the outline's width into field units: an outline of half PADDING atlas pixels gives
  // 0.25.
  const float grow = outlineAtlasPixels * 0.5f / float(FontAtlas::PADDING);
  const float alpha = CanvasGroup::AlphaAt(text.GetNode());
  auto faded = [alpha](const Color& c) { return glm::vec4(c.r, c.g, c.b, c.a * alpha); };
  if (text.shadowColor.a > 0.f)
    layer(text.shadowOffset * ScaleOf(text.GetNode()), grow, faded(text.shadowColor), false);
  if (text.outlineColor.a > 0.f && grow > 0.f)
    layer({0.f, 0.f}, grow, faded(text.outlineColor), false);
  layer({0.f, 0.f}, 0.f, color, true);
  if (inked) text.SetDrawnInk({inkLo.x, inkLo.y, inkHi.x - inkLo.x, inkHi.y - inkLo.y});
}

void UIPainter::Flush() {
  if (_vertices.empty()) return;
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  if (_vertices.size() > _vboVertices) {  // a busier frame than any before: once per new size
    // The vector's capacity grows in jumps, so sizing by it makes new storage rare. AddQuad keeps
    // a batch within MAX_QUADS, so the capped size still holds it.
    _vboVertices = std::min(_vertices.capacity(), size_t(MAX_QUADS) * 4);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(Vertex) * _vboVertices), nullptr,
                 GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(_vertices.size() * sizeof(Vertex)),
                  _vertices.data());
  glDrawElements(GL_TRIANGLES, GLsizei(_vertices.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
  _stats->uiCalls++;
  _stats->drawCalls++;
  _vertices.clear();
}

}  // namespace engine::gl
