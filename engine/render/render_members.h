#pragma once
// Private to the render module: the per-scene lists that RenderMembership fills. Gathering reads
// them in scene order (roots in order, depth first, a node's components in order), the order the
// drawing backend's ties rely on; they are put in that order again only after a member joined or
// left or the hierarchy changed, with storage kept from last time, so a steady frame neither
// sorts nor allocates.
#include <cstdint>
#include <vector>

#include "engine/render/render_membership.h"

namespace engine {

class Node;
class Scene;

class RenderMembers {
 public:
  struct Entry {
    Component* component;
    RenderMembership* membership;
    RenderKind kind;
    bool isStatic;   // a renderer under a live StaticBatch (on its node or a parent)
    uint64_t order;  // scene-order key of the last ordering
  };

  static RenderMembers* Find(const Scene& scene);  // null: nothing of the scene joined
  static RenderMembers& For(const Scene& scene);

  void Add(Component& component, RenderKind kind, RenderMembership& membership);
  void Remove(RenderMembership& membership);  // deletes these lists when the last member goes
  // The members in scene order, static flags current.
  const std::vector<Entry>& Ordered();

 private:
  explicit RenderMembers(const Scene& scene) : _scene(&scene) {}
  void Reorder();
  void Rank(const Node& node, uint32_t& next);

  const Scene* _scene;
  std::vector<Entry> _entries;
  bool _changed = true;
  uint64_t _orderedEpoch = 0;
  // Scratch of Reorder, kept between calls.
  struct NodeRank {
    const Node* node;
    uint32_t rank;
  };
  std::vector<NodeRank> _ranks;  // member nodes, sorted by address
  std::vector<const Node*> _batchNodes;
};

}  // namespace engine
