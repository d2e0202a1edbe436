#pragma once
// Private to the GL module: the records and state GLBackend's parts share.
#include <GLES3/gl3.h>

#include <glm/mat4x4.hpp>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gl/font_atlas.h"
#include "engine/gl/gl_backend.h"
#include "engine/gl/redraw_region.h"
#include "engine/gl/ui_painter.h"
#include "engine/render/mesh.h"

namespace engine {

struct Instance {
  glm::mat4 model;
  glm::vec3 normal0, normal1, normal2;  // inverse-transpose of the model's 3x3, by columns
  glm::vec4 color;
  glm::vec4 emission;  // rgb, smoothness
  glm::vec4 pattern;   // rgb second colour, a the SurfacePattern
  float patternScale;
};

struct GpuMesh {
  std::weak_ptr<const MeshData> source;  // expired: the address may be reused, upload again
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  float minY = 0.f, height = 0.f;  // the mesh's own vertical extent, for the contact shade
};

// Box, Sphere, Cylinder and Quad meshes of any size are their unit mesh scaled, so items that
// differ only in size share one upload and one instanced batch.
struct Canonical {
  std::weak_ptr<const MeshData> source;
  std::shared_ptr<const MeshData> unit;  // null: drawn as it is
  glm::vec3 scale{1.f};
};

// Scenery merged into one mesh: vertices already in world space, each carrying what an instance
// carries, so one call draws every marked renderer with its own colour, pattern and contact shade.
struct StaticVertex {
  glm::vec3 position, normal;    // world space
  glm::vec3 local, localNormal;  // the object's own coordinates in world units, its own normal
  glm::vec2 contact;             // height above the object's own bottom, the shade's reach
  glm::vec4 color;
  glm::vec4 emission;  // rgb, smoothness
  glm::vec4 pattern;   // rgb second colour, a the SurfacePattern
  float patternScale;
};

struct StaticMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  GLsizei viewIndexCount = 0;  // rebuilt each frame: the first indices, those in view
  size_t vertexCapacity = 0, indexCapacity = 0;  // rebuilt each frame: the buffers' sizes
  uint64_t signature = 0;  // of the items it was built from; another value builds it again
  bool built = false;      // holds what `signature` names
  // Where each item's indices start, in the order it was built from, and the end; the first
  // `inViewItems` items are those in view.
  std::vector<GLsizei> itemFirst;
  size_t inViewItems = 0;
  // Held so that no mesh named by the signature is freed and its address reused meanwhile.
  std::vector<std::shared_ptr<const MeshData>> sources;
};

struct Batch {
  GpuMesh* mesh;
  int first, count;    // the instances drawn in view
  float cutoff;        // below it fragments are dropped; -1 for opaque
  int shadowCount;     // the instances drawn into the shadow map: those in view, then casters only
  int plainCount = 0;  // of those in view, the first ones, without a pattern (plainSurfacesApart)
};

struct ParticleVertex {
  glm::vec4 centerSize;
  glm::vec2 corner;  // turned by the particle's rotation
  glm::vec4 color;
  glm::vec3 shape;  // the corner before turning, and 1 for a square (0: a disc)
};

// Indices of a merged mesh drawn in one call.
struct IndexRun {
  const StaticMesh* mesh;
  GLsizei first, count;
};

// What a frame draws in the scene's passes: the instanced batches, the merged meshes' runs and
// the see-through batches, in drawing order.
struct SceneDraws {
  const std::vector<Batch>* opaque;
  const std::vector<IndexRun>* runs;
  const std::vector<Batch>* blend;
};

// An item as the last frame drew it, to tell what changed since.
struct ItemTrace {
  const Renderer* renderer = nullptr;  // only told apart from others, never followed
  uint64_t state = 0;                  // mesh, pose, look and the way it is drawn
  PixelRect screen;  // the scene's pixels it can cover; empty when not drawn in view
  glm::vec3 lightMin{0.f}, lightMax{0.f};  // its bounds in the light's clip space
  bool casts = false;                      // drawn into the shadow map
};

constexpr int MAX_PARTICLE_QUADS = 16384;
constexpr float NO_CUTOFF = -1.f;

inline glm::vec4 ToVec(const Color& c) { return c.ToVec4(); }

struct GLBackend::Impl {
  GLBackendOptions options;
  std::shared_ptr<const gl::FontAtlas> atlas;
  bool hasFont = false;
  gl::UIPainter ui;

  struct MeshUniforms {
    GLint viewProjection, lightViewProjection, normalOffset, cameraPos, lightDir, lightColor,
        skyColor, groundColor, shadowMap, shadowTexel, shadowStrength, cutoff, pointCount,
        pointPosRange, pointColor, meshYRange, contactStrength, patterns;
  };
  // The cutout program drops fragments below a cutoff; the plain one cannot, so drivers test
  // depth before shading and hidden surfaces cost no shading. The cutout and particle programs
  // are built when first drawn: a software driver keeps about a megabyte or two for each linked
  // program, and many scenes have neither.
  GLuint meshProgram = 0, cutoutProgram = 0, staticProgram = 0, shadowProgram = 0,
         particleProgram = 0;
  bool cutoutTried = false, particleTried = false;
  // The depth pre-pass: the mesh and static vertex stages (the same positions to the bit) with
  // no shading; 0 without the pre-pass.
  GLuint depthProgram = 0, depthStaticProgram = 0;
  GLuint plainProgram = 0;  // the mesh program without patterns; 0 unless plainSurfacesApart
  GLint depthViewProjection = -1, depthStaticViewProjection = -1;
  MeshUniforms mu{}, cu{}, su{}, pu{};
  GLint shadowLightViewProjection = -1;
  GLint pViewProjection = -1, pRight = -1, pUp = -1;

  GLsync lastFrame = nullptr;  // the last frame drawn, perhaps not yet finished

  GLuint instanceBuffer = 0;
  size_t instanceCapacity = 0;
  GLuint shadowFbo = 0, shadowTexture = 0;
  GLuint particleVao = 0, particleVbo = 0, particleIbo = 0;
  size_t particleVboVertices = 0;  // what the particle buffer holds; grows with the busiest frame
  // Multisampled frame, resolved into a plain one that is copied to the window and read back.
  GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0, resolveFbo = 0, resolveColor = 0;
  int targetWidth = 0, targetHeight = 0, samples = 0;
  // The scene drawn smaller than the screen (maxScenePixels), scaled up into the frame.
  GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
  int sceneWidth = 0, sceneHeight = 0;
  bool windowDepth = true;  // the window has a depth buffer the scene can be drawn with

  std::unordered_map<const MeshData*, GpuMesh> meshes;
  std::unordered_map<const MeshData*, Canonical> canonical;
  std::vector<int> opaqueOrder, blendOrder, staticOrder;
  StaticMesh scenery;
  // The meshes drawn only once or twice, merged: those still lately (kept while they stay so),
  // and those that moved lately (built every frame).
  StaticMesh merged, mergedMoving;
  std::vector<StaticVertex> mergedVertices;
  std::vector<uint32_t> mergedIndices;
  struct Planes {
    glm::vec4 planes[6];
  };
  std::vector<Planes> cameraPlanes;
  std::vector<float> blendDepth;
  std::vector<GpuMesh*> resolvedMesh;  // by draw index
  std::vector<glm::mat4> resolvedModel;
  std::vector<Instance> instances;
  std::vector<Batch> batches, blendBatches;
  std::vector<ParticleVertex> particleVertices;
  std::vector<glm::vec4> spheres;  // opaque items' bounds: centre, radius (negative: out of view)
  std::vector<uint8_t> drawnIn;    // by draw index: DRAWN_IN_VIEW, CASTS_ONLY or NOT_DRAWN
  std::vector<int> mergeItems, mergeMovingItems;  // draw indices merged, those in view first
  // Which items moved lately, by draw index: the shadow map keeps the depth of the still casters
  // in a layer of its own, drawn again only when they or the light change; what moves is drawn
  // over a copy of it.
  std::vector<const Renderer*> trackedRenderer;
  std::vector<const MeshData*> trackedMesh;
  std::vector<glm::mat4> trackedWorld;
  std::vector<uint16_t> stillFrames;
  std::vector<int> instanceDraw;                   // the draw index of each instance
  std::vector<Batch> stillCasters, movingCasters;  // instance ranges, copies after the others
  GLuint stillShadowFbo = 0, stillShadowTexture = 0;
  uint64_t stillShadowKey = 0;
  bool stillShadowHeld = false;
  // What the shadow map and the scene's framebuffer hold (keepUnchanged): a frame with the same
  // key would draw them the same. A mesh uploaded anew (at an address used before) changes both.
  uint64_t shadowKey = 0, sceneKey = 0;
  bool shadowHeld = false, sceneHeld = false;
  uint64_t meshUploads = 0;
  // Drawing again only the part of a kept scene that changed: each item's trace this frame and
  // in what the scene's framebuffer holds, and what every item shares (cameras, lights, the
  // shadow fit, the size, uploads).
  std::vector<ItemTrace> traces, heldTraces;
  std::vector<std::pair<const Renderer*, int>> heldByRenderer;  // sorted
  std::vector<uint8_t> heldMatched;
  std::vector<std::pair<glm::vec3, glm::vec3>> changedCasts;  // light-space boxes
  std::vector<uint8_t> seen;  // by draw index: opaque and seen by a camera (merged or not)
  uint64_t traceKey = 0;
  bool tracesHeld = false;
  std::vector<IndexRun> runs;
  std::vector<Batch> partialBatches, partialBlend;
  float shadowTexelWorld = 0.f;
  GLFrameStats stats;
  int64_t framesSinceSweep = 0;

  ~Impl();
  bool Init(std::string& error);
  // The lazily built programs: true once built; false, with a warning the first time, when the
  // driver cannot build them (what needs them is then left out).
  bool CutoutProgram();
  bool ParticleProgram();
  MeshUniforms UniformsOf(GLuint program) const;
  const Canonical& CanonicalOf(const DrawItem& item);
  GpuMesh* Upload(const MeshData* mesh, const std::shared_ptr<const MeshData>& owner);
  GpuMesh* Resolve(const DrawItem& item, glm::mat4& model);
  void SetInstanceAttributes(GpuMesh& mesh, int first) const;
  void UpdateScenery(const RenderWorld& world);
  void AppendMerged(const DrawItem& item, std::vector<StaticVertex>& vertices,
                    std::vector<uint32_t>& indices);
  void UploadMerged(StaticMesh& mesh, const std::vector<StaticVertex>& vertices,
                    const std::vector<uint32_t>& indices, GLenum usage);
  // Sorts, culls and batches the frame's items and fits the shadow map to them; false when there
  // is no shadow to draw.
  bool PrepareInstances(const RenderWorld& world, const glm::vec3& toLight,
                        glm::mat4& lightViewProjection);
  bool FitShadow(const RenderWorld& world, const glm::vec3& toLight,
                 glm::mat4& lightViewProjection);
  uint64_t ShadowKey(const glm::mat4& lightViewProjection) const;
  uint64_t ShadowKeyOf(const glm::mat4& lightViewProjection,
                       std::initializer_list<const StaticMesh*> meshes,
                       const std::vector<Batch>& casters) const;
  uint64_t StillShadowKey(const glm::mat4& lightViewProjection) const;
  bool MovedLately(int drawIndex) const;
  void BuildMerged(StaticMesh& mesh, const std::vector<int>& items, size_t inView,
                   const RenderWorld& world);
  void SplitCasters();
  void UploadInstances();
  // The traces of this frame's items, as seen through `viewProjection` in a scene of this size.
  void TraceItems(const RenderWorld& world, const glm::mat4& viewProjection,
                  const glm::mat4& lightViewProjection, bool haveShadow, int width, int height);
  // What must be drawn again for the scene's framebuffer to hold this frame, from what changed
  // since the held traces; false when the whole scene must be.
  bool RedrawRegion(const RenderWorld& world, const glm::mat4& viewProjection,
                    const glm::mat4& lightViewProjection, bool haveShadow, int width, int height,
                    PixelRect& region);
  void AddCast(glm::vec3 lo, glm::vec3 hi);  // a changed caster's box, merged with others
  // The draws of the frame that reach `region` (copies of their instances after the others).
  void CullTo(const PixelRect& region);
  void WholeRuns();
  // 0 when the scene cannot be kept whatever came before (particles move every frame).
  uint64_t SceneKey(const RenderWorld& world, uint64_t shadow, bool haveShadow,
                    const glm::vec3& toLight, const glm::vec3& lightColor, int width,
                    int height) const;
  // What every item's pixels share: cameras, lights, the shadow map's fit, the size, uploads.
  uint64_t SharedKey(const RenderWorld& world, bool haveShadow,
                     const glm::mat4& lightViewProjection, const glm::vec3& toLight,
                     const glm::vec3& lightColor, int width, int height) const;
  void ShadowPass(const glm::mat4& lightViewProjection, bool redrawStill);
  void DepthPrePass(const glm::mat4& viewProjection, const SceneDraws& draws);
  void SetMeshUniforms(GLuint program, const MeshUniforms& u, const glm::mat4& viewProjection,
                       const glm::mat4& lightViewProjection, const glm::vec3& cameraPos,
                       bool haveShadow, const glm::vec3& toLight, const glm::vec3& lightColor,
                       const RenderWorld& world);
  void DrawCamera(const RenderWorld& world, const CameraItem& camera, bool first,
                  const glm::mat4& lightViewProjection, bool haveShadow, const glm::vec3& toLight,
                  const glm::vec3& lightColor, const SceneDraws& draws);
  void BuildParticles(const RenderWorld& world);
  void DrawParticles(const CameraItem& camera);
  void Sweep();
  GLuint Target(int width, int height);
  GLuint SceneTarget(int width, int height);
  void DeleteTargets();
};

}  // namespace engine
