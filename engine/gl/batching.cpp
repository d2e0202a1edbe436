// Batching: draw items resolved to uploaded meshes (primitives of any size share their unit
// mesh), sorted into instanced batches, and the instance buffer filled once per frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include "engine/gl/gl_backend_impl.h"
#include "engine/gl/gl_program.h"
#include "engine/gl/shadow_fit.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace engine {

using namespace engine::gl;

namespace {

// What an item looks like besides its shape, as the mesh program reads it.
struct Look {
  // emission.w carries smoothness and pattern.w the pattern kind as a float, so both travel in
  // vectors the instance and the merged vertex already have.
  glm::vec4 color, emission, pattern;
  float patternScale;
};

// An item without a material gets smoothness 0.5. With no pattern the pattern vector stays zero
// and its scale 1, so materials that differ only in an unused pattern colour hash alike.
Look LookOf(const DrawItem& d) {
  float smoothness = d.material ? d.material->smoothness : 0.5f;
  Look look{
      ToVec(d.color), {d.emission.r, d.emission.g, d.emission.b, smoothness}, glm::vec4(0.f), 1.f};
  if (d.material && d.material->pattern != SurfacePattern::None) {
    const Color& c = d.material->patternColor;
    look.pattern = {c.r, c.g, c.b, float(d.material->pattern)};
    look.patternScale = d.material->patternScale;
  }
  return look;
}

glm::mat3 NormalMatrix(const glm::mat4& model) {
  // The inverse transpose keeps normals square to a surface that is scaled unevenly. A matrix too
  // flat to invert is returned as it is: a uniform scale of 0.00005 has a determinant of about
  // 1.25e-13, below the limit, while 0.001 gives 1e-9 and is inverted.
  glm::mat3 m(model);
  return std::abs(glm::determinant(m)) > 1e-12f ? glm::transpose(glm::inverse(m)) : m;
}

// FNV-1a over the bytes of a value.
template <typename T>
void Mix(uint64_t& hash, const T& value) {
  // Bytes are hashed, not values: 0.0 and -0.0 come out different, and padding in T would be
  // hashed as well, so a type passed here should have none.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  for (size_t i = 0; i < sizeof(T); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
}

// The same over an array, eight bytes at a step: the frame's instances are tens of kilobytes.
void MixBytes(uint64_t& hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 1099511628211ull;
    // The multiply carries a difference only towards higher bits, so a flipped top bit would stay
    // in bit 63 and a second flip in a later word would cancel it. The shift also copies it to bit
    // 34, from where it spreads.
    hash ^= hash >> 29;
  }
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
}

}  // namespace

// Cached by mesh address, with a weak source to notice when the mesh behind that address has died
// and the entry must be worked out anew. A null unit in the result means the item keeps its own
// mesh at scale 1.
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
  // The scale has to follow which sides each shape uses: a sphere takes x on all axes, and a
  // cylinder of size (2, 3, 9) becomes (2, 3, 2).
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
  // Boxes of 1x2x3 and 4x4x4 both end on the same unit description, which lets them share one
  // upload and one instanced batch. This relies on Primitive returning one mesh per description.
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
  // The scale sits to the right of the world matrix, so it applies in the item's own axes before
  // rotation: for a box of 2x1x4 the point (0.5, 0.5, 0.5) first becomes (1, 0.5, 2).
  model = item.world * glm::scale(glm::mat4(1.f), c.scale);
  return Upload(c.unit.get(), c.unit);
}

GpuMesh* GLBackend::Impl::Upload(const MeshData* mesh,
                                 const std::shared_ptr<const MeshData>& owner) {
  GpuMesh& m = meshes[mesh];
  // A live source proves the buffers still hold this mesh. When it has expired, another mesh may
  // have taken the address, so the data is sent again into the same GL objects.
  if (m.vao && !m.source.expired()) return &m;
  m.source = owner;
  // Mixed into the shadow, scene and shared keys, so new data behind an unchanged GpuMesh address
  // still changes them.
  ++meshUploads;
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
  // This binding is stored in the vertex array, so it has to happen while m.vao is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  // Walks the slot numbers as one range, so the per-instance attributes must stay numbered without
  // gaps from ATTR_MODEL to ATTR_PATTERN_SCALE. Divisor 1 steps them once per instance; their
  // pointers are set later, by SetInstanceAttributes.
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
  // Left bound on return. With first = 10 each pointer starts 10 * sizeof(Instance) bytes in, so
  // instance 0 of a draw reads instances[10].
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

namespace {

// The order is used: sorting by this value puts the items in view ahead of those that only cast.
// TraceItems also hashes it in the same place as the letters E, B and S, which these small numbers
// cannot equal.
enum : uint8_t { DRAWN_IN_VIEW, CASTS_ONLY, NOT_DRAWN, MERGED };

constexpr size_t MAX_MERGED_REPEATS = 2;     // instances of one mesh in a frame
constexpr size_t MAX_MERGED_INDICES = 2048;  // of one mesh's instances together
constexpr uint16_t STILL_FRAMES = 20;        // unmoved for this many frames: still

// The six planes of a view-projection's box (inwards), and whether a sphere reaches inside.
void FrustumPlanes(const glm::mat4& m, glm::vec4 (&planes)[6]) {
  // glm indexes columns first, so m[i][3] walks the fourth row. A point is inside when x, y and z
  // all lie between -w and w, which gives the two planes w + row and w - row for each axis.
  glm::vec4 w(m[0][3], m[1][3], m[2][3], m[3][3]);
  for (int k = 0; k < 3; ++k) {
    glm::vec4 row(m[0][k], m[1][k], m[2][k], m[3][k]);
    planes[k * 2] = w + row;
    planes[k * 2 + 1] = w - row;
  }
}
bool Reaches(const glm::vec4 (&planes)[6], const glm::vec4& sphere) {
  glm::vec3 c(sphere);
  float r = std::abs(sphere.w);
  // The planes are not normalized, so the radius is scaled by the normal's length instead: with
  // length 2 and radius 1 the sphere is out below -2. A sphere near a corner can pass all six
  // while outside, which costs a draw but loses nothing.
  for (const glm::vec4& p : planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -r * glm::length(glm::vec3(p))) return false;
  return true;
}

}  // namespace

bool GLBackend::Impl::FitShadow(const RenderWorld& world, const glm::vec3& toLight,
                                glm::mat4& lightViewProjection) {
  // Needs the spheres of this frame's opaque and static items, so it runs after they are filled.
  // On false lightViewProjection is left untouched. The first camera alone decides the fit.
  if (!shadowFbo || (opaqueOrder.empty() && staticOrder.empty())) return false;
  const CameraItem& first = world.Cameras().front();
  ShadowFitInput in;
  in.cameraViewProjection = first.projection * first.view;
  in.nearClip = first.camera->nearClipPlane;
  in.farClip = first.camera->farClipPlane;
  in.toLight = toLight;
  in.shadowDistance = options.shadowDistance;
  in.mapSize = options.shadowMapSize;
  ShadowFit fit;
  if (!FitShadowFrustum(in, spheres, fit)) return false;
  shadowTexelWorld = fit.texelWorld;
  lightViewProjection = fit.lightViewProjection;
  return true;
}

// Sorts the frame's draws into lists, resolves their meshes, fits the shadow, culls, merges, and
// finally lays out instances and batches. Each step uses what the earlier ones filled in, so the
// order matters. The result says whether a shadow map could be fitted.
bool GLBackend::Impl::PrepareInstances(const RenderWorld& world, const glm::vec3& toLight,
                                       glm::mat4& lightViewProjection) {
  const auto& draws = world.Draws();
  opaqueOrder.clear();
  blendOrder.clear();
  staticOrder.clear();
  for (int i = 0; i < int(draws.size()); ++i) {
    const DrawItem& d = draws[size_t(i)];
    if (d.mesh->indices.empty()) continue;
    if (d.isStatic && d.alphaMode == AlphaMode::Opaque && options.mergeAndCull)
      staticOrder.push_back(i);
    else
      (d.alphaMode == AlphaMode::Blend ? blendOrder : opaqueOrder).push_back(i);
  }
  UpdateScenery(world);
  // Stillness is kept by place in the draw list, so an item whose place shifts counts as moved. An
  // item that last moves in frame 100 counts up from 0 and reaches 20, still, in frame 120.
  trackedRenderer.resize(draws.size(), nullptr);
  trackedMesh.resize(draws.size(), nullptr);
  trackedWorld.resize(draws.size());
  stillFrames.resize(draws.size(), 0);
  for (size_t i = 0; i < draws.size(); ++i) {
    const DrawItem& d = draws[i];
    if (trackedRenderer[i] != d.renderer || trackedMesh[i] != d.mesh ||
        trackedWorld[i] != d.world) {
      trackedRenderer[i] = d.renderer;
      trackedMesh[i] = d.mesh;
      trackedWorld[i] = d.world;
      stillFrames[i] = 0;
    } else if (stillFrames[i] < STILL_FRAMES) {
      ++stillFrames[i];
    }
  }
  // Only where the plain ones are drawn apart: otherwise the order stays as it was.
  auto patterned = [&](int i) {
    const DrawItem& d = draws[size_t(i)];
    // Without plainProgram every item counts as patterned, so the sort ignores patterns and
    // plainCount stays 0.
    return !plainProgram ||
           (options.surfacePatterns && d.material && d.material->pattern != SurfacePattern::None);
  };
  auto cutoffOf = [&](int i) {
    const DrawItem& d = draws[size_t(i)];
    return d.alphaMode == AlphaMode::Cutout && d.material ? d.material->alphaCutoff : NO_CUTOFF;
  };
  // Indexed by draw, not by place in an order list. Static items get no entry here, so their slots
  // may hold another frame's mesh and must not be read.
  resolvedMesh.resize(draws.size());
  resolvedModel.resize(draws.size());
  for (int i : opaqueOrder)
    resolvedMesh[size_t(i)] = Resolve(draws[size_t(i)], resolvedModel[size_t(i)]);
  for (int i : blendOrder)
    resolvedMesh[size_t(i)] = Resolve(draws[size_t(i)], resolvedModel[size_t(i)]);

  // Every opaque item's bounds fit the shadow map, as before culling, so the map is the same.
  spheres.clear();
  auto addSphere = [&](int i) {
    const DrawItem& d = draws[size_t(i)];
    glm::vec3 c(d.world * glm::vec4(d.mesh->bounds.center, 1.f));
    glm::vec3 e = d.mesh->bounds.extents;
    // Adding the three scaled half sides can only overestimate: a cube with extents 1 gets radius
    // 3 while its corner lies at 1.73. Rotation, uneven scale and shear all stay covered.
    float r = glm::length(glm::vec3(d.world[0]) * e.x) + glm::length(glm::vec3(d.world[1]) * e.y) +
              glm::length(glm::vec3(d.world[2]) * e.z);
    spheres.push_back({c, r});
  };
  // Opaque items go first so that spheres[k] belongs to opaqueOrder[k]. The culling loop below
  // relies on it, so opaqueOrder may not be sorted or trimmed before that loop.
  for (int i : opaqueOrder) addSphere(i);
  for (int i : staticOrder) addSphere(i);
  const bool haveShadow = FitShadow(world, toLight, lightViewProjection);

  // An item no camera sees is not drawn, unless it casts into the shadow map: a room around the
  // view costs neither calls nor vertices.
  glm::vec4 lightPlanes[6];
  if (haveShadow) FrustumPlanes(lightViewProjection, lightPlanes);
  cameraPlanes.resize(world.Cameras().size());
  for (size_t c = 0; c < cameraPlanes.size(); ++c) {
    const CameraItem& camera = world.Cameras()[c];
    FrustumPlanes(camera.projection * camera.view, cameraPlanes[c].planes);
  }
  drawnIn.resize(draws.size());
  seen.assign(draws.size(), 0);
  for (size_t k = 0; k < opaqueOrder.size(); ++k) {
    const glm::vec4& sphere = spheres[k];
    uint8_t where = NOT_DRAWN;
    for (const auto& camera : cameraPlanes) {
      if (Reaches(camera.planes, sphere)) {
        where = DRAWN_IN_VIEW;
        break;
      }
    }
    if (where == NOT_DRAWN && haveShadow && Reaches(lightPlanes, sphere)) where = CASTS_ONLY;
    if (!options.mergeAndCull) where = DRAWN_IN_VIEW;
    drawnIn[size_t(opaqueOrder[k])] = where;
    // Kept apart because merging overwrites drawnIn with MERGED, and TraceItems still has to know
    // which items were in view.
    seen[size_t(opaqueOrder[k])] = where == DRAWN_IN_VIEW;
  }
  const size_t opaqueItems = opaqueOrder.size();
  std::erase_if(opaqueOrder, [&](int i) { return drawnIn[size_t(i)] == NOT_DRAWN; });
  stats.instances = int(opaqueOrder.size() + staticOrder.size());
  stats.culled = int(opaqueItems - opaqueOrder.size());
  // Batches count prefixes of a run, which this order makes possible: within one mesh and cutoff
  // come plain items in view, then patterned ones in view, then the casters out of view. With 2, 1
  // and 2 of them, and no cutoff, the batch gets plainCount 2, count 3 and shadowCount 5. The
  // index as last key gives the same order for the same input.
  std::sort(opaqueOrder.begin(), opaqueOrder.end(), [&](int a, int b) {
    GpuMesh* ma = resolvedMesh[size_t(a)];
    GpuMesh* mb = resolvedMesh[size_t(b)];
    if (ma != mb) return std::less<GpuMesh*>()(ma, mb);
    float ca = cutoffOf(a), cb = cutoffOf(b);
    if (ca != cb) return ca < cb;
    uint8_t wa = drawnIn[size_t(a)], wb = drawnIn[size_t(b)];
    if (wa != wb) return wa < wb;
    bool pa = patterned(a), pb = patterned(b);
    return pa != pb ? pb : a < b;
  });

  // A mesh drawn only once or twice (a rounded box or capsule of its own size) would cost a call
  // per pass for a few hundred vertices: those are merged into one mesh each frame instead, the
  // ones in view first, so the frame draws only them and the shadow pass all of them.
  mergeItems.clear();
  mergeMovingItems.clear();
  size_t mergeInView = 0, mergeMovingInView = 0;
  for (int pass = 0; pass < (options.mergeAndCull ? 2 : 0); ++pass) {
    for (size_t a = 0, b = 0; a < opaqueOrder.size(); a = b) {
      GpuMesh* mesh = resolvedMesh[size_t(opaqueOrder[a])];
      float cutoff = cutoffOf(opaqueOrder[a]);
      for (b = a + 1; b < opaqueOrder.size() && resolvedMesh[size_t(opaqueOrder[b])] == mesh &&
                      cutoffOf(opaqueOrder[b]) == cutoff;
           ++b) {
      }
      const size_t count = b - a;
      // Two copies of 900 indices make 1800 and may merge; two of 1100 make 2200 and stay
      // instanced. Cutouts stay too, since a merged vertex carries no cutoff.
      if (cutoff != NO_CUTOFF || count > MAX_MERGED_REPEATS ||
          size_t(mesh->indexCount) * count > MAX_MERGED_INDICES)
        continue;
      for (size_t k = a; k < b; ++k) {
        int i = opaqueOrder[k];
        if ((drawnIn[size_t(i)] == DRAWN_IN_VIEW) != (pass == 0)) continue;
        (MovedLately(i) ? mergeMovingItems : mergeItems).push_back(i);
        drawnIn[size_t(i)] = MERGED;
      }
    }
    if (pass == 0) {
      mergeInView = mergeItems.size();
      mergeMovingInView = mergeMovingItems.size();
    }
  }
  // Moving items get a mesh of their own, so StillShadowKey can leave it out and survive their
  // motion.
  BuildMerged(merged, mergeItems, mergeInView, world);
  BuildMerged(mergedMoving, mergeMovingItems, mergeMovingInView, world);
  if (!mergeItems.empty() || !mergeMovingItems.empty())
    std::erase_if(opaqueOrder, [&](int i) { return drawnIn[size_t(i)] == MERGED; });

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
      // The farther item has the smaller view-space z, so ascending order draws -10 before -2.
      float da = blendDepth[size_t(a)], db = blendDepth[size_t(b)];
      return da != db ? da < db : a < b;
    });
  }

  instances.clear();
  instanceDraw.clear();
  batches.clear();
  blendBatches.clear();
  // Keeps instanceDraw in step with instances, so instanceDraw[k] is the draw behind instances[k];
  // SplitCasters depends on that to ask MovedLately.
  auto push = [&](int i) {
    instanceDraw.push_back(i);
    const glm::mat4& model = resolvedModel[size_t(i)];
    glm::mat3 n = NormalMatrix(model);
    Look look = LookOf(draws[size_t(i)]);
    instances.push_back(
        {model, n[0], n[1], n[2], look.color, look.emission, look.pattern, look.patternScale});
    return resolvedMesh[size_t(i)];
  };
  for (int i : opaqueOrder) {
    float cutoff = cutoffOf(i);
    GpuMesh* mesh = push(i);
    if (batches.empty() || batches.back().mesh != mesh || batches.back().cutoff != cutoff)
      batches.push_back({mesh, int(instances.size()) - 1, 0, cutoff, 0});
    if (drawnIn[size_t(i)] == DRAWN_IN_VIEW) {
      batches.back().count++;
      if (cutoff == NO_CUTOFF && !patterned(i)) batches.back().plainCount++;
    }
    batches.back().shadowCount++;
  }
  // Transparent runs of one mesh in back-to-front order draw as one instanced call: instances
  // are drawn in order, so the blending order holds.
  for (int i : blendOrder) {
    GpuMesh* mesh = push(i);
    // Only neighbours join: meshes A, A, B, A give three batches, because pulling the last A
    // forward would break the depth order.
    if (!blendBatches.empty() && blendBatches.back().mesh == mesh)
      blendBatches.back().count++;
    else
      blendBatches.push_back({mesh, int(instances.size()) - 1, 1, NO_CUTOFF, 0});
  }
  // Appends copies to instances, so it follows the last push and has to come before
  // UploadInstances.
  SplitCasters();
  return haveShadow;
}

void GLBackend::Impl::UploadInstances() {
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

// The merged scenery is built again only when what it was built from changed: the marked items,
// their meshes, poses and looks. In steady state this is a hash over a few kilobytes.
void GLBackend::Impl::UpdateScenery(const RenderWorld& world) {
  const auto& draws = world.Draws();
  uint64_t signature = 14695981039346656037ull;
  for (int i : staticOrder) {
    const DrawItem& d = draws[size_t(i)];
    // The address is enough to name a mesh because scenery.sources holds the meshes of the last
    // build, so none of those addresses can pass to another mesh.
    Mix(signature, d.mesh);
    Mix(signature, d.world);
    Look look = LookOf(d);
    Mix(signature, look.color);
    Mix(signature, look.emission);
    Mix(signature, look.pattern);
    Mix(signature, look.patternScale);
  }
  Mix(signature, staticOrder.size());
  // The vao test makes the first call build even when there are no static items.
  if (scenery.vao && signature == scenery.signature) return;
  scenery.signature = signature;
  ++meshUploads;

  std::vector<StaticVertex> vertices;
  std::vector<uint32_t> indices;
  scenery.sources.clear();
  scenery.itemFirst.clear();
  for (int i : staticOrder) {
    const DrawItem& d = draws[size_t(i)];
    scenery.sources.push_back(d.renderer->SharedMesh());
    // Item k owns the indices from itemFirst[k] up to itemFirst[k + 1]. Items of 36 and 6 indices
    // give 0, 36, 42, the last entry being the end mark pushed after the loop.
    scenery.itemFirst.push_back(GLsizei(indices.size()));
    AppendMerged(d, vertices, indices);
  }
  scenery.itemFirst.push_back(GLsizei(indices.size()));
  scenery.inViewItems = staticOrder.size();
  UploadMerged(scenery, vertices, indices, GL_STATIC_DRAW);
}

void GLBackend::Impl::AppendMerged(const DrawItem& d, std::vector<StaticVertex>& vertices,
                                   std::vector<uint32_t>& indices) {
  // The shape as the instanced path draws it (a primitive's unit mesh scaled), so patterns and
  // contact shade come out the same either way.
  const Canonical& c = CanonicalOf(d);
  const MeshData& mesh = c.unit ? *c.unit : *d.mesh;
  const glm::mat4 model = c.unit ? d.world * glm::scale(glm::mat4(1.f), c.scale) : d.world;
  const glm::mat3 normalMatrix = NormalMatrix(model);
  // The lengths of the model's columns are the scale without the rotation. Multiplied into the
  // local position, they give it world-sized units along the item's own axes.
  const glm::vec3 axisScale(glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                            glm::length(glm::vec3(model[2])));
  const float minY = mesh.bounds.Min().y;
  const float reach = std::min(mesh.bounds.Size().y * axisScale.y * 0.5f, 1.1f);
  const Look look = LookOf(d);
  // Taken before the vertices go in. With 24 vertices already there, this mesh's index 3 becomes
  // 27.
  const auto base = uint32_t(vertices.size());
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const glm::vec3& p = mesh.positions[v];
    glm::vec3 n = v < mesh.normals.size() ? mesh.normals[v] : glm::vec3(0, 1, 0);
    // Position and normal are baked into world space, so any move of the item means a rebuild.
    vertices.push_back({glm::vec3(model * glm::vec4(p, 1.f)),
                        glm::normalize(normalMatrix * n),
                        p * axisScale,
                        n,
                        {(p.y - minY) * axisScale.y, reach},
                        look.color,
                        look.emission,
                        look.pattern,
                        look.patternScale});
  }
  for (uint32_t index : mesh.indices) indices.push_back(base + index);
}

void GLBackend::Impl::UploadMerged(StaticMesh& merged, const std::vector<StaticVertex>& vertices,
                                   const std::vector<uint32_t>& indices, GLenum usage) {
  merged.indexCount = GLsizei(indices.size());
  // Done once. Attribute pointers refer to the buffer object and not its storage, so the refills
  // below leave them valid.
  if (!merged.vao) {
    glGenVertexArrays(1, &merged.vao);
    glGenBuffers(1, &merged.vbo);
    glGenBuffers(1, &merged.ibo);
    glBindVertexArray(merged.vao);
    glBindBuffer(GL_ARRAY_BUFFER, merged.vbo);
    auto attribute = [](GLuint slot, GLint size, size_t offset) {
      glEnableVertexAttribArray(slot);
      glVertexAttribPointer(slot, size, GL_FLOAT, GL_FALSE, sizeof(StaticVertex),
                            reinterpret_cast<const void*>(offset));
    };
    attribute(ATTR_POSITION, 3, offsetof(StaticVertex, position));
    attribute(ATTR_NORMAL, 3, offsetof(StaticVertex, normal));
    attribute(ATTR_STATIC_LOCAL, 3, offsetof(StaticVertex, local));
    attribute(ATTR_STATIC_LOCAL_NORMAL, 3, offsetof(StaticVertex, localNormal));
    attribute(ATTR_STATIC_CONTACT, 2, offsetof(StaticVertex, contact));
    attribute(ATTR_COLOR, 4, offsetof(StaticVertex, color));
    attribute(ATTR_EMISSION, 4, offsetof(StaticVertex, emission));
    attribute(ATTR_PATTERN, 4, offsetof(StaticVertex, pattern));
    attribute(ATTR_PATTERN_SCALE, 1, offsetof(StaticVertex, patternScale));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, merged.ibo);
    glBindVertexArray(0);
  }
  glBindVertexArray(merged.vao);
  glBindBuffer(GL_ARRAY_BUFFER, merged.vbo);
  const size_t vertexBytes = vertices.size() * sizeof(StaticVertex);
  const size_t indexBytes = indices.size() * sizeof(uint32_t);
  if (usage == GL_STATIC_DRAW) {
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices.data(), usage);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexBytes), indices.data(), usage);
  } else {
    // Refilled every frame: the storage grows with the busiest frame and is orphaned, not
    // reallocated, each time.
    merged.vertexCapacity = std::max(merged.vertexCapacity, vertexBytes);
    merged.indexCapacity = std::max(merged.indexCapacity, indexBytes);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(merged.vertexCapacity), nullptr, usage);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertexBytes), vertices.data());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(merged.indexCapacity), nullptr, usage);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(indexBytes), indices.data());
  }
  glBindVertexArray(0);
}

bool GLBackend::Impl::MovedLately(int drawIndex) const {
  // Without a still shadow map nothing counts as moving, so mergeItems takes every merged item and
  // mergedMoving stays empty.
  return stillShadowFbo && stillFrames[size_t(drawIndex)] < STILL_FRAMES;
}

// Built again only when what it is built from changed; the meshes it was built from are held
// meanwhile, so no address in the signature can be another mesh's.
void GLBackend::Impl::BuildMerged(StaticMesh& mesh, const std::vector<int>& items, size_t inView,
                                  const RenderWorld& world) {
  const auto& draws = world.Draws();
  uint64_t signature = 14695981039346656037ull;
  for (int i : items) {
    const DrawItem& d = draws[size_t(i)];
    Mix(signature, d.mesh);
    Mix(signature, d.world);
    Mix(signature, LookOf(d));
  }
  // The same items with another number in view need another viewIndexCount, so the split is part
  // of the signature.
  Mix(signature, inView);
  Mix(signature, items.size());
  if (items.empty()) {
    mesh.indexCount = mesh.viewIndexCount = 0;
    // Clearing this forces a rebuild when items return, though the old signature stays;
    // ShadowKeyOf tells the empty state by indexCount.
    mesh.built = false;
    mesh.sources.clear();
    mesh.itemFirst.clear();
    mesh.inViewItems = 0;
    return;
  }
  if (mesh.built && signature == mesh.signature && options.keepUnchanged) return;
  mergedVertices.clear();
  mergedIndices.clear();
  mesh.sources.clear();
  mesh.itemFirst.clear();
  size_t viewIndices = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    // The in-view items come first, so the indices written before item inView are the view's
    // share. With 3 items of 36 indices and inView 2 that is 72.
    if (k == inView) viewIndices = mergedIndices.size();
    const DrawItem& d = draws[size_t(items[k])];
    mesh.sources.push_back(d.renderer->SharedMesh());
    mesh.itemFirst.push_back(GLsizei(mergedIndices.size()));
    AppendMerged(d, mergedVertices, mergedIndices);
  }
  mesh.itemFirst.push_back(GLsizei(mergedIndices.size()));
  mesh.inViewItems = inView;
  if (inView == items.size()) viewIndices = mergedIndices.size();
  UploadMerged(mesh, mergedVertices, mergedIndices, GL_STREAM_DRAW);
  mesh.viewIndexCount = GLsizei(viewIndices);
  mesh.signature = signature;
  mesh.built = true;
}

// The casters of the instanced batches again, still ones and moving ones apart, as copies after
// the frame's instances (a batch's range mixes them).
void GLBackend::Impl::SplitCasters() {
  stillCasters.clear();
  movingCasters.clear();
  if (!stillShadowFbo) return;
  // Fixed before the loop, because instances grows with the copies while instanceDraw does not.
  const size_t drawn = instances.size();
  // One whole list at a time, so the copies of a batch lie next to each other in instances and
  // first plus shadowCount describes them.
  for (bool moving : {false, true}) {
    std::vector<Batch>& list = moving ? movingCasters : stillCasters;
    for (const Batch& b : batches) {
      for (int k = b.first; k < b.first + b.shadowCount; ++k) {
        if (size_t(k) >= drawn || MovedLately(instanceDraw[size_t(k)]) != moving) continue;
        const Instance copy = instances[size_t(k)];
        instances.push_back(copy);
        if (list.empty() || list.back().mesh != b.mesh)
          list.push_back({b.mesh, int(instances.size()) - 1, 0, NO_CUTOFF, 0});
        list.back().shadowCount++;
      }
    }
  }
}

// Everything an item's pixels depend on besides what all items share (cameras, lights, the
// shadow map's fit), and the way it is drawn: a program, a pass or a place in the order of its own
// can give other pixels, so moving between them counts as a change.
void GLBackend::Impl::TraceItems(const RenderWorld& world, const glm::mat4& viewProjection,
                                 const glm::mat4& lightViewProjection, bool haveShadow, int width,
                                 int height) {
  const auto& draws = world.Draws();
  traces.resize(draws.size());
  for (size_t i = 0; i < draws.size(); ++i) {
    const DrawItem& d = draws[i];
    ItemTrace& t = traces[i];
    uint8_t path = 0;
    bool drawn = false, moved = false;
    t.casts = false;
    if (d.mesh->indices.empty()) {
      path = 'E';
    } else if (d.alphaMode == AlphaMode::Blend) {
      path = 'B';
      drawn = true;
    } else if (d.isStatic && d.alphaMode == AlphaMode::Opaque && options.mergeAndCull) {
      path = 'S';
      drawn = t.casts = true;
    } else {
      // Relies on PrepareInstances having run for the same frame, since it fills drawnIn and seen
      // for these items only. The tests above must match its sorting into lists, or a stale entry
      // would be read here.
      path = drawnIn[i];
      drawn = seen[i] != 0;
      t.casts = drawnIn[i] != NOT_DRAWN;
      moved = MovedLately(int(i));
    }
    uint64_t state = 14695981039346656037ull;
    Mix(state, d.renderer);
    Mix(state, d.mesh);
    MixBytes(state, &d.world, sizeof(d.world));
    const Look look = LookOf(d);
    MixBytes(state, &look, sizeof(look));
    Mix(state, d.alphaMode);
    Mix(state, d.alphaMode == AlphaMode::Cutout && d.material ? d.material->alphaCutoff : 0.f);
    Mix(state, path);
    Mix(state, drawn);
    Mix(state, moved);
    t.state = state;
    t.renderer = d.renderer;
    const PlacedBox box{d.world, d.mesh->bounds.center, d.mesh->bounds.extents};
    t.screen = drawn ? ScreenBounds(viewProjection, box, width, height) : PixelRect{};
    t.casts = t.casts && haveShadow;
    if (haveShadow && (drawn || t.casts))
      LightBounds(lightViewProjection, box, t.lightMin, t.lightMax);
  }
}

// What the shadow map drawn from `meshes` and the shadow-casting instances of `casters` depends on.
uint64_t GLBackend::Impl::ShadowKeyOf(const glm::mat4& lightViewProjection,
                                      std::initializer_list<const StaticMesh*> meshes,
                                      const std::vector<Batch>& casters) const {
  uint64_t key = 14695981039346656037ull;
  Mix(key, lightViewProjection);
  Mix(key, meshUploads);
  for (const StaticMesh* m : meshes) {
    Mix(key, m->signature);
    // An emptied merged mesh keeps its old signature; its index count of 0 tells it apart.
    Mix(key, m->indexCount);
  }
  for (const Batch& b : casters) {
    Mix(key, b.mesh);
    Mix(key, b.shadowCount);
    for (int k = b.first; k < b.first + b.shadowCount; ++k) Mix(key, instances[size_t(k)].model);
  }
  return key;
}

// Leaves out mergedMoving and the moving casters, so an item in motion does not change this key;
// only its passing between still and moving does.
uint64_t GLBackend::Impl::StillShadowKey(const glm::mat4& lightViewProjection) const {
  return ShadowKeyOf(lightViewProjection, {&scenery, &merged}, stillCasters);
}

uint64_t GLBackend::Impl::ShadowKey(const glm::mat4& lightViewProjection) const {
  return ShadowKeyOf(lightViewProjection, {&scenery, &merged, &mergedMoving}, batches);
}

uint64_t GLBackend::Impl::SceneKey(const RenderWorld& world, uint64_t shadow, bool haveShadow,
                                   const glm::vec3& toLight, const glm::vec3& lightColor, int width,
                                   int height) const {
  // 0 stands for no key, so a frame with particles has none. A hash that happens to be 0 is
  // returned as 1 to keep the two apart.
  if (!particleVertices.empty()) return 0;
  uint64_t key = shadow;
  Mix(key, SharedKey(world, haveShadow, glm::mat4(1.f), toLight, lightColor, width, height));
  Mix(key, merged.viewIndexCount);
  Mix(key, mergedMoving.viewIndexCount);
  for (const std::vector<Batch>* list : {&batches, &blendBatches})
    for (const Batch& b : *list) {
      Mix(key, b.mesh);
      Mix(key, b.first);
      Mix(key, b.count);
      Mix(key, b.plainCount);
      Mix(key, b.cutoff);
    }
  Mix(key, blendBatches.size());
  MixBytes(key, instances.data(), instances.size() * sizeof(Instance));
  return key ? key : 1;
}

uint64_t GLBackend::Impl::SharedKey(const RenderWorld& world, bool haveShadow,
                                    const glm::mat4& lightViewProjection, const glm::vec3& toLight,
                                    const glm::vec3& lightColor, int width, int height) const {
  uint64_t key = 14695981039346656037ull;
  Mix(key, haveShadow);
  Mix(key, lightViewProjection);
  Mix(key, meshUploads);
  Mix(key, shadowTexelWorld);
  Mix(key, toLight);
  Mix(key, lightColor);
  Mix(key, width);
  Mix(key, height);
  for (const CameraItem& c : world.Cameras()) {
    Mix(key, c.view);
    Mix(key, c.projection);
    Mix(key, c.camera->backgroundColor);
  }
  // A light property that affects pixels has to be listed here, or changing it would leave the key
  // as it was.
  for (const LightItem& l : world.Lights()) {
    Mix(key, l.light->type);
    Mix(key, l.light->Enabled());
    Mix(key, l.position);
    Mix(key, l.direction);
    Mix(key, l.light->color);
    Mix(key, l.light->intensity);
    Mix(key, l.light->range);
  }
  return key ? key : 1;
}

void GLBackend::Impl::Sweep() {
  // Goes first: dropping an entry releases its unit mesh, which can then expire in time for the
  // loop below to free its buffers in the same sweep.
  for (auto it = canonical.begin(); it != canonical.end();)
    it = it->second.source.expired() ? canonical.erase(it) : std::next(it);
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.source.expired()) {
      // The names are kept only in this entry, so they are deleted before it is erased. The GL
      // context has to be current.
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
