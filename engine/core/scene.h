#pragma once
// Scene: the roots of the node tree, creation and end-of-frame destruction, the per-frame calls
// into components, and searches by type in scene order.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"

namespace engine {

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // A new active node, a root when `parent` is null.
  Node& CreateNode(std::string name, Node* parent = nullptr);
  const std::vector<std::unique_ptr<Node>>& Roots() const { return _roots; }
  Node* FindNode(std::string_view pathOrName) const;  // "Root/Child" or a root's name

  // Destruction takes effect at the end of the frame (FlushDestroyed). Safe to call twice.
  void Destroy(Node& node);
  void Destroy(Component& component);
  void DestroyImmediate(Node& node);  // for teardown and tools; never inside callbacks
  void DestroyAll();                  // every root, at once

  // The first active, enabled component of type T in scene order (depth first, roots in order).
  template <typename T>
  T* FindObjectOfType() const;
  template <typename T>
  void FindObjectsOfType(std::vector<T*>& out) const;

  // Frame-loop side, in frame order.
  void RunStart();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  void FlushDestroyed();

  size_t LiveComponentCount() const { return _liveCount; }
  size_t NodeCount() const { return _nodeCount; }
  uint64_t TransformEpoch() const { return _transformEpoch; }  // bumped on any transform change
  // Bumped when a node is reparented or moved among its siblings.
  uint64_t HierarchyEpoch() const { return _hierarchyEpoch; }
  uint64_t LayerEpoch() const { return _layerEpoch; }  // bumped when a node's layer changes

  // Moves of watched nodes, for a system that looks only at what moved (physics): while some
  // system tracks moves, each time a watched node's world transform goes stale (it or a parent
  // moved) the node goes on a list that the system takes with TakeMovedNodes.
  void TrackMoves(bool on);  // counted: on for as long as one tracker is
  void WatchMoves(Node& node);
  void TakeMovedNodes(std::vector<Ref<Node>>& out);  // `out` is cleared and gets the list

 private:
  friend class Node;
  friend class Component;
  template <typename T>
  static T* FindIn(const Node& node);
  template <typename T>
  static void FindAllIn(const Node& node, std::vector<T*>& out);

  // Lifecycle plumbing used by Node and Component.
  void ActivateComponent(Component& c);    // Awake if needed, OnEnable if enabled
  void DeactivateComponent(Component& c);  // OnDisable if live; stops its routines
  void AddLive(Component& c);
  void RemoveLive(Component& c);
  void QueueStart(Component& c);
  void RunDestroy(Node& node);
  void RunDestroy(Component& c);
  static void MarkPending(Node& n);

  // The per-frame passes. Each has a list of the live components that take its call, in the
  // order they went live; a component whose call turns out to be the base's empty one leaves
  // that list for good (its type does not change), so a frame calls only what does something.
  enum Pass { FIXED_UPDATE_PASS, UPDATE_PASS, LATE_UPDATE_PASS, PASSES };
  struct PassList {
    std::vector<Component*> items;  // holes are null, swept after the walk
    size_t count = 0;
  };
  void LeavePass(Component& c, Pass pass);  // by the base's empty call
  void Join(Component& c, Pass pass);
  void Leave(Component& c, Pass pass);
  void Compact(Pass pass);  // drops the holes, keeping the order
  template <typename Fn>
  void RunPass(Pass pass, Fn call);

  std::vector<std::unique_ptr<Node>> _roots;
  PassList _passes[PASSES];
  size_t _liveCount = 0;  // enabled components of active nodes
  int _iterating = 0;
  std::vector<Component*> _startQueue;
  std::vector<ObjectHandle> _startQueueHandles;
  std::vector<Ref<Node>> _destroyNodes;
  std::vector<Ref<Component>> _destroyComponents;
  size_t _nodeCount = 0;
  uint64_t _transformEpoch = 0;
  uint64_t _hierarchyEpoch = 0;
  uint64_t _layerEpoch = 0;
  int _moveTrackers = 0;
  std::vector<Ref<Node>> _movedNodes;
};

template <typename T>
T* Scene::FindIn(const Node& node) {
  if (!node.ActiveInHierarchy()) return nullptr;
  for (const auto& c : node.Components())
    if (c->Enabled())
      if (auto* t = ComponentAs<T>(c.get())) return t;
  for (const auto& child : node.Children())
    if (T* t = FindIn<T>(*child)) return t;
  return nullptr;
}

template <typename T>
void Scene::FindAllIn(const Node& node, std::vector<T*>& out) {
  if (!node.ActiveInHierarchy()) return;
  for (const auto& c : node.Components())
    if (c->Enabled())
      if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
  for (const auto& child : node.Children()) FindAllIn<T>(*child, out);
}

template <typename T>
T* Scene::FindObjectOfType() const {
  for (const auto& root : _roots)
    if (T* t = FindIn<T>(*root)) return t;
  return nullptr;
}

template <typename T>
void Scene::FindObjectsOfType(std::vector<T*>& out) const {
  for (const auto& root : _roots) FindAllIn<T>(*root, out);
}

}  // namespace engine
