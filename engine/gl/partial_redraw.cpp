// Drawing again only the part of a kept scene that changed: the pixels that what changed covers
// now and covered in the held frame, and those its shadow can fall on or leave, scissored, with
// every draw that misses them left out (on a software renderer each triangle costs on the calling
// thread, wherever it lands).
#include <algorithm>
#include <cfloat>
#include <functional>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/gl/gl_backend_impl.h"

namespace engine {
namespace {

// How far from a changed texel of the shadow map a surface's lookups can reach: the filter's
// taps and bilinear footprint (2.5 texels) and the step off the surface (2 texels), with room.
constexpr float SHADOW_REACH_TEXELS = 6.f;
// Beyond this share of the scene, drawing it whole costs about the same.
constexpr double MAX_PARTIAL_SHARE = 0.5;
// Items this few indices apart in a merged mesh are drawn in one call, with what lies between.
constexpr GLsizei RUN_GAP = 192;

bool Contains(const PixelRect& outer, const PixelRect& inner) {
  return !outer.Empty() && inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

}  // namespace

// Boxes that overlap so much that one around both covers no more across the light are kept as
// one: the parts of one figure, the same caster then and now.
void GLBackend::Impl::AddCast(glm::vec3 lo, glm::vec3 hi) {
  auto area = [](const glm::vec3& a, const glm::vec3& b) { return (b.x - a.x) * (b.y - a.y); };
  for (size_t k = 0; k < changedCasts.size();) {
    auto& [cl, ch] = changedCasts[k];
    const glm::vec3 ul = glm::min(lo, cl), uh = glm::max(hi, ch);
    if (area(ul, uh) <= area(lo, hi) + area(cl, ch)) {
      lo = ul;
      hi = uh;
      changedCasts.erase(changedCasts.begin() + ptrdiff_t(k));
      k = 0;
    } else {
      ++k;
    }
  }
  changedCasts.push_back({lo, hi});
}

bool GLBackend::Impl::RedrawRegion(const RenderWorld& world, const glm::mat4& viewProjection,
                                   const glm::mat4& lightViewProjection, bool haveShadow, int width,
                                   int height, PixelRect& region) {
  region = {};
  // The changed items' pixels, then and now, and the light-space boxes of the texels they cast
  // into (then and now), apart where they lie apart, so that each shadow is followed on its own.
  glm::vec3 lightMin(FLT_MAX), lightMax(-FLT_MAX);
  changedCasts.clear();
  auto changed = [&](const ItemTrace& t) {
    region.Add(t.screen);
    if (t.casts) {
      lightMin = glm::min(lightMin, t.lightMin);
      lightMax = glm::max(lightMax, t.lightMax);
      AddCast(t.lightMin, t.lightMax);
    }
  };
  // Items are matched by their renderer, so one that comes or goes changes only itself. One
  // drawn before another it followed in the held frame counts as changed: where they tie in depth,
  // the order decides.
  const size_t now = traces.size(), held = heldTraces.size();
  heldByRenderer.clear();
  for (size_t j = 0; j < held; ++j) heldByRenderer.push_back({heldTraces[j].renderer, int(j)});
  auto byRenderer = [](const std::pair<const Renderer*, int>& a,
                       const std::pair<const Renderer*, int>& b) {
    return std::less<const Renderer*>()(a.first, b.first);
  };
  std::sort(heldByRenderer.begin(), heldByRenderer.end(), byRenderer);
  for (size_t j = 1; j < held; ++j)
    if (heldByRenderer[j].first == heldByRenderer[j - 1].first) return false;
  heldMatched.assign(held, 0);
  int latest = -1;
  for (size_t i = 0; i < now; ++i) {
    const ItemTrace& t = traces[i];
    auto found = std::lower_bound(heldByRenderer.begin(), heldByRenderer.end(),
                                  std::pair{t.renderer, 0}, byRenderer);
    if (found == heldByRenderer.end() || found->first != t.renderer ||
        heldMatched[size_t(found->second)]) {
      changed(t);
      continue;
    }
    const int j = found->second;
    heldMatched[size_t(j)] = 1;
    if (t.state != heldTraces[size_t(j)].state || j < latest) {
      changed(t);
      changed(heldTraces[size_t(j)]);
    }
    latest = std::max(latest, j);
  }
  for (size_t j = 0; j < held; ++j)
    if (!heldMatched[j]) changed(heldTraces[j]);
  // Every surface in view that reaches into that box, behind the nearest changed caster as the
  // light sees it, can be shaded otherwise: the part of it inside the box is drawn again.
  if (haveShadow && lightMin.x <= lightMax.x) {
    const glm::vec2 reach(SHADOW_REACH_TEXELS * 2.f / float(options.shadowMapSize));
    const float depthPerWorld = glm::length(
        glm::vec3(lightViewProjection[0][2], lightViewProjection[1][2], lightViewProjection[2][2]));
    const float depthReach = 2.f * SHADOW_REACH_TEXELS * shadowTexelWorld * depthPerWorld + 1e-3f;
    auto widen = [&](glm::vec3& lo, glm::vec3& hi) {
      lo = glm::vec3(glm::vec2(lo) - reach, lo.z - depthReach);
      hi = glm::vec3(glm::vec2(hi) + reach, FLT_MAX);
    };
    widen(lightMin, lightMax);
    for (auto& [lo, hi] : changedCasts) widen(lo, hi);
    auto meets = [](const ItemTrace& t, const glm::vec3& lo, const glm::vec3& hi) {
      return t.lightMax.x >= lo.x && t.lightMin.x <= hi.x && t.lightMax.y >= lo.y &&
             t.lightMin.y <= hi.y && t.lightMax.z >= lo.z;
    };
    const glm::mat4 lightToClip = viewProjection * glm::inverse(lightViewProjection);
    const auto& draws = world.Draws();
    for (size_t i = 0; i < now; ++i) {
      const ItemTrace& t = traces[i];
      if (t.screen.Empty() || Contains(region, t.screen) || !meets(t, lightMin, lightMax)) continue;
      const DrawItem& d = draws[i];
      const PlacedBox box{d.world, d.mesh->bounds.center, d.mesh->bounds.extents};
      for (const auto& [lo, hi] : changedCasts)
        if (meets(t, lo, hi))
          region.Add(
              ScreenBoundsWithin(lightViewProjection, lightToClip, box, lo, hi, width, height));
    }
  }
  return double(region.Area()) <= MAX_PARTIAL_SHARE * double(width) * double(height);
}

void GLBackend::Impl::WholeRuns() {
  runs.clear();
  for (const auto& [mesh, count] : {std::pair{&merged, merged.viewIndexCount},
                                    std::pair{&mergedMoving, mergedMoving.viewIndexCount},
                                    std::pair{&scenery, scenery.indexCount}})
    if (count) runs.push_back({mesh, 0, count});
}

void GLBackend::Impl::CullTo(const PixelRect& region) {
  auto reaches = [&](int drawIndex) { return traces[size_t(drawIndex)].screen.Overlaps(region); };
  // Copies of the batches' instances in view that reach the region, in the same order.
  auto cull = [&](const std::vector<Batch>& from, std::vector<Batch>& to) {
    to.clear();
    for (const Batch& b : from) {
      Batch kept{b.mesh, int(instances.size()), 0, b.cutoff, 0, 0};
      for (int k = b.first; k < b.first + b.count; ++k) {
        if (!reaches(instanceDraw[size_t(k)])) continue;
        const Instance copy = instances[size_t(k)];
        instances.push_back(copy);
        kept.count++;
        if (k < b.first + b.plainCount) kept.plainCount++;
      }
      if (kept.count) to.push_back(kept);
    }
  };
  cull(batches, partialBatches);
  cull(blendBatches, partialBlend);
  runs.clear();
  for (const auto& [mesh, items] :
       {std::pair{&merged, &mergeItems}, std::pair{&mergedMoving, &mergeMovingItems},
        std::pair{&scenery, &staticOrder}}) {
    if (!mesh->indexCount) continue;
    const size_t inView = std::min(mesh->inViewItems, items->size());
    if (mesh->itemFirst.size() != items->size() + 1) {  // not built from these items: drawn whole
      runs.push_back({mesh, 0, mesh == &scenery ? mesh->indexCount : mesh->viewIndexCount});
      continue;
    }
    for (size_t k = 0; k < inView; ++k) {
      if (!reaches((*items)[k])) continue;
      const GLsizei first = mesh->itemFirst[k], end = mesh->itemFirst[k + 1];
      if (!runs.empty() && runs.back().mesh == mesh &&
          runs.back().first + runs.back().count + RUN_GAP >= first)
        runs.back().count = end - runs.back().first;
      else
        runs.push_back({mesh, first, end - first});
    }
  }
}

}  // namespace engine
