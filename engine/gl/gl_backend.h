#pragma once
// GLBackend: a RenderBackend that draws the RenderWorld with OpenGL ES 3.0 into the current
// context's default framebuffer, at Screen's size. Create it with the context current; every GL
// resource it makes is released in its destructor (with the same context still current).
//
// Opaque items are drawn instanced, one draw call per distinct mesh (and cutoff; boxes, spheres,
// cylinders and quads of any size share their shape's unit mesh), into a shadow map of the first
// directional light and then into the frame. Blend items follow, back to front, one instanced
// call per run of one mesh; then all particles in one call, world-space canvases (one call each)
// and the screen-space canvases in one call (more only past 16384 quads). Items that drop
// fragments below a cutoff have a program of their own, so the others are depth-tested before
// they are shaded. Opaque renderers under a StaticBatch are merged into one mesh in world space,
// built again only when one of them changes, and drawn in one call per pass; meshes with only one
// or two opaque instances in the frame are merged too, into one mesh of those that stayed still
// lately (built again only when one of them changes) and one of those that moved. Opaque items no
// camera sees are skipped, or drawn into the shadow map only when their shadow may fall into view.
// With depthPrePass, the opaque surfaces that drop no fragments are first drawn into depth alone.
// With keepUnchanged, what would be drawn as last time is kept: the scene's own framebuffer, the
// shadow map, or the depth of the casters that stayed still, under what moves; when only some
// items changed, the scene is drawn again only where they and their shadows were or are.
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/expected.h"
#include "engine/render/render_system.h"

namespace engine {

struct GLBackendOptions {
  std::string fontFolder =
      "/usr/share/fonts/truetype/dejavu";  // DejaVuSans.ttf, DejaVuSans-Bold.ttf
  std::string cacheFolder;   // where the glyph atlas of the fonts is kept between starts; "": not
  int shadowMapSize = 1024;  // 0: no shadows
  float shadowDistance = 25.f;  // shadows are cast within this distance of the camera
  int samples = 4;              // multisampling of the 3D scene; 0 or 1: none
  float shadowStrength = 0.7f;  // share of the directional light a shadow takes away
  float lightScale = 0.62f;     // directional light colour times intensity times this
  Color skyAmbient{0.63f, 0.66f, 0.72f, 1.f};    // ambient from above: a cool sky
  Color groundAmbient{0.5f, 0.42f, 0.35f, 1.f};  // ambient bounced from below: a warm floor
  float contactShade = 0.2f;    // how much objects darken towards their own bottom; 0: none
  bool surfacePatterns = true;  // materials' procedural patterns; off: plain fills
  // A screen of more pixels has its 3D scene drawn at this many (same shape) and scaled up
  // smoothly under the interface, which stays at full resolution. 0: the screen's own. When set,
  // the frame is not multisampled.
  int maxScenePixels = 0;
  // Lighting with fewer texture reads where every read is paid on the CPU (the mesh shader's
  // LOW_COST path): two filtered shadow comparisons instead of four.
  bool lowCostShading = false;
  // Opaque surfaces laid into the depth buffer first, so each pixel of the scene is shaded once,
  // by what is in front, whatever order things are drawn in. Worth it where shading is paid per
  // pixel on the CPU.
  bool depthPrePass = false;
  // Opaque surfaces without a pattern shaded by a program without the pattern code (a second
  // call for a batch that mixes them). Worth it where every branch is paid for every pixel.
  bool plainSurfacesApart = false;
  // Scenery under a StaticBatch and one-off meshes merged, objects out of view left out. Off:
  // every opaque item drawn instanced (what that saves, measured in the same run).
  bool mergeAndCull = true;
  // A frame whose scene would come out as the last one's keeps it: the shadow map when no caster
  // and not the light moved (and the depth of the casters that have not moved lately, when some
  // did), the scene's own framebuffer (when it has one: no multisampling) when
  // nothing in the scene changed at all; the interface is drawn over it again. Off: everything is
  // drawn every frame (what keeping saves, measured in the same run).
  bool keepUnchanged = true;
  // With keepUnchanged, a scene in which only some items changed is drawn again only where they
  // and their shadows were or are. Off: such a scene is drawn whole (what that saves, measured in
  // the same run).
  bool redrawInPart = true;
};

struct GLFrameStats {
  int drawCalls = 0;    // every glDraw* call of the frame
  int shadowCalls = 0;  // of which in the shadow pass
  int depthCalls = 0;   // of which in the depth pre-pass
  int opaqueBatches = 0;
  int blendDraws = 0;
  int particleCalls = 0;
  int uiCalls = 0;
  int instances = 0;    // opaque items drawn, in view or into the shadow map only
  int culled = 0;       // opaque items seen by no camera and casting into no view: not drawn
  int staticItems = 0;  // of which merged into the scenery's one mesh
  int uiQuads = 0;
  int glErrors = 0;              // GL errors raised while drawing (0 unless something is wrong)
  bool shadowKept = false;       // the shadow map was not drawn again: nothing in it changed
  bool sceneKept = false;        // the scene was not drawn again, only put on screen
  bool stillShadowKept = false;  // the shadow map was drawn, from the kept still casters' layer
  bool scenePartial = false;     // only the part of the scene that changed was drawn again
  int scenePixels = 0;           // the scene's pixels drawn (0 when kept)
  int sceneTriangles = 0;        // triangles given to the scene's colour pass
};

class GLBackend final : public RenderBackend, public FrameSource {
 public:
  // Needs a current OpenGL ES 3 context. Fails with a message when shaders do not build; a
  // missing font only warns (texts are then not drawn).
  static Expected<std::unique_ptr<GLBackend>> Create(const GLBackendOptions& options = {});
  ~GLBackend() override;

  void DrawFrame(const RenderWorld& world) override;
  FrameSource* Pixels() override { return this; }
  bool ReadFrame(FrameImage& out) override;  // RGBA, bottom row first, alpha forced opaque

  const GLFrameStats& LastFrameStats() const;
  void Finish();  // waits until the GPU has drawn everything asked so far (benchmarks)
  bool HasFont() const;

 private:
  struct Impl;  // GL names, shaders, batches and targets (gl_backend_impl.h)
  explicit GLBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine
