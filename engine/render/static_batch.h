#pragma once
// StaticBatch: marks a node and everything below it as scenery that never moves. The drawing
// backend merges the opaque meshes of those renderers into one and draws them in a single call
// per pass instead of one per distinct mesh. A marked renderer that does move, change colour or
// come and go still draws right: the merged mesh is built again, which costs that frame.
#include "engine/core/component.h"
#include "engine/render/render_membership.h"

namespace engine {

class StaticBatch final : public Component {
 protected:
  void OnEnable() override { _membership.Join(*this, RenderKind::StaticBatch); }
  void OnDisable() override { _membership.Leave(); }

 private:
  RenderMembership _membership;
};

}  // namespace engine
