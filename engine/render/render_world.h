#pragma once
// RenderWorld: what a backend draws this frame, gathered from the scene in scene order (roots in
// order, depth first): drawn renderers with their world matrices and resolved colours, enabled
// cameras (sorted by depth), lights and particle systems; renderers under a StaticBatch are
// marked static. It reads the scene's render lists (RenderMembership), not every component.
// The vectors are reused from frame to frame, so gathering does not allocate in steady state.
#include <glm/mat4x4.hpp>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class Scene;
class Node;
class Renderer;
class Camera;
class Light;
class ParticleSystem;

struct DrawItem {
  const Renderer* renderer;  // valid until the end of the frame
  const MeshData* mesh;
  const Material* material;  // null: default white opaque
  glm::mat4 world;           // node world * renderer local (offset pose and deformation)
  Color color;               // "_Color", override applied
  Color emission;            // "_EmissionColor", override applied; black when emission is off
  AlphaMode alphaMode;
  bool isStatic;  // under a StaticBatch: never moves, may be merged with other scenery
};

struct CameraItem {
  const Camera* camera;
  glm::mat4 view, projection;
};

struct LightItem {
  const Light* light;
  glm::vec3 position, direction;
};

struct ParticleItem {
  const ParticleSystem* system;
  glm::mat4 world;  // identity for world-space systems
};

class RenderWorld {
 public:
  void Collect(const Scene& scene);
  const std::vector<DrawItem>& Draws() const { return _draws; }
  const std::vector<CameraItem>& Cameras() const { return _cameras; }
  const std::vector<LightItem>& Lights() const { return _lights; }
  const std::vector<ParticleItem>& ParticleSystems() const { return _particles; }

 private:
  std::vector<DrawItem> _draws;
  std::vector<CameraItem> _cameras;
  std::vector<LightItem> _lights;
  std::vector<ParticleItem> _particles;
};

}  // namespace engine
