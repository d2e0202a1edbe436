/*
 * Converts between Euler angles, quaternions and matrices under one convention, with glm matrices
 * indexed column first. EulerFromQuat reads its angles from the same y, x, z product that
 * QuatFromEuler builds, so changing one order means changing both. LookRotation and ComposeTRS
 * stand apart from that pair.
 */
#include "engine/core/transform_math.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

glm::quat QuatFromEuler(const glm::vec3& d) {
  glm::vec3 r = glm::radians(d);
  glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;
}

static float Wrap360(float deg) {
  float w = std::fmod(deg, 360.f);
  if (w < 0) w += 360.f;
  // A tiny negative angle such as -0.00001 would wrap to about 360; it snaps to 0.
  if (w >= 360.f - 1e-4f) w = 0.f;
  return w;
}

glm::vec3 EulerFromQuat(const glm::quat& qIn) {
  glm::quat q = glm::normalize(qIn);
  glm::mat3 m = glm::mat3_cast(q);  // columns are the rotated axes
  // m = Ry * Rx * Rz; m[2][1] (column z, row y) = -sin(x)
  float sx = -m[2][1];
  // Rounding can push it past 1, where asin gives NaN.
  sx = std::fmax(-1.f, std::fmin(1.f, sx));
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {  // gimbal lock: put it all in y
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  glm::vec3 f = glm::normalize(forward);
  glm::vec3 u = up;
  // A forward along up would make the cross product below zero.
  if (std::fabs(glm::dot(f, glm::normalize(u))) > 0.9999f)
    u = std::fabs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
  glm::vec3 r = glm::normalize(glm::cross(u, f));
  u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

glm::mat4 ComposeTRS(const glm::vec3& t, const glm::quat& r, const glm::vec3& s) {
  glm::mat4 m = glm::mat4_cast(r);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = glm::vec4(t, 1.f);
  return m;
}

}  // namespace engine
