/*
 * Turns the scene's render members into flat lists that a backend can draw from. Collect walks the
 * members once in their given order, puts each into the draw, camera, light or particle list by
 * its kind, and resolves matrices and colours on the way. The cameras are then put in order of
 * depth. The items hold raw pointers to the components, so they must not be used once those are
 * freed.
 */
#include "engine/render/render_world.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_members.h"
#include "engine/render/renderer.h"

namespace engine {

void RenderWorld::Collect(const Scene& scene) {
  // Clearing keeps each vector's capacity. It comes before the early return so that a scene
  // without render members gives an empty world, not the last one gathered.
  _draws.clear();
  _cameras.clear();
  _lights.clear();
  _particles.clear();
  RenderMembers* members = RenderMembers::Find(scene);
  if (!members) return;
  // Members are live (enabled, on active nodes); a destroyed one is live until the frame ends.
  for (const RenderMembers::Entry& e : members->Ordered()) {
    const Component& c = *e.component;
    if (c.IsDestroyed()) continue;
    const Node& node = c.GetNode();
    switch (e.kind) {
      case RenderKind::Renderer: {
        const auto& r = static_cast<const Renderer&>(c);
        if (!r.visible) break;
        const Material* m = r.SharedMaterial().get();
        // An emission override counts even when the material has emission off or there is no
        // material.
        bool emissive = (m && m->emissionEnabled) || r.HasOverride(EMISSION_COLOR_PROPERTY);
        _draws.push_back({&r, &r.GetMesh(), m, node.LocalToWorld() * r.LocalMatrix(),
                          r.GetColor(COLOR_PROPERTY),
                          emissive ? r.GetColor(EMISSION_COLOR_PROPERTY) : Color::Black(),
                          m ? m->alphaMode : AlphaMode::Opaque, e.isStatic});
        break;
      }
      case RenderKind::Camera: {
        const auto& cam = static_cast<const Camera&>(c);
        _cameras.push_back({&cam, cam.ViewMatrix(), cam.ProjectionMatrix()});
        break;
      }
      case RenderKind::Light:
        _lights.push_back({&static_cast<const Light&>(c), node.Position(), node.Forward()});
        break;
      case RenderKind::ParticleSystem: {
        const auto& p = static_cast<const ParticleSystem&>(c);
        if (p.ParticleCount() > 0)
          _particles.push_back({&p, p.simulationSpace == ParticleSimulationSpace::World
                                        ? glm::mat4(1.f)
                                        : node.LocalToWorld()});
        break;
      }
      // Nothing to draw for the component itself; renderers carry their static mark in their own
      // entries.
      case RenderKind::StaticBatch:
        break;
    }
  }
  // Insertion sort: stable like std::stable_sort, but without its temporary buffer each frame
  // (there are only a few cameras).
  for (size_t i = 1; i < _cameras.size(); ++i)
    for (size_t j = i; j > 0 && _cameras[j].camera->depth < _cameras[j - 1].camera->depth; --j)
      std::swap(_cameras[j], _cameras[j - 1]);
}

}  // namespace engine
