#pragma once
// RenderMembership: a drawing component's place in its scene's render lists. A renderer, camera,
// light, particle system or static batch joins when it goes live (OnEnable) and leaves when it
// stops (OnDisable, destruction), so gathering a frame reads those lists instead of walking and
// type-testing every component of every node. Subclasses that override OnEnable or OnDisable of
// such a component call the base.
#include <cstdint>

namespace engine {

class Component;
class RenderMembers;

enum class RenderKind : uint8_t { Renderer, Camera, Light, ParticleSystem, StaticBatch };

class RenderMembership {
 public:
  RenderMembership() = default;
  // A copied component is a new one: it joins when it goes live itself.
  RenderMembership(const RenderMembership&) {}
  RenderMembership& operator=(const RenderMembership&) { return *this; }
  ~RenderMembership() { Leave(); }

  void Join(Component& component, RenderKind kind);  // into its scene's lists; once
  void Leave();
  bool Joined() const { return _members != nullptr; }

 private:
  friend class RenderMembers;
  RenderMembers* _members = nullptr;  // the lists outlive their members: they go when empty
  uint32_t _index = 0;
};

}  // namespace engine
