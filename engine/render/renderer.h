#pragma once
// Renderer components: what to draw on a node. A renderer draws one mesh (a primitive or a mesh
// of its own) with one shared material, at its own offset inside the node. A model made of
// several parts is several renderers, on one node or on child nodes.
//
// Per-renderer colour overrides ("property block") let renderers that share a material show
// different colours; the shared material is never changed by them.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_membership.h"

namespace engine {

// Named colour overrides of one renderer. Setting a name already present reuses its slot, so
// per-frame colour changes (highlights, colour tweens) do not allocate.
class PropertyBlock {
 public:
  void SetColor(std::string_view name, const Color& value);
  bool TryGetColor(std::string_view name, Color& out) const;
  bool Remove(std::string_view name);
  void Clear() { _colors.clear(); }
  bool Empty() const { return _colors.empty(); }
  const std::vector<std::pair<std::string, Color>>& Colors() const { return _colors; }

 private:
  std::vector<std::pair<std::string, Color>> _colors;
};

class Renderer : public Component {
 public:
  // Drawn when the component is enabled, `visible` is true and the node is active.
  bool visible = true;
  // The mesh's pose inside the node.
  glm::vec3 localOffset{0.f};
  glm::quat localRotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 localScale{1.f};

  bool IsDrawn() const { return visible && IsActiveAndEnabled(); }

  // Material swap: the renderer refers to a shared material; null draws with a default white.
  const std::shared_ptr<Material>& SharedMaterial() const { return _material; }
  void SetMaterial(std::shared_ptr<Material> material) { _material = std::move(material); }

  // Colour overrides by property name ("_Color", "_EmissionColor", ...).
  void SetColorOverride(std::string_view property, const Color& value) {
    _overrides.SetColor(property, value);
  }
  bool ClearOverride(std::string_view property) { return _overrides.Remove(property); }
  void ClearOverrides() { _overrides.Clear(); }
  bool HasOverride(std::string_view property) const;
  const PropertyBlock& Overrides() const { return _overrides; }
  // The colour drawn for a property: the override, else the material's, else white.
  Color GetColor(std::string_view property) const;

  // Mesh: a primitive by default (a unit box); SetMesh gives a mesh of its own instead.
  const PrimitiveDesc& Primitive() const { return _primitive; }
  void SetPrimitive(const PrimitiveDesc& desc);
  void SetMesh(std::shared_ptr<const MeshData> mesh);  // null goes back to the primitive
  const MeshData& GetMesh() const;                     // never null
  const std::shared_ptr<const MeshData>& SharedMesh() const;

  // Offset pose times any deformation, in node space; the backend draws node world * this.
  glm::mat4 LocalMatrix() const;
  Bounds LocalBounds() const;  // the drawn mesh's bounds in node space

 protected:
  virtual glm::mat4 DeformMatrix() const;  // identity unless deformed
  void OnEnable() override;
  void OnDisable() override;

 private:
  RenderMembership _membership;
  std::shared_ptr<Material> _material;
  PropertyBlock _overrides;
  PrimitiveDesc _primitive;
  mutable std::shared_ptr<const MeshData> _mesh;  // resolved lazily from the primitive
  bool _ownMesh = false;
};

class MeshRenderer final : public Renderer {};

// A shape that stretches the mesh along one local axis: at weight 100 the mesh is `amount`
// units longer on that axis. `anchor` is the point that stays put, in half-extents of the
// undeformed mesh along the axis: -1 the low side, 0 the centre, 1 the high side.
struct BlendShape {
  std::string name;
  int32_t axis = 1;  // 0 x, 1 y, 2 z
  float amount = 1.f;
  float anchor = 0.f;
  float weight = 0.f;  // 0..100
};

class SkinnedMeshRenderer final : public Renderer {
 public:
  const std::vector<BlendShape>& BlendShapes() const { return _shapes; }
  void SetBlendShapes(std::vector<BlendShape> shapes);
  int32_t BlendShapeCount() const { return static_cast<int32_t>(_shapes.size()); }
  int32_t GetBlendShapeIndex(std::string_view name) const;  // -1 when absent
  void SetBlendShapeWeight(int32_t index, float weight);    // clamped to 0..100
  float GetBlendShapeWeight(int32_t index) const;           // 0 for a bad index
  // Undeformed bounds of the mesh in node space (offset pose applied, shapes not).
  Bounds BaseBounds() const;

 protected:
  glm::mat4 DeformMatrix() const override;

 private:
  std::vector<BlendShape> _shapes;
};

}  // namespace engine
