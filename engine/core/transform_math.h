#pragma once
// Rotation conventions: +x right, +y up, +z forward. Euler angles are degrees applied z, then x,
// then y (roll, pitch, yaw), so q = yaw * pitch * roll.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& q);  // each angle in [0, 360)
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
glm::mat4 ComposeTRS(const glm::vec3& t, const glm::quat& r, const glm::vec3& s);

}  // namespace engine
