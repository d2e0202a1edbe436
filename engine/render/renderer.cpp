/*
 * Works out what a renderer draws: its colours, its mesh and the matrix that places the mesh
 * inside the node. Colours come from the override block first, then from the material. The mesh is
 * either one the caller gave or a primitive made on first use, and its bounds feed both the
 * reported bounds and the blend shape stretch. LocalMatrix calls the virtual DeformMatrix, so a
 * skinned renderer's shapes reach LocalBounds too.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/core/transform_math.h"
#include "engine/log/log.h"

namespace engine {

void PropertyBlock::SetColor(std::string_view name, const Color& value) {
  for (auto& [n, c] : _colors)
    if (n == name) {
      c = value;
      return;
    }
  _colors.emplace_back(std::string(name), value);
}

// Leaves `out` untouched when the name is absent; GetColor relies on this to keep its white
// default.
bool PropertyBlock::TryGetColor(std::string_view name, Color& out) const {
  for (const auto& [n, c] : _colors)
    if (n == name) {
      out = c;
      return true;
    }
  return false;
}

bool PropertyBlock::Remove(std::string_view name) {
  for (size_t i = 0; i < _colors.size(); ++i)
    if (_colors[i].first == name) {
      _colors.erase(_colors.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

void Renderer::OnEnable() { _membership.Join(*this, RenderKind::Renderer); }
void Renderer::OnDisable() { _membership.Leave(); }

bool Renderer::HasOverride(std::string_view property) const {
  Color unused;
  return _overrides.TryGetColor(property, unused);
}

Color Renderer::GetColor(std::string_view property) const {
  Color c = Color::White();
  if (_overrides.TryGetColor(property, c)) return c;
  if (_material) _material->TryGetColor(property, c);
  return c;
}

// A mesh given through SetMesh stays in use, and the new primitive shows only after SetMesh(null).
// Otherwise the cached mesh is dropped so that SharedMesh makes the new one.
void Renderer::SetPrimitive(const PrimitiveDesc& desc) {
  _primitive = desc;
  if (!_ownMesh) _mesh.reset();
}

void Renderer::SetMesh(std::shared_ptr<const MeshData> mesh) {
  // Must be tested before the move below empties `mesh`.
  _ownMesh = mesh != nullptr;
  _mesh = std::move(mesh);
}

const std::shared_ptr<const MeshData>& Renderer::SharedMesh() const {
  if (!_mesh) _mesh = Mesh::Primitive(_primitive);
  return _mesh;
}

const MeshData& Renderer::GetMesh() const { return *SharedMesh(); }

glm::mat4 Renderer::DeformMatrix() const { return glm::mat4(1.f); }

glm::mat4 Renderer::LocalMatrix() const {
  // The deformation is on the right, so it acts first, along the mesh's own axes, before scale,
  // rotation and offset.
  return ComposeTRS(localOffset, localRotation, localScale) * DeformMatrix();
}

// Gives the axis-aligned box around the transformed box. Absolute matrix entries keep the
// half-sizes positive: extents (2, 1, 1) turned 90 degrees about z become (1, 2, 1).
static Bounds TransformBounds(const Bounds& b, const glm::mat4& m) {
  glm::vec3 c = glm::vec3(m * glm::vec4(b.center, 1.f));
  glm::vec3 e(0.f);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) e[row] += std::fabs(m[col][row]) * b.extents[col];
  return {c, e};
}

Bounds Renderer::LocalBounds() const { return TransformBounds(GetMesh().bounds, LocalMatrix()); }

void SkinnedMeshRenderer::SetBlendShapes(std::vector<BlendShape> shapes) {
  _shapes = std::move(shapes);
  for (auto& s : _shapes) {
    s.axis = std::clamp(s.axis, 0, 2);
    s.weight = std::clamp(s.weight, 0.f, 100.f);
  }
}

int32_t SkinnedMeshRenderer::GetBlendShapeIndex(std::string_view name) const {
  for (size_t i = 0; i < _shapes.size(); ++i)
    if (_shapes[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int32_t index, float weight) {
  if (index < 0 || index >= BlendShapeCount()) {
    LogWarning("SkinnedMeshRenderer on '{}': no blend shape {} (it has {})", GetNode().Name(),
               index, _shapes.size());
    return;
  }
  // A NaN would pass through std::clamp, so any non-finite weight becomes 0, even plus infinity.
  _shapes[static_cast<size_t>(index)].weight =
      std::isfinite(weight) ? std::clamp(weight, 0.f, 100.f) : 0.f;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int32_t index) const {
  if (index < 0 || index >= BlendShapeCount()) return 0.f;
  return _shapes[static_cast<size_t>(index)].weight;
}

glm::mat4 SkinnedMeshRenderer::DeformMatrix() const {
  // Each shape is an affine stretch along its axis about its anchor; they apply in list order,
  // each on the result of the ones before it.
  const Bounds& base = GetMesh().bounds;
  glm::mat4 m(1.f);
  glm::vec3 lo = base.Min(), hi = base.Max();
  for (const auto& s : _shapes) {
    if (s.weight == 0.f || s.amount == 0.f) continue;
    int a = s.axis;
    float length = hi[a] - lo[a];
    if (length <= 1e-6f) continue;  // a flat mesh cannot be stretched along its flat axis
    // A negative amount can shrink the length to 0 but not mirror the mesh.
    float grown = std::max(length + s.amount * s.weight / 100.f, 0.f);
    float factor = grown / length;
    // For a range of -0.5 to 0.5, anchor -1, amount 1 and weight 50: pivot -0.5, factor 1.5,
    // translation 0.25, and the new range is -0.5 to 1.
    float pivot = (lo[a] + hi[a]) * 0.5f + std::clamp(s.anchor, -1.f, 1.f) * length * 0.5f;
    glm::mat4 stretch(1.f);
    stretch[a][a] = factor;
    stretch[3][a] = pivot * (1.f - factor);
    m = stretch * m;
    lo[a] = pivot + (lo[a] - pivot) * factor;
    hi[a] = pivot + (hi[a] - pivot) * factor;
  }
  return m;
}

Bounds SkinnedMeshRenderer::BaseBounds() const {
  return TransformBounds(GetMesh().bounds, ComposeTRS(localOffset, localRotation, localScale));
}

}  // namespace engine
