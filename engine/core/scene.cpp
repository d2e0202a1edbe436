#include "engine/core/scene.h"

#include <algorithm>
#include <cassert>

namespace engine {

Scene::Scene() {
  _live.reserve(256);
  _startQueue.reserve(256);
}

Scene::~Scene() { DestroyAll(); }

Node& Scene::CreateNode(std::string name, Node* parent) {
  auto node = std::unique_ptr<Node>(new Node(*this, std::move(name)));
  Node& ref = *node;
  ref._parent = parent;
  if (parent) {
    ref._activeInHierarchy = parent->_activeInHierarchy;
    parent->_children.push_back(std::move(node));
  } else {
    _roots.push_back(std::move(node));
  }
  return ref;
}

Node* Scene::FindNode(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  for (const auto& r : _roots)
    if (r->Name() == rootName)
      return slash == std::string_view::npos ? r.get() : r->Find(path.substr(slash + 1));
  return nullptr;
}

void Scene::ActivateComponent(Component& c) {
  if (c._destroyPending) return;
  if (!c._awake) {
    c._awake = true;
    c.Awake();
    // Awake may have deactivated the node or destroyed the component.
    if (!c._node->ActiveInHierarchy() || c._destroyPending) return;
  }
  if (!c._enabled || c._live) return;
  c._live = true;
  AddLive(c);
  if (!c._started) QueueStart(c);
  c.OnEnable();
}

void Scene::DeactivateComponent(Component& c) {
  if (!c._live) return;
  c._live = false;
  RemoveLive(c);
  c.OnDisable();
}

void Scene::AddLive(Component& c) {
  c._liveIndex = static_cast<uint32_t>(_live.size());
  _live.push_back(&c);
  ++_liveCount;
}

void Scene::RemoveLive(Component& c) {
  if (c._liveIndex == UINT32_MAX) return;
  _live[c._liveIndex] = nullptr;  // holes are swept after the walk
  c._liveIndex = UINT32_MAX;
  --_liveCount;
  if (_iterating == 0 && _live.size() > 2 * _liveCount + 64) CompactLive();
}

void Scene::CompactLive() {
  size_t out = 0;
  for (Component* p : _live)
    if (p) {
      p->_liveIndex = static_cast<uint32_t>(out);
      _live[out++] = p;
    }
  _live.resize(out);
}

void Scene::QueueStart(Component& c) {
  if (c._inStartQueue) return;
  c._inStartQueue = true;
  _startQueue.push_back(&c);
}

void Scene::RunStart() {
  // Components enabled by a Start start in this same pass.
  for (size_t i = 0; i < _startQueue.size(); ++i) {
    Component* c = _startQueue[i];
    if (!c) continue;
    c->_inStartQueue = false;
    _startQueue[i] = nullptr;
    if (c->_live && !c->_started) {
      c->_started = true;
      c->Start();
    }
  }
  _startQueue.clear();
}

template <typename Fn>
void Scene::ForEachLive(Fn fn) {
  ++_iterating;
  size_t count = _live.size();  // components enabled during the walk wait for the next one
  for (size_t i = 0; i < count; ++i) {
    Component* c = _live[i];
    if (c && c->_started) fn(*c);
  }
  --_iterating;
  if (_iterating == 0 && _live.size() != _liveCount) CompactLive();
}

void Scene::RunFixedUpdate() {
  ForEachLive([](Component& c) { c.FixedUpdate(); });
}
void Scene::RunUpdate() {
  ForEachLive([](Component& c) { c.Update(); });
}
void Scene::RunLateUpdate() {
  ForEachLive([](Component& c) { c.LateUpdate(); });
}

void Scene::MarkPending(Node& n) {
  n._destroyPending = true;
  for (auto& c : n.Components()) c->_destroyPending = true;
  for (auto& child : n.Children()) MarkPending(*child);
}

void Scene::Destroy(Node& node) {
  if (node._destroyPending) return;
  MarkPending(node);
  _destroyNodes.emplace_back(&node);
}

void Scene::Destroy(Component& c) {
  if (c._destroyPending) return;
  c._destroyPending = true;
  _destroyComponents.emplace_back(&c);
}

void Scene::RunDestroy(Component& c) {
  DeactivateComponent(c);
  RoutineRunner::Current().StopOwner(&c);
  if (c._awake) c.OnDestroy();
}

// Every component of the subtree stops running before any OnDestroy runs.
static void CollectComponents(Node& n, std::vector<Component*>& out) {
  for (auto& c : n.Components()) out.push_back(c.get());
  for (auto& child : n.Children()) CollectComponents(*child, out);
}

void Scene::RunDestroy(Node& node) {
  MarkPending(node);
  std::vector<Component*> comps;
  CollectComponents(node, comps);
  for (Component* c : comps) {
    DeactivateComponent(*c);
    RoutineRunner::Current().StopOwner(c);
  }
  for (Component* c : comps)
    if (c->_awake) c->OnDestroy();
  std::unique_ptr<Node> owned;
  node.DetachFromParent(owned);
}

void Scene::FlushDestroyed() {
  // Callbacks may destroy more; keep going until nothing is left.
  while (!_destroyNodes.empty() || !_destroyComponents.empty()) {
    for (size_t i = 0; i < _destroyComponents.size(); ++i) {
      Component* c = _destroyComponents[i].Get();
      if (!c) continue;
      RunDestroy(*c);
      auto& list = c->_node->_components;
      auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
      if (it != list.end()) {
        std::unique_ptr<Component> owned = std::move(*it);
        list.erase(it);
      }
    }
    _destroyComponents.clear();
    for (size_t i = 0; i < _destroyNodes.size(); ++i)
      if (Node* n = _destroyNodes[i].Get()) RunDestroy(*n);
    _destroyNodes.clear();
  }
}

void Scene::DestroyImmediate(Node& node) { RunDestroy(node); }

void Scene::TrackMoves(bool on) {
  _moveTrackers += on ? 1 : -1;
  if (_moveTrackers <= 0) {
    _moveTrackers = 0;
    _movedNodes.clear();
  }
}

void Scene::WatchMoves(Node& node) { node._movesWatched = true; }

void Scene::TakeMovedNodes(std::vector<Ref<Node>>& out) {
  out.clear();
  // The two buffers trade places, so neither allocates once grown; they grow together, or the
  // one that was behind would grow again in a later frame.
  if (out.capacity() < _movedNodes.capacity()) out.reserve(_movedNodes.capacity());
  out.swap(_movedNodes);
}

void Scene::DestroyAll() {
  while (!_roots.empty()) RunDestroy(*_roots.back());
  _destroyNodes.clear();
  _destroyComponents.clear();
}

}  // namespace engine
