#include "engine/render/render_world.h"

#include <algorithm>
#include <typeinfo>

#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/static_batch.h"

namespace engine {

void RenderWorld::Collect(const Scene& scene) {
  _draws.clear();
  _cameras.clear();
  _lights.clear();
  _particles.clear();
  for (const auto& root : scene.Roots()) Visit(*root, false);
  // Insertion sort: stable like std::stable_sort, but without its temporary buffer each frame
  // (there are only a few cameras).
  for (size_t i = 1; i < _cameras.size(); ++i)
    for (size_t j = i; j > 0 && _cameras[j].camera->depth < _cameras[j - 1].camera->depth; --j)
      std::swap(_cameras[j], _cameras[j - 1]);
}

void RenderWorld::Visit(const Node& node, bool isStatic) {
  if (!node.ActiveInHierarchy() || node.IsDestroyed()) return;
  if (!isStatic)
    for (const auto& c : node.Components()) {
      const Component& component = *c;
      if (typeid(component) == typeid(StaticBatch) && c->Enabled() && !c->IsDestroyed())
        isStatic = true;
    }
  for (const auto& c : node.Components()) {
    if (!c->Enabled() || c->IsDestroyed()) continue;
    if (auto* r = dynamic_cast<const Renderer*>(c.get())) {
      if (!r->visible) continue;
      const Material* m = r->SharedMaterial().get();
      bool emissive = (m && m->emissionEnabled) || r->HasOverride(EMISSION_COLOR_PROPERTY);
      _draws.push_back({r, &r->GetMesh(), m, node.LocalToWorld() * r->LocalMatrix(),
                        r->GetColor(COLOR_PROPERTY),
                        emissive ? r->GetColor(EMISSION_COLOR_PROPERTY) : Color::Black(),
                        m ? m->alphaMode : AlphaMode::Opaque, isStatic});
    } else if (auto* cam = dynamic_cast<const Camera*>(c.get())) {
      _cameras.push_back({cam, cam->ViewMatrix(), cam->ProjectionMatrix()});
    } else if (auto* l = dynamic_cast<const Light*>(c.get())) {
      _lights.push_back({l, node.Position(), node.Forward()});
    } else if (auto* p = dynamic_cast<const ParticleSystem*>(c.get())) {
      if (p->ParticleCount() > 0)
        _particles.push_back({p, p->simulationSpace == ParticleSimulationSpace::World
                                     ? glm::mat4(1.f)
                                     : node.LocalToWorld()});
    }
  }
  for (const auto& child : node.Children()) Visit(*child, isStatic);
}

}  // namespace engine
