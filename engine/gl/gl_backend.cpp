#include "engine/gl/gl_backend.h"

#include <GLES3/gl3.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <tuple>
#include <unordered_map>

#include "engine/core/screen.h"
#include "engine/gl/font_atlas.h"
#include "engine/gl/gl_backend_impl.h"
#include "engine/gl/gl_program.h"
#include "engine/gl/shadow_fit.h"
#include "engine/gl/ui_painter.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

using namespace engine::gl;

// Building the distance-field atlas takes a moment, so it is built once per font folder and
// shared by every backend of the process (tests and tools make several), and kept in the cache
// folder, when there is one, for the next start with the same font files. Once uploaded, an atlas
// that its cache file can give again keeps no copy of its pixels (a megabyte); a later backend
// reads them from the file.
struct SharedAtlasEntry {
  std::string folder;
  std::shared_ptr<FontAtlas> atlas;  // null: the fonts cannot be read
  bool inCache = false;              // the cache file holds this very atlas
};

std::vector<SharedAtlasEntry>& SharedAtlases() {
  static std::vector<SharedAtlasEntry> built;
  return built;
}

std::shared_ptr<const FontAtlas> SharedAtlas(const std::string& folder,
                                             const std::string& cacheFolder) {
  auto& built = SharedAtlases();
  auto entry = std::find_if(built.begin(), built.end(),
                            [&](const SharedAtlasEntry& e) { return e.folder == folder; });
  if (entry != built.end() && (!entry->atlas || !entry->atlas->Pixels().empty()))
    return entry->atlas;
  if (entry == built.end()) entry = built.insert(built.end(), {folder, nullptr, false});
  const std::string regular = folder + "/DejaVuSans.ttf", bold = folder + "/DejaVuSans-Bold.ttf";
  auto atlas = std::make_shared<FontAtlas>();
  entry->inCache = false;
  uint64_t key = 0;
  std::string cacheFile;
  if (!cacheFolder.empty()) {
    key = FontAtlas::CacheKey({regular, bold});
    cacheFile = cacheFolder + "/font-atlas.bin";
    if (atlas->LoadCache(cacheFile, key)) {
      entry->atlas = atlas;
      entry->inCache = true;
      return atlas;
    }
  }
  std::string error;
  // The regular face is needed; without the bold one (the browser build ships only the regular
  // face) bold texts are drawn in the regular face.
  if (!atlas->AddFont(regular, error)) {
    LogWarning("{}: texts will not be drawn", error);
    atlas.reset();
  } else {
    if (!atlas->AddFont(bold, error))
      LogInfo("{}: bold texts are drawn in the regular face", error);
    if (!cacheFile.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(cacheFolder, ec);
      entry->inCache = atlas->SaveCache(cacheFile, key);
      if (!entry->inCache)
        LogInfo("cannot keep the font atlas in {}: the next start builds it again", cacheFolder);
    }
  }
  entry->atlas = atlas;
  return atlas;
}

void ReleaseUploadedAtlas(const FontAtlas* atlas) {
  for (SharedAtlasEntry& e : SharedAtlases())
    if (e.atlas.get() == atlas && e.inCache) e.atlas->ReleasePixels();
}

}  // namespace

GLBackend::Impl::~Impl() {
  if (lastFrame) glDeleteSync(lastFrame);
  DeleteTargets();
  for (auto& [key, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (StaticMesh* m : {&scenery, &merged, &mergedMoving}) {
    glDeleteVertexArrays(1, &m->vao);
    glDeleteBuffers(1, &m->vbo);
    glDeleteBuffers(1, &m->ibo);
  }
  glDeleteProgram(meshProgram);
  glDeleteProgram(staticProgram);
  glDeleteProgram(cutoutProgram);
  glDeleteProgram(shadowProgram);
  glDeleteProgram(depthProgram);
  glDeleteProgram(depthStaticProgram);
  glDeleteProgram(plainProgram);
  glDeleteProgram(particleProgram);
  glDeleteBuffers(1, &instanceBuffer);
  glDeleteFramebuffers(1, &shadowFbo);
  glDeleteTextures(1, &shadowTexture);
  glDeleteFramebuffers(1, &stillShadowFbo);
  glDeleteTextures(1, &stillShadowTexture);
  glDeleteVertexArrays(1, &particleVao);
  glDeleteBuffers(1, &particleVbo);
  glDeleteBuffers(1, &particleIbo);
}

bool GLBackend::Impl::Init(std::string& error) {
  const char* cost = options.lowCostShading ? "#define LOW_COST\n" : "";
  meshProgram = BuildProgram(MESH_VS, MESH_FS, "mesh", error, cost);
  if (!meshProgram) return false;
  shadowProgram = BuildProgram(SHADOW_VS, SHADOW_FS, "shadow", error);
  if (!shadowProgram) return false;
  staticProgram = BuildProgram(MESH_VS, MESH_FS, "static mesh", error,
                               (std::string("#define STATIC_BATCH\n") + cost).c_str());
  if (!staticProgram) return false;
  if (options.plainSurfacesApart) {
    plainProgram = BuildProgram(MESH_VS, MESH_FS, "plain mesh", error,
                                (std::string("#define NO_PATTERNS\n") + cost).c_str());
    if (!plainProgram) return false;
  }
  if (options.depthPrePass) {
    depthProgram = BuildProgram(MESH_VS, SHADOW_FS, "depth", error);
    if (!depthProgram) return false;
    depthStaticProgram =
        BuildProgram(MESH_VS, SHADOW_FS, "static depth", error, "#define STATIC_BATCH\n");
    if (!depthStaticProgram) return false;
    depthViewProjection = glGetUniformLocation(depthProgram, "u_viewProjection");
    depthStaticViewProjection = glGetUniformLocation(depthStaticProgram, "u_viewProjection");
  }
  mu = UniformsOf(meshProgram);
  su = UniformsOf(staticProgram);
  if (plainProgram) pu = UniformsOf(plainProgram);
  shadowLightViewProjection = glGetUniformLocation(shadowProgram, "u_lightViewProjection");

  glGenBuffers(1, &instanceBuffer);
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  samples = std::min(options.samples, int(maxSamples));
  // A scaled-up scene is already smooth at its edges, and a blit cannot scale into a
  // multisampled framebuffer.
  if (options.maxScenePixels > 0) samples = 0;
  // A window made without a depth buffer has the scene drawn into a framebuffer of its own.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  windowDepth = depthBits > 0;

  auto depthTarget = [&](GLuint& texture, GLuint& fbo, bool compare) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, options.shadowMapSize,
                 options.shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    const GLint filter = compare ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (compare) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      glDeleteFramebuffers(1, &fbo);
      fbo = 0;
    }
  };
  if (options.shadowMapSize > 0) {
    depthTarget(shadowTexture, shadowFbo, true);
    if (!shadowFbo) LogWarning("the shadow map framebuffer is incomplete: drawing without shadows");
    // The still casters' layer, copied into the map under what moves each frame.
    if (shadowFbo && options.keepUnchanged) depthTarget(stillShadowTexture, stillShadowFbo, false);
  }

  // Particles: one quad per particle, indices made once.
  glGenVertexArrays(1, &particleVao);
  glGenBuffers(1, &particleVbo);
  glGenBuffers(1, &particleIbo);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  particleVertices.reserve(1024);
  particleVboVertices = particleVertices.capacity();
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ParticleVertex) * particleVboVertices), nullptr,
               GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<const void*>(offsetof(ParticleVertex, centerSize)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<const void*>(offsetof(ParticleVertex, corner)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<const void*>(offsetof(ParticleVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<const void*>(offsetof(ParticleVertex, shape)));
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

  atlas = SharedAtlas(options.fontFolder, options.cacheFolder);
  hasFont = atlas != nullptr;
  if (!ui.Init(atlas.get(), error)) return false;
  if (atlas) ReleaseUploadedAtlas(atlas.get());
  // The compiler's built-in functions stay in the driver's memory otherwise (megabytes on
  // Mesa); a later build loads them again.
  glReleaseShaderCompiler();
#if defined(__GLIBC__)
  // What the compiler let go is free but still resident, in holes of the heap glibc keeps.
  malloc_trim(0);
#endif
  return true;
}

GLBackend::Impl::MeshUniforms GLBackend::Impl::UniformsOf(GLuint program) const {
  auto u = [&](const char* name) { return glGetUniformLocation(program, name); };
  return MeshUniforms{u("u_viewProjection"),  u("u_lightViewProjection"),
                      u("u_normalOffset"),    u("u_cameraPos"),
                      u("u_lightDir"),        u("u_lightColor"),
                      u("u_skyColor"),        u("u_groundColor"),
                      u("u_shadowMap"),       u("u_shadowTexel"),
                      u("u_shadowStrength"),  u("u_cutoff"),
                      u("u_pointCount"),      u("u_pointPosRange"),
                      u("u_pointColor"),      u("u_meshYRange"),
                      u("u_contactStrength"), u("u_patterns")};
}

bool GLBackend::Impl::CutoutProgram() {
  if (cutoutTried) return cutoutProgram != 0;
  cutoutTried = true;
  std::string defines = "#define CUTOUT\n";
  if (options.lowCostShading) defines += "#define LOW_COST\n";
  std::string error;
  cutoutProgram = BuildProgram(MESH_VS, MESH_FS, "cutout mesh", error, defines.c_str());
  glReleaseShaderCompiler();
  if (!cutoutProgram) {
    LogWarning("{}: drawing without the cut-out surfaces", error);
    return false;
  }
  cu = UniformsOf(cutoutProgram);
  return true;
}

bool GLBackend::Impl::ParticleProgram() {
  if (particleTried) return particleProgram != 0;
  particleTried = true;
  std::string error;
  particleProgram = BuildProgram(PARTICLE_VS, PARTICLE_FS, "particle", error);
  glReleaseShaderCompiler();
  if (!particleProgram) {
    LogWarning("{}: drawing without particles", error);
    return false;
  }
  pViewProjection = glGetUniformLocation(particleProgram, "u_viewProjection");
  pRight = glGetUniformLocation(particleProgram, "u_right");
  pUp = glGetUniformLocation(particleProgram, "u_up");
  return true;
}

// With a still layer, the casters that did not move lately are drawn into it only when they or
// the light changed, and each frame starts from a copy of it: depth keeps the nearest either way,
// so the map is the same as one drawn whole.
void GLBackend::Impl::ShadowPass(const glm::mat4& lightViewProjection, bool redrawStill) {
  glViewport(0, 0, options.shadowMapSize, options.shadowMapSize);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);  // both sides cast, so thin and open shapes shadow too
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.f, 4.f);
  glUseProgram(shadowProgram);
  glUniformMatrix4fv(shadowLightViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
  auto draw = [&](const std::vector<Batch>& casters,
                  std::initializer_list<const StaticMesh*> meshes) {
    for (const Batch& b : casters) {
      if (!b.shadowCount) continue;
      SetInstanceAttributes(*b.mesh, b.first);
      glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                              b.shadowCount);
      stats.drawCalls++;
      stats.shadowCalls++;
    }
    // Merged meshes are in world space: the shadow program's model matrix, which they have no
    // array for, reads as the identity.
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttrib4f(ATTR_MODEL + c, float(c == 0), float(c == 1), float(c == 2), float(c == 3));
    for (const StaticMesh* m : meshes) {
      if (!m->indexCount) continue;
      glBindVertexArray(m->vao);
      glDrawElements(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr);
      stats.drawCalls++;
      stats.shadowCalls++;
    }
  };
  if (!stillShadowFbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glClear(GL_DEPTH_BUFFER_BIT);
    draw(batches, {&scenery, &merged, &mergedMoving});
  } else {
    if (redrawStill) {
      glBindFramebuffer(GL_FRAMEBUFFER, stillShadowFbo);
      glClear(GL_DEPTH_BUFFER_BIT);
      draw(stillCasters, {&scenery, &merged});
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, stillShadowFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo);
    glBlitFramebuffer(0, 0, options.shadowMapSize, options.shadowMapSize, 0, 0,
                      options.shadowMapSize, options.shadowMapSize, GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    draw(movingCasters, {&mergedMoving});
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Cutout batches stay out: the fragments they drop must not hide what is behind them.
void GLBackend::Impl::DepthPrePass(const glm::mat4& viewProjection, const SceneDraws& draws) {
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glUseProgram(depthProgram);
  glUniformMatrix4fv(depthViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  for (const Batch& b : *draws.opaque) {
    if (!b.count || b.cutoff != NO_CUTOFF) continue;
    SetInstanceAttributes(*b.mesh, b.first);
    glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, b.count);
    stats.drawCalls++;
    stats.depthCalls++;
  }
  glUseProgram(depthStaticProgram);
  glUniformMatrix4fv(depthStaticViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  for (const IndexRun& run : *draws.runs) {
    glBindVertexArray(run.mesh->vao);
    glDrawElements(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(size_t(run.first) * sizeof(uint32_t)));
    stats.drawCalls++;
    stats.depthCalls++;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void GLBackend::Impl::SetMeshUniforms(GLuint program, const MeshUniforms& u,
                                      const glm::mat4& viewProjection,
                                      const glm::mat4& lightViewProjection,
                                      const glm::vec3& cameraPos, bool haveShadow,
                                      const glm::vec3& toLight, const glm::vec3& lightColor,
                                      const RenderWorld& world) {
  glUseProgram(program);
  glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(u.lightViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
  glUniform3fv(u.cameraPos, 1, glm::value_ptr(cameraPos));
  glUniform3fv(u.lightDir, 1, glm::value_ptr(toLight));
  glUniform3fv(u.lightColor, 1, glm::value_ptr(lightColor));
  glUniform3fv(u.skyColor, 1, glm::value_ptr(glm::vec3(ToVec(options.skyAmbient))));
  glUniform3fv(u.groundColor, 1, glm::value_ptr(glm::vec3(ToVec(options.groundAmbient))));
  glUniform1f(u.shadowStrength, haveShadow ? options.shadowStrength : 0.f);
  glUniform1f(u.contactStrength, options.contactShade);
  glUniform1i(u.patterns, options.surfacePatterns ? 1 : 0);
  glUniform1f(u.shadowTexel, options.shadowMapSize > 0 ? 1.f / float(options.shadowMapSize) : 0.f);
  glUniform1i(u.shadowMap, 1);

  // Shadow lookups step off the surface by about a texel to keep acne away.
  float normalOffset = 0.f;
  if (haveShadow) normalOffset = 2.f * shadowTexelWorld;
  glUniform1f(u.normalOffset, std::abs(normalOffset));

  glm::vec4 pointPosRange[4];
  glm::vec3 pointColor[4];
  int points = 0;
  for (const LightItem& l : world.Lights()) {
    if (l.light->type != LightType::Point || !l.light->Enabled() || points == 4) continue;
    pointPosRange[points] = {l.position, std::max(l.light->range, 0.001f)};
    pointColor[points] = glm::vec3(ToVec(l.light->color)) * l.light->intensity;
    ++points;
  }
  glUniform1i(u.pointCount, points);
  if (points) {
    glUniform4fv(u.pointPosRange, points, glm::value_ptr(pointPosRange[0]));
    glUniform3fv(u.pointColor, points, glm::value_ptr(pointColor[0]));
  }
}

void GLBackend::Impl::DrawCamera(const RenderWorld& world, const CameraItem& camera, bool first,
                                 const glm::mat4& lightViewProjection, bool haveShadow,
                                 const glm::vec3& toLight, const glm::vec3& lightColor,
                                 const SceneDraws& draws) {
  if (first) {
    Color bg = camera.camera->backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glm::mat4 viewProjection = camera.projection * camera.view;
  glm::vec3 cameraPos(glm::inverse(camera.view)[3]);
  if (std::any_of(batches.begin(), batches.end(),
                  [](const Batch& b) { return b.cutoff != NO_CUTOFF && b.count > 0; }))
    CutoutProgram();
  for (auto [program, u] : {std::pair{cutoutProgram, &cu}, std::pair{staticProgram, &su},
                            std::pair{plainProgram, &pu}, std::pair{meshProgram, &mu}})
    if (program)
      SetMeshUniforms(program, *u, viewProjection, lightViewProjection, cameraPos, haveShadow,
                      toLight, lightColor, world);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTexture);
  glActiveTexture(GL_TEXTURE0);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view matrix mirrors z
  glDisable(GL_BLEND);
  if (depthProgram) DepthPrePass(viewProjection, draws);
  GLuint current = 0;
  for (const Batch& b : *draws.opaque) {
    // Its instances without a pattern first (none unless plainSurfacesApart), then the others;
    // none at all when it only casts a shadow into view.
    for (const auto& [first, count, plain] :
         {std::tuple{b.first, b.plainCount, true},
          std::tuple{b.first + b.plainCount, b.count - b.plainCount, false}}) {
      if (!count) continue;
      GLuint program = b.cutoff != NO_CUTOFF ? cutoutProgram : plain ? plainProgram : meshProgram;
      if (!program) continue;  // a cutout the driver could not build a program for
      if (program != current) glUseProgram(current = program);
      const MeshUniforms& u = program == cutoutProgram ? cu : program == plainProgram ? pu : mu;
      if (program == cutoutProgram) glUniform1f(cu.cutoff, b.cutoff);
      glUniform2f(u.meshYRange, b.mesh->minY, b.mesh->height);
      SetInstanceAttributes(*b.mesh, first);
      glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, count);
      stats.drawCalls++;
      stats.sceneTriangles += count * b.mesh->indexCount / 3;
    }
  }
  // After the rest: the scenery is mostly the room behind everything, so what stands in front
  // has already won the depth test where it covers it (the merged meshes' runs end with it).
  glUseProgram(staticProgram);
  for (const IndexRun& run : *draws.runs) {
    glBindVertexArray(run.mesh->vao);
    glDrawElements(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(size_t(run.first) * sizeof(uint32_t)));
    stats.drawCalls++;
    stats.sceneTriangles += run.count / 3;
  }
  if (scenery.indexCount) stats.staticItems = int(staticOrder.size());
  if (!draws.blend->empty()) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUseProgram(meshProgram);
    for (const Batch& b : *draws.blend) {
      glUniform2f(mu.meshYRange, b.mesh->minY, b.mesh->height);
      SetInstanceAttributes(*b.mesh, b.first);
      glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, b.count);
      stats.drawCalls++;
      stats.blendDraws++;
      stats.sceneTriangles += b.count * b.mesh->indexCount / 3;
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
      const float square = item.system->look == ParticleLook::Square ? 1.f : 0.f;
      const float turn = glm::radians(p.rotation);
      const float cs = std::cos(turn), sn = std::sin(turn);
      for (const glm::vec2& c : CORNERS)
        particleVertices.push_back({{center, p.size},
                                    {c.x * cs - c.y * sn, c.x * sn + c.y * cs},
                                    color,
                                    {c.x, c.y, square}});
    }
  }
}

void GLBackend::Impl::DrawParticles(const CameraItem& camera) {
  if (particleVertices.empty() || !ParticleProgram()) return;
  glm::mat4 viewProjection = camera.projection * camera.view;
  const glm::mat4& v = camera.view;
  glm::vec3 right(v[0][0], v[1][0], v[2][0]), up(v[0][1], v[1][1], v[2][1]);
  glUseProgram(particleProgram);
  glUniformMatrix4fv(pViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniform3fv(pRight, 1, glm::value_ptr(right));
  glUniform3fv(pUp, 1, glm::value_ptr(up));
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  if (particleVertices.size() > particleVboVertices) {  // more than ever before
    particleVboVertices = particleVertices.capacity();
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ParticleVertex) * particleVboVertices), nullptr,
                 GL_DYNAMIC_DRAW);
  }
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
#ifndef __EMSCRIPTEN__
  // A frame is drawn once the last one is: left to run ahead, the game queues frame after frame,
  // and a software driver keeps the binned work of every pass queued (up to megabytes each)
  // until it reuses that pass's slot, which it may never do. The logic and physics of this frame
  // already ran beside the last one's drawing. (In the browser the page paces the frames, and a
  // wait is not allowed.)
  if (s.lastFrame) {
    constexpr GLuint64 SECOND = 1'000'000'000;
    glClientWaitSync(s.lastFrame, GL_SYNC_FLUSH_COMMANDS_BIT, SECOND);
    glDeleteSync(s.lastFrame);
    s.lastFrame = nullptr;
  }
#endif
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
    haveShadow = s.PrepareInstances(world, toLight, lightViewProjection);
    s.stats.opaqueBatches = int(s.batches.size()) + (s.scenery.indexCount ? 1 : 0) +
                            (s.merged.indexCount ? 1 : 0) + (s.mergedMoving.indexCount ? 1 : 0);
    s.BuildParticles(world);
  }
  GLuint target = s.Target(width, height);
  // The scene below the screen's resolution: drawn into its own framebuffer, scaled up into the
  // frame before the interface goes on top at full resolution.
  int sceneWidth = width, sceneHeight = height;
  GLuint sceneTarget = target;
  const double pixels = double(width) * double(height);
  if (haveCameras && s.options.maxScenePixels > 0 && pixels > double(s.options.maxScenePixels)) {
    const double scale = std::sqrt(double(s.options.maxScenePixels) / pixels);
    sceneWidth = std::max(1, int(double(width) * scale));
    sceneHeight = std::max(1, int(double(height) * scale));
    sceneTarget = s.SceneTarget(sceneWidth, sceneHeight);
    if (!sceneTarget) sceneWidth = width, sceneHeight = height, sceneTarget = target;
  } else if (haveCameras && !target && !s.windowDepth) {
    sceneTarget = s.SceneTarget(width, height);
    if (!sceneTarget) sceneTarget = target;
  }

  // A scene in a framebuffer of its own that would be drawn as it was last time is only put on
  // screen again (nothing else draws into that framebuffer). A canvas in the scene is not keyed.
  const bool keep = s.options.keepUnchanged;
  const uint64_t shadowKey = haveShadow ? s.ShadowKey(lightViewProjection) : 0;
  uint64_t sceneKey = 0;
  if (keep && haveCameras && sceneTarget != target && !s.ui.DrawsInScene())
    sceneKey =
        s.SceneKey(world, shadowKey, haveShadow, toLight, lightColor, sceneWidth, sceneHeight);
  s.stats.sceneKept = sceneKey != 0 && s.sceneHeld && sceneKey == s.sceneKey;
  s.sceneKey = sceneKey;
  s.sceneHeld = sceneKey != 0;
  if (s.stats.sceneKept) {
    s.stats.shadowKept = haveShadow;
    const CameraItem& camera = world.Cameras().front();
    s.ui.SetWorldView(camera.projection * camera.view);
  } else {
    // A scene that can be told item by item (nothing in it moves by itself, one camera) is
    // drawn again only where something changed since the frame its framebuffer holds.
    PixelRect region;
    bool partial = false;
    if (sceneKey != 0 && world.Cameras().size() == 1 && s.options.redrawInPart) {
      const CameraItem& camera = world.Cameras().front();
      const glm::mat4 viewProjection = camera.projection * camera.view;
      s.TraceItems(world, viewProjection, lightViewProjection, haveShadow, sceneWidth, sceneHeight);
      const uint64_t traceKey = s.SharedKey(world, haveShadow, lightViewProjection, toLight,
                                            lightColor, sceneWidth, sceneHeight);
      partial = s.tracesHeld && traceKey == s.traceKey &&
                s.RedrawRegion(world, viewProjection, lightViewProjection, haveShadow, sceneWidth,
                               sceneHeight, region);
      if (partial) s.CullTo(region);
      s.traceKey = traceKey;
      s.tracesHeld = true;
      std::swap(s.traces, s.heldTraces);  // what the framebuffer holds once this frame is drawn
    } else {
      s.tracesHeld = false;
    }
    if (!partial) s.WholeRuns();
    s.UploadInstances();
    if (haveShadow) {
      s.stats.shadowKept = keep && s.shadowHeld && shadowKey == s.shadowKey;
      if (!s.stats.shadowKept) {
        const uint64_t stillKey = s.stillShadowFbo ? s.StillShadowKey(lightViewProjection) : 0;
        const bool redrawStill = !s.stillShadowHeld || stillKey != s.stillShadowKey;
        s.stats.stillShadowKept = s.stillShadowFbo && !redrawStill;
        s.ShadowPass(lightViewProjection, redrawStill);
        s.stillShadowKey = stillKey;
        s.stillShadowHeld = s.stillShadowFbo != 0;
      }
      s.shadowKey = shadowKey;
      s.shadowHeld = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
    glViewport(0, 0, sceneWidth, sceneHeight);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (!haveCameras) {
      glClearColor(0.f, 0.f, 0.f, 1.f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    const SceneDraws draws = partial ? SceneDraws{&s.partialBatches, &s.runs, &s.partialBlend}
                                     : SceneDraws{&s.batches, &s.runs, &s.blendBatches};
    s.stats.scenePartial = partial;
    s.stats.scenePixels = int(partial ? region.Area() : (long long)sceneWidth * sceneHeight);
    if (partial) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0);
    }
    bool first = true;
    for (const CameraItem& camera : world.Cameras()) {
      if (partial && region.Empty()) break;
      s.DrawCamera(world, camera, first, lightViewProjection, haveShadow, toLight, lightColor,
                   draws);
      first = false;
    }
    glDisable(GL_SCISSOR_TEST);
  }
  if (sceneTarget != target) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      sceneWidth == width && sceneHeight == height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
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
#ifndef __EMSCRIPTEN__
  s.lastFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
#endif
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
