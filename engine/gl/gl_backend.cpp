#include "engine/gl/gl_backend.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <unordered_map>

#include "engine/core/screen.h"
#include "engine/gl/font_atlas.h"
#include "engine/gl/gl_program.h"
#include "engine/gl/ui_painter.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

using namespace engine::gl;

struct Instance {
  glm::mat4 model;
  glm::vec3 normal0, normal1, normal2;  // inverse-transpose of the model's 3x3, by columns
  glm::vec4 color;
  glm::vec4 emission;  // rgb, smoothness
};

struct GpuMesh {
  std::weak_ptr<const MeshData> source;  // expired: the address may be reused, upload again
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
};

// Box, Sphere, Cylinder and Quad meshes of any size are their unit mesh scaled, so items that
// differ only in size share one upload and one instanced batch.
struct Canonical {
  std::weak_ptr<const MeshData> source;
  std::shared_ptr<const MeshData> unit;  // null: drawn as it is
  glm::vec3 scale{1.f};
};

struct Batch {
  GpuMesh* mesh;
  int first, count;
  float cutoff;  // below it fragments are dropped; -1 for opaque
};

struct ParticleVertex {
  glm::vec4 centerSize;
  glm::vec2 corner;
  glm::vec4 color;
};

constexpr int MAX_PARTICLE_QUADS = 16384;
constexpr float NO_CUTOFF = -1.f;

glm::vec4 ToVec(const Color& c) { return c.ToVec4(); }

// Building the distance-field atlas takes a moment, so it is built once per font folder and
// shared by every backend of the process (tests and tools make several).
std::shared_ptr<const FontAtlas> SharedAtlas(const std::string& folder) {
  static std::vector<std::pair<std::string, std::shared_ptr<const FontAtlas>>> built;
  for (const auto& [f, a] : built)
    if (f == folder) return a;
  auto atlas = std::make_shared<FontAtlas>();
  std::string error;
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
    if (!atlas->AddFont(folder + "/" + file, error)) {
      LogWarning("{}: texts will not be drawn", error);
      atlas.reset();
      break;
    }
  }
  built.emplace_back(folder, atlas);
  return atlas;
}

}  // namespace

struct GLBackend::Impl {
  GLBackendOptions options;
  std::shared_ptr<const FontAtlas> atlas;
  bool hasFont = false;
  UIPainter ui;

  GLuint meshProgram = 0, shadowProgram = 0, particleProgram = 0;
  struct {
    GLint viewProjection, lightViewProjection, normalOffset, cameraPos, lightDir, lightColor,
        skyColor, groundColor, shadowMap, shadowTexel, shadowStrength, cutoff, pointCount,
        pointPosRange, pointColor;
  } mu{};
  GLint shadowLightViewProjection = -1;
  GLint pViewProjection = -1, pRight = -1, pUp = -1;

  GLuint instanceBuffer = 0;
  size_t instanceCapacity = 0;
  GLuint shadowFbo = 0, shadowTexture = 0;
  GLuint particleVao = 0, particleVbo = 0, particleIbo = 0;
  // Multisampled frame, resolved into a plain one that is copied to the window and read back.
  GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0, resolveFbo = 0, resolveColor = 0;
  int targetWidth = 0, targetHeight = 0, samples = 0;

  std::unordered_map<const MeshData*, GpuMesh> meshes;
  std::unordered_map<const MeshData*, Canonical> canonical;
  std::vector<int> opaqueOrder, blendOrder;
  std::vector<float> blendDepth;
  std::vector<GpuMesh*> resolvedMesh;  // by draw index
  std::vector<glm::mat4> resolvedModel;
  std::vector<Instance> instances;
  std::vector<Batch> batches, blendBatches;
  std::vector<ParticleVertex> particleVertices;
  std::vector<glm::vec4> spheres;  // opaque items' bounds: centre, radius (negative: out of view)
  float shadowTexelWorld = 0.f;
  GLFrameStats stats;
  int64_t framesSinceSweep = 0;

  ~Impl();
  bool Init(std::string& error);
  const Canonical& CanonicalOf(const DrawItem& item);
  GpuMesh* Upload(const MeshData* mesh, const std::shared_ptr<const MeshData>& owner);
  GpuMesh* Resolve(const DrawItem& item, glm::mat4& model);
  void SetInstanceAttributes(GpuMesh& mesh, int first) const;
  void PrepareInstances(const RenderWorld& world);
  bool ShadowPass(const RenderWorld& world, const glm::vec3& toLight,
                  glm::mat4& lightViewProjection);
  void DrawCamera(const RenderWorld& world, const CameraItem& camera, bool first,
                  const glm::mat4& lightViewProjection, bool haveShadow, const glm::vec3& toLight,
                  const glm::vec3& lightColor);
  void BuildParticles(const RenderWorld& world);
  void DrawParticles(const CameraItem& camera);
  void Sweep();
  GLuint Target(int width, int height);
  void DeleteTargets();
};

void GLBackend::Impl::DeleteTargets() {
  glDeleteFramebuffers(1, &msaaFbo);
  glDeleteFramebuffers(1, &resolveFbo);
  glDeleteRenderbuffers(1, &msaaColor);
  glDeleteRenderbuffers(1, &msaaDepth);
  glDeleteRenderbuffers(1, &resolveColor);
  msaaFbo = resolveFbo = msaaColor = msaaDepth = resolveColor = 0;
  targetWidth = targetHeight = 0;
}

// The framebuffer to draw the frame into: the multisampled one (made again when the size
// changes), or the window's own when multisampling is off or unavailable.
GLuint GLBackend::Impl::Target(int width, int height) {
  if (samples <= 1) return 0;
  if (msaaFbo && width == targetWidth && height == targetHeight) return msaaFbo;
  DeleteTargets();
  glGenRenderbuffers(1, &msaaColor);
  glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &msaaDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &msaaFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glGenRenderbuffers(1, &resolveColor);
  glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenFramebuffers(1, &resolveFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
  complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    LogWarning("multisampled framebuffers are not available: drawing without multisampling");
    DeleteTargets();
    samples = 0;
    return 0;
  }
  targetWidth = width;
  targetHeight = height;
  return msaaFbo;
}

GLBackend::Impl::~Impl() {
  DeleteTargets();
  for (auto& [key, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  glDeleteProgram(meshProgram);
  glDeleteProgram(shadowProgram);
  glDeleteProgram(particleProgram);
  glDeleteBuffers(1, &instanceBuffer);
  glDeleteFramebuffers(1, &shadowFbo);
  glDeleteTextures(1, &shadowTexture);
  glDeleteVertexArrays(1, &particleVao);
  glDeleteBuffers(1, &particleVbo);
  glDeleteBuffers(1, &particleIbo);
}

bool GLBackend::Impl::Init(std::string& error) {
  meshProgram = BuildProgram(MESH_VS, MESH_FS, "mesh", error);
  if (!meshProgram) return false;
  shadowProgram = BuildProgram(SHADOW_VS, SHADOW_FS, "shadow", error);
  if (!shadowProgram) return false;
  particleProgram = BuildProgram(PARTICLE_VS, PARTICLE_FS, "particle", error);
  if (!particleProgram) return false;
  auto u = [&](const char* name) { return glGetUniformLocation(meshProgram, name); };
  mu = {
      u("u_viewProjection"), u("u_lightViewProjection"), u("u_normalOffset"),   u("u_cameraPos"),
      u("u_lightDir"),       u("u_lightColor"),          u("u_skyColor"),       u("u_groundColor"),
      u("u_shadowMap"),      u("u_shadowTexel"),         u("u_shadowStrength"), u("u_cutoff"),
      u("u_pointCount"),     u("u_pointPosRange"),       u("u_pointColor")};
  shadowLightViewProjection = glGetUniformLocation(shadowProgram, "u_lightViewProjection");
  pViewProjection = glGetUniformLocation(particleProgram, "u_viewProjection");
  pRight = glGetUniformLocation(particleProgram, "u_right");
  pUp = glGetUniformLocation(particleProgram, "u_up");

  glGenBuffers(1, &instanceBuffer);
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  samples = std::min(options.samples, int(maxSamples));

  if (options.shadowMapSize > 0) {
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, options.shadowMapSize,
                 options.shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      LogWarning("the shadow map framebuffer is incomplete: drawing without shadows");
      glDeleteFramebuffers(1, &shadowFbo);
      shadowFbo = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Particles: one quad per particle, indices made once.
  glGenVertexArrays(1, &particleVao);
  glGenBuffers(1, &particleVbo);
  glGenBuffers(1, &particleIbo);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ParticleVertex) * MAX_PARTICLE_QUADS * 4),
               nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<const void*>(offsetof(ParticleVertex, centerSize)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<const void*>(offsetof(ParticleVertex, corner)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<const void*>(offsetof(ParticleVertex, color)));
  std::vector<uint16_t> indices(size_t(MAX_PARTICLE_QUADS) * 6);
  for (size_t q = 0; q < size_t(MAX_PARTICLE_QUADS); ++q) {
    auto v = static_cast<uint16_t>(q * 4);
    uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
    std::copy_n(quad, 6, indices.begin() + ptrdiff_t(q * 6));
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)),
               indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  particleVertices.reserve(1024);

  atlas = SharedAtlas(options.fontFolder);
  hasFont = atlas != nullptr;
  return ui.Init(atlas.get(), error);
}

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
  for (GLuint slot = ATTR_MODEL; slot <= ATTR_EMISSION; ++slot) {
    glEnableVertexAttribArray(slot);
    glVertexAttribDivisor(slot, 1);
  }
  glBindVertexArray(0);
  m.indexCount = GLsizei(data.indices.size());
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
    instances.push_back({model,
                         n[0],
                         n[1],
                         n[2],
                         ToVec(d.color),
                         {d.emission.r, d.emission.g, d.emission.b, smoothness}});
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

bool GLBackend::Impl::ShadowPass(const RenderWorld& world, const glm::vec3& toLight,
                                 glm::mat4& lightViewProjection) {
  if (!shadowFbo || batches.empty()) return false;
  // The light's orthographic view covers, across the light, only the items the first camera can
  // see (a caster elsewhere cannot shade them: the light is parallel) and, along the light,
  // every item, so off-screen casters still cast into view. Texels go where the player looks.
  const glm::mat4 cameraViewProjection =
      world.Cameras().front().projection * world.Cameras().front().view;
  glm::vec4 planes[6];
  for (int k = 0; k < 3; ++k) {
    glm::vec4 row(cameraViewProjection[0][k], cameraViewProjection[1][k],
                  cameraViewProjection[2][k], cameraViewProjection[3][k]);
    glm::vec4 w(cameraViewProjection[0][3], cameraViewProjection[1][3], cameraViewProjection[2][3],
                cameraViewProjection[3][3]);
    planes[k * 2] = w + row;
    planes[k * 2 + 1] = w - row;
  }
  auto visible = [&](const glm::vec3& c, float r) {
    for (const glm::vec4& p : planes)
      if (glm::dot(glm::vec3(p), c) + p.w < -r * glm::length(glm::vec3(p))) return false;
    return true;
  };
  glm::vec3 lo(1e30f), hi(-1e30f);
  spheres.clear();
  for (int i : opaqueOrder) {
    const DrawItem& d = world.Draws()[size_t(i)];
    glm::vec3 c(d.world * glm::vec4(d.mesh->bounds.center, 1.f));
    glm::vec3 e = d.mesh->bounds.extents;
    float r = glm::length(glm::vec3(d.world[0]) * e.x) + glm::length(glm::vec3(d.world[1]) * e.y) +
              glm::length(glm::vec3(d.world[2]) * e.z);
    lo = glm::min(lo, c - r);
    hi = glm::max(hi, c + r);
    spheres.push_back({c, visible(c, r) ? r : -r});
  }
  glm::vec3 center = (lo + hi) * 0.5f;
  float radius = std::max(glm::length(hi - lo) * 0.5f, 0.01f);
  glm::vec3 up = std::abs(toLight.y) > 0.95f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 view = glm::lookAt(center + toLight * radius * 2.f, center, up);
  glm::vec2 xyLo(1e30f), xyHi(-1e30f);
  float zLo = 1e30f, zHi = -1e30f;
  for (const glm::vec4& sphere : spheres) {
    glm::vec3 v(view * glm::vec4(glm::vec3(sphere), 1.f));
    float r = std::abs(sphere.w);
    zLo = std::min(zLo, v.z - r);
    zHi = std::max(zHi, v.z + r);
    if (sphere.w < 0.f) continue;  // not in view: casts, but needs no texels of its own
    xyLo = glm::min(xyLo, glm::vec2(v) - r);
    xyHi = glm::max(xyHi, glm::vec2(v) + r);
  }
  // Across the light, no wider than the part of the view within the shadow distance: a large
  // floor in view must not spread the map over the whole kitchen.
  const Camera& cam = *world.Cameras().front().camera;
  glm::mat4 inverseViewProjection = glm::inverse(cameraViewProjection);
  float nearDistance = cam.nearClipPlane,
        farDistance = std::max(cam.farClipPlane, nearDistance + 1e-3f);
  float t =
      std::clamp((options.shadowDistance - nearDistance) / (farDistance - nearDistance), 0.f, 1.f);
  glm::vec2 sliceLo(1e30f), sliceHi(-1e30f);
  for (float x : {-1.f, 1.f})
    for (float y : {-1.f, 1.f}) {
      glm::vec4 n = inverseViewProjection * glm::vec4(x, y, -1.f, 1.f);
      glm::vec4 f = inverseViewProjection * glm::vec4(x, y, 1.f, 1.f);
      glm::vec3 pn = glm::vec3(n) / n.w, pf = glm::vec3(f) / f.w;
      for (const glm::vec3& p : {pn, pn + (pf - pn) * t}) {
        glm::vec2 v(view * glm::vec4(p, 1.f));
        sliceLo = glm::min(sliceLo, v);
        sliceHi = glm::max(sliceHi, v);
      }
    }
  xyLo = glm::max(xyLo, sliceLo);
  xyHi = glm::min(xyHi, sliceHi);
  if (xyLo.x >= xyHi.x || xyLo.y >= xyHi.y) return false;  // nothing opaque in view
  // Whole texels, so the map does not shimmer while the view stays put.
  float texel =
      std::max(std::max(xyHi.x - xyLo.x, xyHi.y - xyLo.y), 0.01f) / float(options.shadowMapSize);
  xyLo = glm::floor(xyLo / texel) * texel;
  xyHi = xyLo + texel * float(options.shadowMapSize);
  shadowTexelWorld = texel;
  glm::mat4 projection = glm::ortho(xyLo.x, xyHi.x, xyLo.y, xyHi.y, -zHi - 0.01f, -zLo + 0.01f);
  lightViewProjection = projection * view;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, options.shadowMapSize, options.shadowMapSize);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);  // both sides cast, so thin and open shapes shadow too
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.f, 4.f);
  glUseProgram(shadowProgram);
  glUniformMatrix4fv(shadowLightViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
  for (const Batch& b : batches) {
    SetInstanceAttributes(*b.mesh, b.first);
    glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, b.count);
    stats.drawCalls++;
    stats.shadowCalls++;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  return true;
}

void GLBackend::Impl::DrawCamera(const RenderWorld& world, const CameraItem& camera, bool first,
                                 const glm::mat4& lightViewProjection, bool haveShadow,
                                 const glm::vec3& toLight, const glm::vec3& lightColor) {
  if (first) {
    Color bg = camera.camera->backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glm::mat4 viewProjection = camera.projection * camera.view;
  glm::vec3 cameraPos(glm::inverse(camera.view)[3]);

  glUseProgram(meshProgram);
  glUniformMatrix4fv(mu.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(mu.lightViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
  glUniform3fv(mu.cameraPos, 1, glm::value_ptr(cameraPos));
  glUniform3fv(mu.lightDir, 1, glm::value_ptr(toLight));
  glUniform3fv(mu.lightColor, 1, glm::value_ptr(lightColor));
  glUniform3fv(mu.skyColor, 1, glm::value_ptr(glm::vec3(ToVec(options.skyAmbient))));
  glUniform3fv(mu.groundColor, 1, glm::value_ptr(glm::vec3(ToVec(options.groundAmbient))));
  glUniform1f(mu.shadowStrength, haveShadow ? options.shadowStrength : 0.f);
  glUniform1f(mu.shadowTexel, options.shadowMapSize > 0 ? 1.f / float(options.shadowMapSize) : 0.f);
  glUniform1i(mu.shadowMap, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTexture);
  glActiveTexture(GL_TEXTURE0);

  // Shadow lookups step off the surface by about a texel to keep acne away.
  float normalOffset = 0.f;
  if (haveShadow) normalOffset = 2.f * shadowTexelWorld;
  glUniform1f(mu.normalOffset, std::abs(normalOffset));

  glm::vec4 pointPosRange[4];
  glm::vec3 pointColor[4];
  int points = 0;
  for (const LightItem& l : world.Lights()) {
    if (l.light->type != LightType::Point || !l.light->Enabled() || points == 4) continue;
    pointPosRange[points] = {l.position, std::max(l.light->range, 0.001f)};
    pointColor[points] = glm::vec3(ToVec(l.light->color)) * l.light->intensity;
    ++points;
  }
  glUniform1i(mu.pointCount, points);
  if (points) {
    glUniform4fv(mu.pointPosRange, points, glm::value_ptr(pointPosRange[0]));
    glUniform3fv(mu.pointColor, points, glm::value_ptr(pointColor[0]));
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view matrix mirrors z
  glDisable(GL_BLEND);
  for (const Batch& b : batches) {
    glUniform1f(mu.cutoff, b.cutoff);
    SetInstanceAttributes(*b.mesh, b.first);
    glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, b.count);
    stats.drawCalls++;
  }
  if (!blendOrder.empty()) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUniform1f(mu.cutoff, NO_CUTOFF);
    for (const Batch& b : blendBatches) {
      SetInstanceAttributes(*b.mesh, b.first);
      glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, b.count);
      stats.drawCalls++;
      stats.blendDraws++;
    }
    glDepthMask(GL_TRUE);
  }
  DrawParticles(camera);
  // World-space canvases: in the scene, hidden by what is in front, not hiding anything.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  ui.DrawWorld(viewProjection, stats);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

void GLBackend::Impl::BuildParticles(const RenderWorld& world) {
  particleVertices.clear();
  constexpr glm::vec2 CORNERS[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const ParticleItem& item : world.ParticleSystems()) {
    for (const Particle& p : item.system->Particles()) {
      if (particleVertices.size() >= size_t(MAX_PARTICLE_QUADS) * 4) return;
      glm::vec3 center(item.world * glm::vec4(p.position, 1.f));
      float life = p.lifetime > 0.f ? p.age / p.lifetime : 1.f;
      glm::vec4 color = ToVec(p.color);
      color.a *=
          std::clamp((1.f - life) * 4.f, 0.f, 1.f);  // fade out over the last quarter of life
      for (const glm::vec2& c : CORNERS) particleVertices.push_back({{center, p.size}, c, color});
    }
  }
}

void GLBackend::Impl::DrawParticles(const CameraItem& camera) {
  if (particleVertices.empty()) return;
  glm::mat4 viewProjection = camera.projection * camera.view;
  const glm::mat4& v = camera.view;
  glm::vec3 right(v[0][0], v[1][0], v[2][0]), up(v[0][1], v[1][1], v[2][1]);
  glUseProgram(particleProgram);
  glUniformMatrix4fv(pViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniform3fv(pRight, 1, glm::value_ptr(right));
  glUniform3fv(pUp, 1, glm::value_ptr(up));
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(particleVertices.size() * sizeof(ParticleVertex)),
                  particleVertices.data());
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDrawElements(GL_TRIANGLES, GLsizei(particleVertices.size() / 4 * 6), GL_UNSIGNED_SHORT,
                 nullptr);
  glDepthMask(GL_TRUE);
  stats.drawCalls++;
  stats.particleCalls++;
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

Expected<std::unique_ptr<GLBackend>> GLBackend::Create(const GLBackendOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  std::string error;
  if (!impl->Init(error)) return Unexpected{fmt::format("the GL backend cannot start: {}", error)};
  return std::unique_ptr<GLBackend>(new GLBackend(std::move(impl)));
}

GLBackend::GLBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
GLBackend::~GLBackend() = default;

const GLFrameStats& GLBackend::LastFrameStats() const { return _impl->stats; }
bool GLBackend::HasFont() const { return _impl->hasFont; }
void GLBackend::Finish() { glFinish(); }

void GLBackend::DrawFrame(const RenderWorld& world) {
  Impl& s = *_impl;
  s.stats = {};
  if (++s.framesSinceSweep >= 600) {
    s.framesSinceSweep = 0;
    s.Sweep();
  }
  int width = Screen::Width(), height = Screen::Height();

  // The first directional light lights and shadows the scene; without one a soft default
  // light from above the camera's shoulder keeps things readable.
  glm::vec3 toLight = glm::normalize(glm::vec3(-0.35f, 0.8f, -0.5f));
  glm::vec3 lightColor(0.9f);
  for (const LightItem& l : world.Lights()) {
    if (l.light->type != LightType::Directional || !l.light->Enabled()) continue;
    toLight = glm::length(l.direction) > 0.f ? -glm::normalize(l.direction) : toLight;
    lightColor = glm::vec3(ToVec(l.light->color)) * l.light->intensity;
    break;
  }
  lightColor *= s.options.lightScale;

  bool haveCameras = !world.Cameras().empty();
  glm::mat4 lightViewProjection(1.f);
  bool haveShadow = false;
  if (haveCameras) {
    s.PrepareInstances(world);
    s.stats.opaqueBatches = int(s.batches.size());
    s.stats.instances = int(s.opaqueOrder.size());
    haveShadow = s.ShadowPass(world, toLight, lightViewProjection);
    s.BuildParticles(world);
  }
  GLuint target = s.Target(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (!haveCameras) {
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  bool first = true;
  for (const CameraItem& camera : world.Cameras()) {
    s.DrawCamera(world, camera, first, lightViewProjection, haveShadow, toLight, lightColor);
    first = false;
  }

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  s.ui.Draw(width, height, s.stats);
  glDisable(GL_BLEND);
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    if (s.stats.glErrors++ == 0) LogWarning("GL error 0x{:x} while drawing a frame", e);
  }
  if (target) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.resolveFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.resolveFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}

bool GLBackend::ReadFrame(FrameImage& out) {
  int width = Screen::Width(), height = Screen::Height();
  out.width = width;
  out.height = height;
  out.bottomUp = true;
  out.rgba.resize(size_t(width) * size_t(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER,
                    _impl->resolveFbo);  // 0 (the window) without multisampling
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  bool ok = glGetError() == GL_NO_ERROR;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (!ok) return false;
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

}  // namespace engine
