/*
 * Turns a node's pose and the screen size into view and projection matrices, and converts points
 * between world, pixel and viewport space. The pixel conversions use the same effective field of
 * view and aspect as the projection matrix, so picking agrees with what is drawn. Enabled cameras
 * sit in a static list of raw pointers, joined on enable and left on disable or destruction, and
 * Main searches that list in order.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/node.h"
#include "engine/core/screen.h"

namespace engine {

// The list does not own its cameras, so one destroyed while still listed would leave a dangling
// pointer for Main. Unlist does nothing if the camera has already left.
Camera::~Camera() { Unlist(); }

void Camera::OnEnable() {
  _membership.Join(*this, RenderKind::Camera);
  if (std::find(_enabled.begin(), _enabled.end(), this) == _enabled.end()) _enabled.push_back(this);
}

void Camera::OnDisable() {
  _membership.Leave();
  Unlist();
}

void Camera::Unlist() {
  auto it = std::find(_enabled.begin(), _enabled.end(), this);
  if (it != _enabled.end()) _enabled.erase(it);
}

Camera* Camera::Main() {
  for (Camera* c : _enabled)
    if (c->GetNode().CompareTag(MAIN_CAMERA_TAG)) return c;
  return _enabled.empty() ? nullptr : _enabled.front();
}

float Camera::Aspect() const {
  return static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height());
}

float Camera::EffectiveFieldOfView() const {
  const float aspect = Aspect();
  if (!(fitWidthAspect > 0.f) || aspect >= fitWidthAspect) return fieldOfView;
  // Same half-width of the view: tan(h/2) = aspect * tan(v/2).
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f) * fitWidthAspect / aspect;
  // With fieldOfView 60, fitWidthAspect 0.5625 and aspect 0.45, tanHalf is 0.577 * 1.25 = 0.722,
  // giving about 71.6 degrees. The cap stays short of 180, where the tangent of the half angle
  // diverges; once it applies, the full width no longer fits.
  return std::min(glm::degrees(2.f * std::atan(tanHalf)), 170.f);
}

glm::mat4 Camera::ViewMatrix() const {
  const Node& n = GetNode();
  glm::mat4 cameraToWorld = glm::mat4_cast(n.Rotation());
  cameraToWorld[3] = glm::vec4(n.Position(), 1.f);
  // Mirror z: the engine's camera looks along +z, GL view space along -z.
  glm::mat4 flip(1.f);
  flip[2][2] = -1.f;
  return flip * glm::inverse(cameraToWorld);
}

glm::mat4 Camera::ProjectionMatrix() const {
  return glm::perspective(glm::radians(EffectiveFieldOfView()), Aspect(), nearClipPlane,
                          farClipPlane);
}

glm::vec3 Camera::LocalDirectionThrough(const glm::vec2& pixel) const {
  float tanHalf = std::tan(glm::radians(EffectiveFieldOfView()) * 0.5f);
  float ndcX = 2.f * pixel.x / static_cast<float>(Screen::Width()) - 1.f;
  float ndcY = 2.f * pixel.y / static_cast<float>(Screen::Height()) - 1.f;
  // With z at 1, a caller scales by a depth to reach the point at that depth. Pixel x 750 on a
  // screen 1000 wide gives ndcX 0.5.
  return {ndcX * tanHalf * Aspect(), ndcY * tanHalf, 1.f};
}

Ray Camera::ScreenPointToRay(const glm::vec2& pixel) const {
  const Node& n = GetNode();
  glm::vec3 local = LocalDirectionThrough(pixel);
  glm::quat rot = n.Rotation();
  Ray ray;
  // Scaling happens before normalising because local.z is 1: the origin then lies on the near
  // plane itself, not nearClipPlane units along the ray.
  ray.origin = n.Position() + rot * (local * nearClipPlane);
  ray.direction = glm::normalize(rot * local);
  return ray;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const Node& n = GetNode();
  glm::vec3 local = glm::inverse(n.Rotation()) * (world - n.Position());
  float z = local.z;
  // Keeps the divisions below finite for a point level with the camera, without changing its side.
  // The returned z is the unadjusted one.
  float safeZ = std::fabs(z) < 1e-6f ? (z < 0 ? -1e-6f : 1e-6f) : z;
  float tanHalf = std::tan(glm::radians(EffectiveFieldOfView()) * 0.5f);
  float ndcX = local.x / (safeZ * tanHalf * Aspect());
  float ndcY = local.y / (safeZ * tanHalf);
  return {(ndcX + 1.f) * 0.5f * static_cast<float>(Screen::Width()),
          (ndcY + 1.f) * 0.5f * static_cast<float>(Screen::Height()), z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  const Node& n = GetNode();
  return n.Position() + n.Rotation() * (LocalDirectionThrough({screen.x, screen.y}) * screen.z);
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& s) const {
  return {s.x / static_cast<float>(Screen::Width()), s.y / static_cast<float>(Screen::Height()),
          s.z};
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& v) const {
  return {v.x * static_cast<float>(Screen::Width()), v.y * static_cast<float>(Screen::Height()),
          v.z};
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
  return ScreenToViewportPoint(WorldToScreenPoint(world));
}

}  // namespace engine
