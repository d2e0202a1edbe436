#pragma once
// Camera: a perspective view from its node. It looks along the node's +z with +y up; scale is
// ignored. Pixels have their origin at the lower-left corner of the screen, y up (Screen).
//
// ViewMatrix maps world space into GL-style view space (x right, y up, looking down -z), and
// ProjectionMatrix is the GL clip projection (depth -1..1), so a GL backend uses them as they are.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/geometry.h"
#include "engine/render/render_membership.h"

namespace engine {

inline constexpr const char* MAIN_CAMERA_TAG = "MainCamera";

class Camera final : public Component {
 public:
  float fieldOfView = 60.f;  // vertical, degrees
  // 0: off. Else, on a screen narrower than this aspect (width / height) the vertical field of
  // view widens so the view is as wide as fieldOfView shows at this aspect: what fits a portrait
  // screen also fits a taller phone.
  float fitWidthAspect = 0.f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  float depth = 0.f;  // draw order among cameras, lower first
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1.f};

  ~Camera() override;

  // The first enabled camera (in the order they were enabled) tagged "MainCamera", else the
  // first enabled camera; null when there is none.
  static Camera* Main();
  static const std::vector<Camera*>& AllEnabled() { return _enabled; }

  float Aspect() const;                // Screen width / height
  float EffectiveFieldOfView() const;  // vertical, degrees, after fitWidthAspect
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;

  // A ray from the near plane through a pixel; direction normalised.
  Ray ScreenPointToRay(const glm::vec2& pixel) const;
  // x, y in pixels; z the distance in front of the camera along its forward axis (negative
  // behind it, where x and y are mirrored as a projection makes them).
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  // The world point at pixel (x, y) and distance z in front of the camera along its forward axis.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  // Viewport space: 0..1 across the screen, z as above.
  glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
  glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  glm::vec3 LocalDirectionThrough(const glm::vec2& pixel) const;  // camera space, z = 1
  void Unlist();
  static inline std::vector<Camera*> _enabled;
  RenderMembership _membership;
};

}  // namespace engine
