/*
 * Drives the life of components on a tree of nodes. Going live puts a component on the list of
 * each pass it takes and on the start queue, and the per-frame calls walk those lists. The passes
 * skip whatever has not started. Destroy only marks and queues; FlushDestroyed later deactivates,
 * stops routines, calls OnDestroy and frees. Lists may change during a walk because leaving only
 * blanks a slot, and the blanks are swept once no walk is running.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <cassert>

namespace engine {

Scene::Scene() {
  for (PassList& list : _passes) list.items.reserve(256);
  _startQueue.reserve(256);
}

Scene::~Scene() { DestroyAll(); }

Node& Scene::CreateNode(std::string name, Node* parent) {
  auto node = std::unique_ptr<Node>(new Node(*this, std::move(name)));
  // Taken before the move below, which hands ownership to the parent or the roots and leaves
  // `node` null.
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
  // With no slash the count is npos, so the whole path is the root name. The first root with that
  // name decides the result, even when its subtree has no match.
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
  // Set before OnEnable, so a nested activation from that callback returns above instead of
  // joining the lists twice.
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
  c._counted = true;
  ++_liveCount;
  for (int p = 0; p < PASSES; ++p)
    if (!(c._emptyPasses & (1u << p))) Join(c, Pass(p));
}

void Scene::RemoveLive(Component& c) {
  if (!c._counted) return;
  c._counted = false;
  --_liveCount;
  for (int p = 0; p < PASSES; ++p) Leave(c, Pass(p));
}

void Scene::Join(Component& c, Pass pass) {
  PassList& list = _passes[pass];
  c._passSlots[pass] = static_cast<uint32_t>(list.items.size());
  list.items.push_back(&c);
  ++list.count;
}

void Scene::Leave(Component& c, Pass pass) {
  uint32_t& slot = c._passSlots[pass];
  if (slot == UINT32_MAX) return;
  PassList& list = _passes[pass];
  list.items[slot] = nullptr;  // holes are swept after the walk
  slot = UINT32_MAX;
  --list.count;
  // Sweeping moves slots, so it waits until no walk is running. With 10 live entries it starts at
  // 85 slots, since 2 * 10 + 64 is 84.
  if (_iterating == 0 && list.items.size() > 2 * list.count + 64) Compact(pass);
}

void Scene::LeavePass(Component& c, Pass pass) {
  // The bit outlives the slot: AddLive reads it and keeps the component off this pass when it goes
  // live again.
  c._emptyPasses |= uint8_t(1u << pass);
  Leave(c, pass);
}

void Scene::Compact(Pass pass) {
  PassList& list = _passes[pass];
  size_t out = 0;
  for (Component* p : list.items)
    if (p) {
      p->_passSlots[pass] = static_cast<uint32_t>(out);
      list.items[out++] = p;
    }
  list.items.resize(out);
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
    // One disabled since it was queued is dropped here unstarted; going live again queues it anew.
    if (c->_live && !c->_started) {
      c->_started = true;
      c->Start();
    }
  }
  _startQueue.clear();
}

template <typename Fn>
void Scene::RunPass(Pass pass, Fn call) {
  PassList& list = _passes[pass];
  ++_iterating;
  size_t count = list.items.size();  // components enabled during the walk wait for the next one
  for (size_t i = 0; i < count; ++i) {
    // Read by index because a call can make components join and reallocate the array.
    Component* c = list.items[i];
    if (c && c->_started) call(*c);
  }
  --_iterating;
  // Any pass may have holes by now, since a component disabled in one call leaves all three lists.
  if (_iterating == 0)
    for (int p = 0; p < PASSES; ++p)
      if (_passes[p].items.size() != _passes[p].count) Compact(Pass(p));
}

void Scene::RunFixedUpdate() {
  RunPass(FIXED_UPDATE_PASS, [](Component& c) { c.FixedUpdate(); });
}
void Scene::RunUpdate() {
  RunPass(UPDATE_PASS, [](Component& c) { c.Update(); });
}
void Scene::RunLateUpdate() {
  RunPass(LATE_UPDATE_PASS, [](Component& c) { c.LateUpdate(); });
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
  // Marks again to catch children and components added after Destroy, and because DestroyImmediate
  // arrives with nothing marked.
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
        // Taken out of the list before it dies, so its destructor runs with the entry already
        // gone.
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
  // The count stops at zero, so a surplus TrackMoves(false) cannot cancel a later
  // TrackMoves(true).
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

// Works from the newest root back, and the loop relies on RunDestroy detaching its node from
// _roots. The queues are cleared afterwards, which drops whatever OnDestroy callbacks queued
// meanwhile.
void Scene::DestroyAll() {
  while (!_roots.empty()) RunDestroy(*_roots.back());
  _destroyNodes.clear();
  _destroyComponents.clear();
}

}  // namespace engine
