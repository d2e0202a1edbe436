#pragma once
// Mesh data and the primitive shapes renderers draw. Primitive meshes are generated on demand and
// cached by their parameters, so renderers with equal shapes share one MeshData.
//
// Conventions: +x right, +y up, +z forward (the engine's). Every triangle is wound so that
// cross(b - a, c - a) points out of the surface in these coordinates; because the camera's view
// matrix mirrors z into GL's view space, a GL backend uses glFrontFace(GL_CW).
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

namespace engine {

struct Bounds {  // axis-aligned box
  glm::vec3 center{0.f};
  glm::vec3 extents{0.f};  // half the size
  glm::vec3 Min() const { return center - extents; }
  glm::vec3 Max() const { return center + extents; }
  glm::vec3 Size() const { return extents * 2.f; }
  static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max) {
    return {(min + max) * 0.5f, (max - min) * 0.5f};
  }
};

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<uint32_t> indices;  // triangles
  Bounds bounds;
  void RecalculateBounds();
};

enum class PrimitiveShape { Box, RoundedBox, Cylinder, Sphere, Capsule, Quad };

// A primitive fits its bounding box `size`, centred on the origin: Box and RoundedBox fill it;
// Sphere has diameter size.x; Cylinder and Capsule have diameter size.x and height size.y along
// y; Quad is size.x by size.y in the xy plane, facing -z (towards a camera that looks along +z).
struct PrimitiveDesc {
  PrimitiveShape shape = PrimitiveShape::Box;
  glm::vec3 size{1.f};
  float cornerRadius = 0.1f;  // RoundedBox only; clamped to half the smallest side
  int32_t segments = 16;      // around curved surfaces; clamped to 3..128
  friend bool operator==(const PrimitiveDesc&, const PrimitiveDesc&) = default;
};

class Mesh {
 public:
  // The shared mesh for a primitive, generated the first time these parameters are asked for.
  static std::shared_ptr<const MeshData> Primitive(const PrimitiveDesc& desc);
  static MeshData Generate(const PrimitiveDesc& desc);  // uncached
  static size_t CachedCount();
};

}  // namespace engine
