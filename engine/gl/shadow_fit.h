#pragma once
// Fitting the directional light's shadow map to the view: plain maths, no GL, so it is tested
// without a context.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <span>

namespace engine {

struct ShadowFitInput {
  glm::mat4 cameraViewProjection{1.f};  // the first camera's
  float nearClip = 0.1f, farClip = 100.f;
  glm::vec3 toLight{0.f, 1.f, 0.f};  // unit vector towards the light
  float shadowDistance = 25.f;       // the map covers the view up to this distance
  int mapSize = 1024;                // texels per side
};

struct ShadowFit {
  glm::mat4 lightViewProjection{1.f};
  float texelWorld = 0.f;  // one texel's width in world units
};

// The light's orthographic view covers, across the light, the casters the camera sees (within
// the shadow distance) and, along the light, every caster. `casters` holds bounding spheres
// (centre, radius); on return the radius of each caster outside the view is negated (the caller
// owns the buffer, so fitting allocates nothing). False when nothing opaque is in view.
bool FitShadowFrustum(const ShadowFitInput& in, std::span<glm::vec4> casters, ShadowFit& out);

}  // namespace engine
