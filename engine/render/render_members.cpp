/*
 * Keeps, for each scene with drawing components, a list of them that can be read in scene order.
 * Joining appends an entry and marks the list changed; Ordered sorts again only after that or when
 * the scene's hierarchy epoch has moved. A membership holds its list and its index there, and the
 * entry points back, so leaving needs no search, but each shift or sort must rewrite the indexes.
 * A list is created by the first join and deleted by the last leave.
 */
#include "engine/render/render_members.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace engine {

namespace {
// One set of lists per scene with members; a handful at most (tests make several engines).
std::vector<std::unique_ptr<RenderMembers>>& AllLists() {
  // Held by pointer because memberships keep raw RenderMembers pointers, which must stay valid
  // while this vector grows or shrinks.
  static std::vector<std::unique_ptr<RenderMembers>> lists;
  return lists;
}
std::vector<const Scene*>& ListScenes() {
  static std::vector<const Scene*> scenes;  // parallel to AllLists()
  return scenes;
}
}  // namespace

void RenderMembership::Join(Component& component, RenderKind kind) {
  if (_members) return;
  RenderMembers::For(component.GetScene()).Add(component, kind, *this);
}

// Does nothing when not joined, so the destructor can call it after OnDisable already has.
void RenderMembership::Leave() {
  if (_members) _members->Remove(*this);
}

RenderMembers* RenderMembers::Find(const Scene& scene) {
  auto& scenes = ListScenes();
  for (size_t i = 0; i < scenes.size(); ++i)
    if (scenes[i] == &scene) return AllLists()[i].get();
  return nullptr;
}

RenderMembers& RenderMembers::For(const Scene& scene) {
  if (RenderMembers* found = Find(scene)) return *found;
  // Plain new, because the constructor is private and make_unique could not reach it. Both vectors
  // are pushed together to keep their indexes matched.
  AllLists().push_back(std::unique_ptr<RenderMembers>(new RenderMembers(scene)));
  ListScenes().push_back(&scene);
  return *AllLists().back();
}

void RenderMembers::Add(Component& component, RenderKind kind, RenderMembership& membership) {
  assert(!membership._members);
  membership._members = this;
  membership._index = static_cast<uint32_t>(_entries.size());
  _entries.push_back({&component, &membership, kind, false, 0});
  _changed = true;
}

void RenderMembers::Remove(RenderMembership& membership) {
  assert(membership._members == this);
  const uint32_t index = membership._index;
  membership._members = nullptr;
  // Removal keeps the others in order, so a leave alone needs no new ordering.
  _entries.erase(_entries.begin() + index);
  // The later entries moved down by one: removing index 1 of four turns indexes 2 and 3 into 1 and
  // 2.
  for (size_t i = index; i < _entries.size(); ++i)
    _entries[i].membership->_index = static_cast<uint32_t>(i);
  if (_entries.empty()) {
    auto& lists = AllLists();
    auto& scenes = ListScenes();
    for (size_t i = 0; i < lists.size(); ++i)
      if (lists[i].get() == this) {
        // This erase destroys the object itself, so nothing after it may touch a member, and
        // callers must not use the list after removing its last entry.
        lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
        scenes.erase(scenes.begin() + static_cast<std::ptrdiff_t>(i));
        return;  // this is gone
      }
  }
}

const std::vector<RenderMembers::Entry>& RenderMembers::Ordered() {
  if (_changed || _scene->HierarchyEpoch() != _orderedEpoch) Reorder();
  return _entries;
}

// Numbers member nodes in depth-first order. Other nodes use up no number but are still walked for
// their children.
void RenderMembers::Rank(const Node& node, uint32_t& next) {
  auto it = std::lower_bound(_ranks.begin(), _ranks.end(), &node,
                             [](const NodeRank& r, const Node* n) { return r.node < n; });
  if (it != _ranks.end() && it->node == &node) it->rank = next++;
  for (const auto& child : node.Children()) Rank(*child, next);
}

void RenderMembers::Reorder() {
  _changed = false;
  _orderedEpoch = _scene->HierarchyEpoch();
  // Each member node's place in a depth-first walk of the scene.
  _ranks.clear();
  // A node with several members appears several times until the unique below. One the walk does
  // not reach keeps UINT32_MAX and sorts last.
  for (const Entry& e : _entries) _ranks.push_back({&e.component->GetNode(), UINT32_MAX});
  std::sort(_ranks.begin(), _ranks.end(),
            [](const NodeRank& a, const NodeRank& b) { return a.node < b.node; });
  _ranks.erase(std::unique(_ranks.begin(), _ranks.end(),
                           [](const NodeRank& a, const NodeRank& b) { return a.node == b.node; }),
               _ranks.end());
  uint32_t next = 0;
  for (const auto& root : _scene->Roots()) Rank(*root, next);
  auto rankOf = [this](const Node& n) {
    auto it = std::lower_bound(_ranks.begin(), _ranks.end(), &n,
                               [](const NodeRank& r, const Node* p) { return r.node < p; });
    // Needs no end check, since every entry's node was put in _ranks above.
    return it->rank;
  };
  _batchNodes.clear();
  for (Entry& e : _entries) {
    const Node& node = e.component->GetNode();
    uint32_t slot = 0;
    const auto& components = node.Components();
    while (slot < components.size() && components[slot].get() != e.component) ++slot;
    // Rank fills the high half and slot the low: rank 2, slot 3 sorts after all of rank 1 and
    // before slot 4 of the same node.
    e.order = (static_cast<uint64_t>(rankOf(node)) << 32) | slot;
    if (e.kind == RenderKind::StaticBatch && !e.component->IsDestroyed())
      _batchNodes.push_back(&node);
  }
  std::sort(_entries.begin(), _entries.end(),
            [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (size_t i = 0; i < _entries.size(); ++i) {
    Entry& e = _entries[i];
    // Without this, Remove would erase whichever entry the sort had put at the old index.
    e.membership->_index = static_cast<uint32_t>(i);
    e.isStatic = false;
    if (e.kind != RenderKind::Renderer || _batchNodes.empty()) continue;
    // Starts at the renderer's own node and climbs until it meets a batch node or passes the root.
    for (const Node* n = &e.component->GetNode(); n && !e.isStatic; n = n->Parent())
      e.isStatic = std::find(_batchNodes.begin(), _batchNodes.end(), n) != _batchNodes.end();
  }
}

}  // namespace engine
