/*
 * Generates triangle meshes for the primitive shapes and caches them by parameters. Each generator
 * appends vertices to a MeshData through Builder, then asks it for grids or fans of triangles;
 * Builder fixes the winding from the vertex normals, so those normals must point outwards before
 * any triangle is added. Bounds are computed last, from the finished positions. Primitive returns
 * cached meshes as shared pointers to const, while Generate builds a fresh one on each call.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <map>
#include <tuple>

namespace engine {

void MeshData::RecalculateBounds() {
  if (positions.empty()) {
    bounds = {};
    return;
  }
  // Starting from a real vertex rather than zero keeps the origin out of the box when the mesh
  // lies away from it.
  glm::vec3 lo = positions[0], hi = positions[0];
  for (const auto& p : positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  bounds = Bounds::FromMinMax(lo, hi);
}

namespace {

struct Builder {
  MeshData& m;

  // The three arrays grow together, so one index addresses position, normal and uv alike.
  uint32_t Vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
    return static_cast<uint32_t>(m.positions.size() - 1);
  }

  // Winds the triangle outwards (by its vertex normals) and drops degenerate ones, so the
  // generators below need not track winding themselves.
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    const auto& P = m.positions;
    glm::vec3 g = glm::cross(P[b] - P[a], P[c] - P[a]);
    // g is as long as twice the triangle's area, so this drops areas below about 5e-8. It removes
    // the collapsed triangles at sphere poles and in zero-width strips.
    if (glm::dot(g, g) < 1e-14f) return;
    glm::vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
    if (glm::dot(g, n) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  }

  // Quads between a grid of (cols x rows) vertices starting at `first`, row-major.
  void Grid(uint32_t first, int cols, int rows) {
    for (int j = 0; j + 1 < rows; ++j)
      for (int i = 0; i + 1 < cols; ++i) {
        // With first 0 and cols 3, the quad at i = 1, j = 0 has corners 1, 2, 4 and 5.
        uint32_t v00 = first + j * cols + i, v10 = v00 + 1, v01 = v00 + cols, v11 = v01 + 1;
        Triangle(v00, v10, v11);
        Triangle(v00, v11, v01);
      }
  }
};

// Sample coordinates along one axis of a rounded box face: the flat middle gets two samples,
// each rounded end gets samples spaced so the arc angles come out even.
std::vector<float> RoundedAxis(float half, float radius, int perEighth) {
  float inner = half - radius;
  std::vector<float> out;
  if (radius <= 0) return {-half, half};
  // Projecting a face sample onto the rounding turns an offset of radius * tan(a) into an arc
  // angle of a, hence the tangent. For half 0.5, radius 0.1 and perEighth 2 the samples are -0.5,
  // -0.441, -0.4, 0.4, 0.441 and 0.5.
  for (int k = perEighth; k >= 0; --k)
    out.push_back(-(inner + radius * std::tan(glm::quarter_pi<float>() * k / perEighth)));
  for (int k = 0; k <= perEighth; ++k)
    out.push_back(inner + radius * std::tan(glm::quarter_pi<float>() * k / perEighth));
  return out;
}

void RoundedBox(Builder& b, glm::vec3 size, float radius, int segments) {
  glm::vec3 half = glm::abs(size) * 0.5f;
  // Beyond half the shortest side the inner box would turn inside out. A size of 1 x 0.2 x 1
  // limits the radius to 0.1.
  radius = std::clamp(radius, 0.f, std::min({half.x, half.y, half.z}));
  glm::vec3 inner = half - radius;
  // Each face covers 45 degrees of a rounded edge and its neighbour the other 45, so 16 segments
  // give 2 steps per face.
  int perEighth = std::max(1, segments / 8);
  std::vector<float> axes[3] = {RoundedAxis(half.x, radius, perEighth),
                                RoundedAxis(half.y, radius, perEighth),
                                RoundedAxis(half.z, radius, perEighth)};
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const auto& us = axes[u];
      const auto& vs = axes[v];
      // Faces share no vertices, which keeps the normals of a sharp box flat: with radius 0 it has
      // 24 vertices and 12 triangles.
      uint32_t first = static_cast<uint32_t>(b.m.positions.size());
      for (size_t j = 0; j < vs.size(); ++j)
        for (size_t i = 0; i < us.size(); ++i) {
          glm::vec3 p(0.f);
          p[axis] = sign * half[axis];
          p[u] = us[i];
          p[v] = vs[j];
          // q is the nearest point of the box shrunk by the radius; the surface lies one radius
          // out from it. Along the face axis p and q differ by the radius, so the normalize below
          // never sees a zero vector.
          glm::vec3 q = glm::clamp(p, -inner, inner);
          glm::vec3 n(0.f);
          n[axis] = static_cast<float>(sign);
          glm::vec3 pos = p;
          if (radius > 0) {
            n = glm::normalize(p - q);
            pos = q + n * radius;
          }
          glm::vec2 uv((us[i] / half[u] + 1) * 0.5f, (vs[j] / half[v] + 1) * 0.5f);
          b.Vertex(pos, n, uv);
        }
      b.Grid(first, static_cast<int>(us.size()), static_cast<int>(vs.size()));
    }
}

// A surface of revolution about y from rings of (y, radius, normal angle from +y).
struct Ring {
  float y, radius, phi;
};

// Needs at least two rings, as v divides by their count less one. The first column is repeated at
// the end of each ring, so u runs to 1 at the seam instead of jumping back to 0. Without
// smoothByPhi the normals are horizontal and phi is ignored.
void Revolve(Builder& b, const std::vector<Ring>& rings, int segments, bool smoothByPhi) {
  uint32_t first = static_cast<uint32_t>(b.m.positions.size());
  for (size_t j = 0; j < rings.size(); ++j)
    for (int i = 0; i <= segments; ++i) {
      float theta = glm::two_pi<float>() * i / segments;
      float c = std::cos(theta), s = std::sin(theta);
      const Ring& r = rings[j];
      glm::vec3 n = smoothByPhi
                        ? glm::vec3(c * std::sin(r.phi), std::cos(r.phi), s * std::sin(r.phi))
                        : glm::vec3(c, 0, s);
      b.Vertex({c * r.radius, r.y, s * r.radius}, n,
               {static_cast<float>(i) / segments, static_cast<float>(j) / (rings.size() - 1)});
    }
  b.Grid(first, segments + 1, static_cast<int>(rings.size()));
}

void Cap(Builder& b, float y, float radius, int segments, float normalY) {
  // The cap has its own rim vertices because its normals point along y, while those of the side
  // point outwards; sharing them would smooth the edge.
  uint32_t centre = b.Vertex({0, y, 0}, {0, normalY, 0}, {0.5f, 0.5f});
  for (int i = 0; i <= segments; ++i) {
    float theta = glm::two_pi<float>() * i / segments;
    float c = std::cos(theta), s = std::sin(theta);
    b.Vertex({c * radius, y, s * radius}, {0, normalY, 0}, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
  }
  // The rim starts at centre + 1 and repeats its first point at the end, so the last triangle
  // closes the fan without wrapping the index.
  for (int i = 0; i < segments; ++i) b.Triangle(centre, centre + 1 + i, centre + 2 + i);
}

void Cylinder(Builder& b, glm::vec3 size, int segments) {
  float r = std::abs(size.x) * 0.5f, h = std::abs(size.y) * 0.5f;
  Revolve(b, {{-h, r, 0}, {h, r, 0}}, segments, false);
  Cap(b, h, r, segments, 1.f);
  Cap(b, -h, r, segments, -1.f);
}

void Capsule(Builder& b, glm::vec3 size, int segments, bool sphere) {
  float r = std::abs(size.x) * 0.5f;
  // Half the length of the straight part: a size of 1 x 2 gives r 0.5 and c 0.5. It is 0 when the
  // height does not exceed the diameter.
  float c = sphere ? 0.f : std::max(std::abs(size.y) * 0.5f - r, 0.f);
  int quarter = std::max(2, segments / 4);
  std::vector<Ring> rings;
  for (int k = 0; k <= quarter; ++k) {
    float phi = glm::half_pi<float>() * k / quarter;
    rings.push_back({c + r * std::cos(phi), r * std::sin(phi), phi});
  }
  // A sphere's halves meet at one equator, already added above, so it is skipped here. A capsule
  // keeps both equator rings, and the strip between them is its straight side.
  for (int k = sphere ? 1 : 0; k <= quarter; ++k) {
    float phi = glm::half_pi<float>() + glm::half_pi<float>() * k / quarter;
    rings.push_back({-c + r * std::cos(phi), r * std::sin(phi), phi});
  }
  Revolve(b, rings, segments, true);
}

void Quad(Builder& b, glm::vec3 size) {
  float x = size.x * 0.5f, y = size.y * 0.5f;
  glm::vec3 n(0, 0, -1);
  // Grid expects row-major order: bottom left, bottom right, top left, top right.
  uint32_t first = b.Vertex({-x, -y, 0}, n, {0, 0});
  b.Vertex({x, -y, 0}, n, {1, 0});
  b.Vertex({-x, y, 0}, n, {0, 1});
  b.Vertex({x, y, 0}, n, {1, 1});
  b.Grid(first, 2, 2);
}

using Key = std::tuple<int, float, float, float, float, int>;

std::map<Key, std::shared_ptr<const MeshData>>& Cache() {
  // The cache holds a reference to each mesh, so an entry outlives the renderers that used it.
  static std::map<Key, std::shared_ptr<const MeshData>> cache;
  return cache;
}

}  // namespace

MeshData Mesh::Generate(const PrimitiveDesc& d) {
  MeshData m;
  Builder b{m};
  // Three is the fewest segments that enclose a volume. Primitive applies the same limits in its
  // key, and the two must stay equal.
  int segments = std::clamp(d.segments, 3, 128);
  switch (d.shape) {
    case PrimitiveShape::Box:
      RoundedBox(b, d.size, 0.f, segments);
      break;
    case PrimitiveShape::RoundedBox:
      RoundedBox(b, d.size, d.cornerRadius, segments);
      break;
    case PrimitiveShape::Cylinder:
      Cylinder(b, d.size, segments);
      break;
    case PrimitiveShape::Sphere:
      Capsule(b, d.size, segments, true);
      break;
    case PrimitiveShape::Capsule:
      Capsule(b, d.size, segments, false);
      break;
    case PrimitiveShape::Quad:
      Quad(b, d.size);
      break;
  }
  m.RecalculateBounds();
  return m;
}

std::shared_ptr<const MeshData> Mesh::Primitive(const PrimitiveDesc& d) {
  // Parameters that do not change the shape are left out of the key, so equal meshes share.
  bool rounded = d.shape == PrimitiveShape::RoundedBox;
  bool curved = d.shape != PrimitiveShape::Box && d.shape != PrimitiveShape::Quad;
  // Segments are clamped before they enter the key, so requests for 128 and 200 find the same
  // mesh.
  Key key{static_cast<int>(d.shape),
          d.size.x,
          d.size.y,
          d.size.z,
          rounded ? d.cornerRadius : 0.f,
          curved ? std::clamp(d.segments, 3, 128) : 0};
  auto& cache = Cache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  auto mesh = std::make_shared<const MeshData>(Generate(d));
  cache.emplace(key, mesh);
  return mesh;
}

size_t Mesh::CachedCount() { return Cache().size(); }

}  // namespace engine
