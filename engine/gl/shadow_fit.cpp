#include "engine/gl/shadow_fit.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace engine {

bool FitShadowFrustum(const ShadowFitInput& in, std::span<glm::vec4> casters, ShadowFit& out) {
  // Across the light only the casters the camera can see count (one elsewhere cannot shade them:
  // the light is parallel); along the light every caster does, so off-screen casters still cast
  // into view. Texels go where the player looks.
  const glm::mat4& cameraViewProjection = in.cameraViewProjection;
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
  for (glm::vec4& sphere : casters) {
    glm::vec3 c(sphere);
    float r = sphere.w;
    lo = glm::min(lo, c - r);
    hi = glm::max(hi, c + r);
    if (!visible(c, r)) sphere.w = -r;
  }
  glm::vec3 center = (lo + hi) * 0.5f;
  float radius = std::max(glm::length(hi - lo) * 0.5f, 0.01f);
  const glm::vec3& toLight = in.toLight;
  glm::vec3 up = std::abs(toLight.y) > 0.95f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 view = glm::lookAt(center + toLight * radius * 2.f, center, up);
  glm::vec2 xyLo(1e30f), xyHi(-1e30f);
  float zLo = 1e30f, zHi = -1e30f;
  for (const glm::vec4& sphere : casters) {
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
  glm::mat4 inverseViewProjection = glm::inverse(cameraViewProjection);
  float nearDistance = in.nearClip, farDistance = std::max(in.farClip, nearDistance + 1e-3f);
  float t = std::clamp((in.shadowDistance - nearDistance) / (farDistance - nearDistance), 0.f, 1.f);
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
  float texel = std::max(std::max(xyHi.x - xyLo.x, xyHi.y - xyLo.y), 0.01f) / float(in.mapSize);
  xyLo = glm::floor(xyLo / texel) * texel;
  xyHi = xyLo + texel * float(in.mapSize);
  out.texelWorld = texel;
  glm::mat4 projection = glm::ortho(xyLo.x, xyHi.x, xyLo.y, xyHi.y, -zHi - 0.01f, -zLo + 0.01f);
  out.lightViewProjection = projection * view;
  return true;
}

}  // namespace engine
