/*
 * Refills four lists on each Collect by a depth-first walk from the roots, parents before
 * children, then puts the cameras in depth order. Whether a node is static travels down the
 * recursion as an argument, so one branch cannot mark its siblings. The camera items point into
 * the scene, so read them before it changes.
 */
#pragma once
// The baseline of the gathering benches: what a frame draws, found by walking every node of the
// scene and type-testing every component, as the render world gathered before it kept lists.
// Same output as RenderWorld::Collect (draws, cameras, lights, particle systems in scene order).
#include <typeinfo>
#include <vector>

#include "engine/core/scene.h"
#include "engine/render/render.h"

namespace bench {

class WalkedRenderWorld {
 public:
  void Collect(const engine::Scene& scene) {
    // Clearing keeps the vectors' capacity, so collecting an unchanged scene again does not grow
    // them.
    _draws.clear();
    _cameras.clear();
    _lights.clear();
    _particles.clear();
    for (const auto& root : scene.Roots()) Visit(*root, false);
    // Insertion sort in place; the strict comparison keeps equal depths in scene order: depths 2,
    // 0, 0 end as second, third, first.
    for (size_t i = 1; i < _cameras.size(); ++i)
      for (size_t j = i; j > 0 && _cameras[j].camera->depth < _cameras[j - 1].camera->depth; --j)
        std::swap(_cameras[j], _cameras[j - 1]);
  }
  const std::vector<engine::DrawItem>& Draws() const { return _draws; }

 private:
  void Visit(const engine::Node& node, bool isStatic) {
    using namespace engine;
    // Returning here skips the whole subtree, not just this node.
    if (!node.ActiveInHierarchy() || node.IsDestroyed()) return;
    // Settled before the loop that adds draws, so a StaticBatch listed after a renderer on the
    // same node still marks it.
    if (!isStatic)
      for (const auto& c : node.Components()) {
        const Component& component = *c;
        // typeid matches the exact type only, unlike the casts below, which accept subclasses.
        if (typeid(component) == typeid(StaticBatch) && c->Enabled() && !c->IsDestroyed())
          isStatic = true;
      }
    for (const auto& c : node.Components()) {
      if (!c->Enabled() || c->IsDestroyed()) continue;
      if (auto* r = dynamic_cast<const Renderer*>(c.get())) {
        if (!r->visible) continue;
        const Material* m = r->SharedMaterial().get();
        // Without a material, only an override can make the item emissive.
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
  std::vector<engine::DrawItem> _draws;
  std::vector<engine::CameraItem> _cameras;
  std::vector<engine::LightItem> _lights;
  std::vector<engine::ParticleItem> _particles;
};

}  // namespace bench
