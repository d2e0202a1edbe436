// Batching: draw items resolved to uploaded meshes (primitives of any size share their unit
// mesh), sorted into instanced batches, and the instance buffer filled once per frame.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include "engine/gl/gl_backend_impl.h"
#include "engine/gl/gl_program.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace engine {

using namespace engine::gl;

const Canonical& GLBackend::Impl::CanonicalOf(const DrawItem& item) {
  Canonical& c = canonical[item.mesh];
  if (!c.source.expired()) return c;
  c.source = item.renderer->SharedMesh();
  c.unit.reset();
  c.scale = glm::vec3(1.f);
  PrimitiveDesc d = item.renderer->Primitive();
  glm::vec3 s = d.size;
  bool scalable = d.shape == PrimitiveShape::Box || d.shape == PrimitiveShape::Sphere ||
                  d.shape == PrimitiveShape::Cylinder || d.shape == PrimitiveShape::Quad;
  if (!scalable || s.x <= 0.f || s.y <= 0.f || s.z <= 0.f) return c;
  if (Mesh::Primitive(d).get() != item.mesh) return c;  // a mesh of its own, not the primitive
  switch (d.shape) {
    case PrimitiveShape::Sphere:
      c.scale = glm::vec3(s.x);
      break;
    case PrimitiveShape::Cylinder:
      c.scale = {s.x, s.y, s.x};
      break;
    case PrimitiveShape::Quad:
      c.scale = {s.x, s.y, 1.f};
      break;
    default:
      c.scale = s;
      break;
  }
  PrimitiveDesc unit = d;
  unit.size = glm::vec3(1.f);
  c.unit = Mesh::Primitive(unit);
  return c;
}

GpuMesh* GLBackend::Impl::Resolve(const DrawItem& item, glm::mat4& model) {
  const Canonical& c = CanonicalOf(item);
  if (!c.unit) {
    model = item.world;
    return Upload(item.mesh, item.renderer->SharedMesh());
  }
  model = item.world * glm::scale(glm::mat4(1.f), c.scale);
  return Upload(c.unit.get(), c.unit);
}

GpuMesh* GLBackend::Impl::Upload(const MeshData* mesh,
                                 const std::shared_ptr<const MeshData>& owner) {
  GpuMesh& m = meshes[mesh];
  if (m.vao && !m.source.expired()) return &m;
  m.source = owner;
  const MeshData& data = *mesh;
  if (!m.vao) {
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
  }
  std::vector<float> interleaved;
  interleaved.reserve(data.positions.size() * 6);
  for (size_t i = 0; i < data.positions.size(); ++i) {
    glm::vec3 n = i < data.normals.size() ? data.normals[i] : glm::vec3(0, 1, 0);
    interleaved.insert(interleaved.end(), {data.positions[i].x, data.positions[i].y,
                                           data.positions[i].z, n.x, n.y, n.z});
  }
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(ATTR_POSITION);
  glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(ATTR_NORMAL);
  glVertexAttribPointer(ATTR_NORMAL, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<const void*>(3 * sizeof(float)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  for (GLuint slot = ATTR_MODEL; slot <= ATTR_PATTERN_SCALE; ++slot) {
    glEnableVertexAttribArray(slot);
    glVertexAttribDivisor(slot, 1);
  }
  glBindVertexArray(0);
  m.indexCount = GLsizei(data.indices.size());
  m.minY = data.bounds.Min().y;
  m.height = data.bounds.Size().y;
  return &m;
}

// GLES 3.0 has no base instance, so each batch points the instance attributes at its own range.
void GLBackend::Impl::SetInstanceAttributes(GpuMesh& mesh, int first) const {
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  auto at = [&](size_t offset) {
    return reinterpret_cast<const void*>(size_t(first) * sizeof(Instance) + offset);
  };
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(ATTR_MODEL + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          at(offsetof(Instance, model) + c * sizeof(glm::vec4)));
  glVertexAttribPointer(ATTR_NORMAL_MATRIX + 0, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        at(offsetof(Instance, normal0)));
  glVertexAttribPointer(ATTR_NORMAL_MATRIX + 1, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        at(offsetof(Instance, normal1)));
  glVertexAttribPointer(ATTR_NORMAL_MATRIX + 2, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        at(offsetof(Instance, normal2)));
  glVertexAttribPointer(ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        at(offsetof(Instance, color)));
  glVertexAttribPointer(ATTR_EMISSION, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        at(offsetof(Instance, emission)));
  glVertexAttribPointer(ATTR_PATTERN, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        at(offsetof(Instance, pattern)));
  glVertexAttribPointer(ATTR_PATTERN_SCALE, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        at(offsetof(Instance, patternScale)));
}

void GLBackend::Impl::PrepareInstances(const RenderWorld& world) {
  const auto& draws = world.Draws();
  opaqueOrder.clear();
  blendOrder.clear();
  for (int i = 0; i < int(draws.size()); ++i) {
    const DrawItem& d = draws[size_t(i)];
    if (d.mesh->indices.empty()) continue;
    (d.alphaMode == AlphaMode::Blend ? blendOrder : opaqueOrder).push_back(i);
  }
  auto cutoffOf = [&](int i) {
    const DrawItem& d = draws[size_t(i)];
    return d.alphaMode == AlphaMode::Cutout && d.material ? d.material->alphaCutoff : NO_CUTOFF;
  };
  resolvedMesh.resize(draws.size());
  resolvedModel.resize(draws.size());
  for (int i : opaqueOrder)
    resolvedMesh[size_t(i)] = Resolve(draws[size_t(i)], resolvedModel[size_t(i)]);
  for (int i : blendOrder)
    resolvedMesh[size_t(i)] = Resolve(draws[size_t(i)], resolvedModel[size_t(i)]);
  std::sort(opaqueOrder.begin(), opaqueOrder.end(), [&](int a, int b) {
    GpuMesh* ma = resolvedMesh[size_t(a)];
    GpuMesh* mb = resolvedMesh[size_t(b)];
    if (ma != mb) return std::less<GpuMesh*>()(ma, mb);
    float ca = cutoffOf(a), cb = cutoffOf(b);
    return ca != cb ? ca < cb : a < b;
  });

  // Transparent items back to front along the first camera's view axis.
  if (!world.Cameras().empty()) {
    const glm::mat4& view = world.Cameras().front().view;
    blendDepth.resize(draws.size());
    for (int i : blendOrder)
      blendDepth[size_t(i)] =
          (view * draws[size_t(i)].world * glm::vec4(draws[size_t(i)].mesh->bounds.center, 1.f)).z;
    // Ties keep scene order; std::sort with the index as tie-break needs no buffer, unlike
    // stable_sort.
    std::sort(blendOrder.begin(), blendOrder.end(), [&](int a, int b) {
      float da = blendDepth[size_t(a)], db = blendDepth[size_t(b)];
      return da != db ? da < db : a < b;
    });
  }

  instances.clear();
  batches.clear();
  blendBatches.clear();
  auto push = [&](int i) {
    const DrawItem& d = draws[size_t(i)];
    const glm::mat4& model = resolvedModel[size_t(i)];
    glm::mat3 m(model);
    float det = glm::determinant(m);
    glm::mat3 n = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(m)) : m;
    float smoothness = d.material ? d.material->smoothness : 0.5f;
    glm::vec4 pattern(0.f);
    float patternScale = 1.f;
    if (d.material && d.material->pattern != SurfacePattern::None) {
      const Color& c = d.material->patternColor;
      pattern = {c.r, c.g, c.b, float(d.material->pattern)};
      patternScale = d.material->patternScale;
    }
    instances.push_back({model,
                         n[0],
                         n[1],
                         n[2],
                         ToVec(d.color),
                         {d.emission.r, d.emission.g, d.emission.b, smoothness},
                         pattern,
                         patternScale});
    return resolvedMesh[size_t(i)];
  };
  for (int i : opaqueOrder) {
    float cutoff = cutoffOf(i);
    GpuMesh* mesh = push(i);
    if (batches.empty() || batches.back().mesh != mesh || batches.back().cutoff != cutoff)
      batches.push_back({mesh, int(instances.size()) - 1, 0, cutoff});
    batches.back().count++;
  }
  // Transparent runs of one mesh in back-to-front order draw as one instanced call: instances
  // are drawn in order, so the blending order holds.
  for (int i : blendOrder) {
    GpuMesh* mesh = push(i);
    if (!blendBatches.empty() && blendBatches.back().mesh == mesh)
      blendBatches.back().count++;
    else
      blendBatches.push_back({mesh, int(instances.size()) - 1, 1, NO_CUTOFF});
  }
  if (instances.empty()) return;
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  size_t bytes = instances.size() * sizeof(Instance);
  if (bytes > instanceCapacity) {
    instanceCapacity = std::max(bytes, instanceCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_DYNAMIC_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr,
                 GL_DYNAMIC_DRAW);  // orphan last frame's
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instances.data());
}

void GLBackend::Impl::Sweep() {
  for (auto it = canonical.begin(); it != canonical.end();)
    it = it->second.source.expired() ? canonical.erase(it) : std::next(it);
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.source.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine
