/*
 * Keeps a tree of nodes consistent while its shape, transforms and active state change. Setters
 * store local values and mark the subtree stale; LocalToWorld rebuilds a world matrix when it is
 * next read, parents first. Reparenting moves ownership between a parent's child list and the
 * scene's root list, then refreshes transforms and active state. Activation walks down the tree
 * and passes each component to the scene. Layer, order and transform changes also raise counters
 * held by the scene.
 */
#include "engine/core/node.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene.h"
#include "engine/core/transform_math.h"

namespace engine {

Node::Node(Scene& scene, std::string name) : _scene(&scene), _name(std::move(name)) {
  ++_scene->_nodeCount;
}

Node::~Node() {
  // Children and components go first, while this node is still whole.
  _children.clear();
  _components.clear();
  --_scene->_nodeCount;
}

void Node::SetLayer(int layer) {
  assert(layer >= 0 && layer < 32);
  // Without asserts an out-of-range layer is pulled to the nearest end: 40 becomes 31, -1 becomes
  // 0.
  layer = std::clamp(layer, 0, 31);
  if (layer == _layer) return;
  _layer = layer;
  ++_scene->_layerEpoch;
}

Node* Node::Root() {
  Node* n = this;
  while (n->_parent) n = n->_parent;
  return n;
}

void Node::SetActive(bool active) {
  if (_activeSelf == active) return;
  _activeSelf = active;
  // A root has no parent to switch it off, so it counts as having an active one. Under an inactive
  // parent only _activeSelf changes, and the walk stops at once.
  UpdateActiveInHierarchy(_parent ? _parent->_activeInHierarchy : true);
}

void Node::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && _activeSelf;
  // Children derive their state from this one, so an unchanged result means nothing below needs a
  // visit.
  if (now == _activeInHierarchy) return;
  _activeInHierarchy = now;
  // Index loops: callbacks may add components or children while we walk.
  for (size_t i = 0; i < _components.size(); ++i) {
    if (_activeInHierarchy != now) return;  // a callback flipped us back; it propagated itself
    Component& c = *_components[i];
    if (now) {
      _scene->ActivateComponent(c);
    } else {
      _scene->DeactivateComponent(c);
      RoutineRunner::Current().StopOwner(&c);
    }
  }
  for (size_t i = 0; i < _children.size(); ++i) {
    if (_activeInHierarchy != now) return;
    _children[i]->UpdateActiveInHierarchy(now);
  }
}

// Hands ownership to `out`. The pointer is moved out before the erase, which would otherwise
// destroy this node; the caller must then put it into a new list.
void Node::DetachFromParent(std::unique_ptr<Node>& out) {
  auto& list = _parent ? _parent->_children : _scene->_roots;
  auto it =
      std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
  assert(it != list.end());
  out = std::move(*it);
  list.erase(it);
  _parent = nullptr;
}

void Node::SetParent(Node* parent, bool keepWorldPose) {
  if (parent == _parent) return;
  assert(!parent || !parent->IsChildOf(*this));
  if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
  // Read before the move: once _parent changes, the rotation and scale walks would go through the
  // new parent.
  glm::vec3 worldPos = Position();
  glm::quat worldRot = Rotation();
  glm::vec3 worldScale = LossyScale();
  std::unique_ptr<Node> self;
  DetachFromParent(self);
  _parent = parent;
  (parent ? parent->_children : _scene->_roots).push_back(std::move(self));
  if (keepWorldPose) {
    if (parent) {
      _localPosition = parent->InverseTransformPoint(worldPos);
      _localRotation = glm::normalize(glm::inverse(parent->Rotation()) * worldRot);
      glm::vec3 ps = parent->LossyScale();
      // A parent scale of about zero cannot be divided out, so that axis takes the world scale as
      // its local one. Otherwise world 6 under a parent of 2 gives local 3.
      auto div = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
      _localScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    } else {
      _localPosition = worldPos;
      _localRotation = worldRot;
      _localScale = worldScale;
    }
  }
  ++_scene->_hierarchyEpoch;
  // Needed even when the local values stay, since the parent part of the matrix is new. It comes
  // before the active update so that callbacks run there read the new pose.
  MarkWorldDirty();
  UpdateActiveInHierarchy(parent ? parent->_activeInHierarchy : true);
}

int Node::SiblingIndex() const {
  const auto& list = _parent ? _parent->_children : _scene->_roots;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

void Node::SetSiblingIndex(int index) {
  auto& list = _parent ? _parent->_children : _scene->_roots;
  int from = SiblingIndex();
  // The target is the index after removal: in A B C D, moving A to 2 leaves B C D, then gives B C
  // A D. Out-of-range indexes go to the nearest end.
  int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == to) return;
  auto self = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(self));
  ++_scene->_hierarchyEpoch;  // scene order changed
}

Node* Node::FindChild(std::string_view name) const {
  for (const auto& c : _children)
    if (c->_name == name) return c.get();
  return nullptr;
}

// Takes one name per turn: "a/b" looks up "a", keeps "b", then looks up "b" and ends with an empty
// path. An empty path returns this node; a missing name ends the loop with null.
Node* Node::Find(std::string_view path) const {
  const Node* n = this;
  while (n && !path.empty()) {
    size_t slash = path.find('/');
    n = n->FindChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Node*>(n);
}

// Searches each child's whole subtree before the next sibling, so a deep match under the first
// child wins over a later direct child.
Node* Node::FindInDescendants(std::string_view name) const {
  for (const auto& c : _children) {
    if (c->_name == name) return c.get();
    if (Node* n = c->FindInDescendants(name)) return n;
  }
  return nullptr;
}

// Starting at the node itself also makes SetParent refuse to put a node under itself.
bool Node::IsChildOf(const Node& ancestor) const {
  for (const Node* n = this; n; n = n->_parent)
    if (n == &ancestor) return true;
  return false;
}

void Node::MarkWorldDirty() {
  ++_scene->_transformEpoch;
  if (_worldDirty) return;  // a dirty node's subtree is dirty already
  _worldDirty = true;
  // Once per change from fresh to stale: a stale node was listed when it went stale, and it
  // stays stale until its transform is read, which the tracker does for every node it takes.
  if (_movesWatched && _scene->_moveTrackers > 0) _scene->_movedNodes.emplace_back(this);
  for (auto& c : _children) c->MarkWorldDirty();
}

void Node::SetLocalPosition(const glm::vec3& p) {
  _localPosition = p;
  MarkWorldDirty();
}
void Node::SetLocalRotation(const glm::quat& q) {
  _localRotation = q;
  MarkWorldDirty();
}
void Node::SetLocalScale(const glm::vec3& s) {
  _localScale = s;
  MarkWorldDirty();
}
void Node::SetLocalPose(const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
  _localPosition = p;
  _localRotation = q;
  _localScale = s;
  MarkWorldDirty();
}
glm::vec3 Node::LocalEulerAngles() const { return EulerFromQuat(_localRotation); }
void Node::SetLocalEulerAngles(const glm::vec3& degrees) {
  SetLocalRotation(QuatFromEuler(degrees));
}

// Recurses up to the nearest fresh ancestor and refreshes on the way back, so a fresh node never
// sits below a stale one; the early return in MarkWorldDirty relies on that. The reference is to
// the cache, whose contents change on a later rebuild.
const glm::mat4& Node::LocalToWorld() const {
  if (_worldDirty) {
    glm::mat4 local = ComposeTRS(_localPosition, _localRotation, _localScale);
    _world = _parent ? _parent->LocalToWorld() * local : local;
    _worldDirty = false;
  }
  return _world;
}

glm::mat4 Node::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

glm::vec3 Node::Position() const { return glm::vec3(LocalToWorld()[3]); }

// Multiplies local rotations up to the root, each parent on the left, rather than extracting them
// from the matrix, where scale would interfere. The walk is repeated on every call.
glm::quat Node::Rotation() const {
  glm::quat q = _localRotation;
  for (const Node* n = _parent; n; n = n->_parent) q = n->_localRotation * q;
  return q;
}

// Multiplies scales axis by axis and ignores rotation, so below a rotated parent with uneven scale
// it only approximates what the matrix does.
glm::vec3 Node::LossyScale() const {
  glm::vec3 s = _localScale;
  for (const Node* n = _parent; n; n = n->_parent) s *= n->_localScale;
  return s;
}

glm::vec3 Node::EulerAngles() const { return EulerFromQuat(Rotation()); }

void Node::SetPosition(const glm::vec3& worldPosition) {
  SetLocalPosition(_parent ? _parent->InverseTransformPoint(worldPosition) : worldPosition);
}

void Node::SetRotation(const glm::quat& worldRotation) {
  // World is parent * local, so local is inverse(parent) * world; normalising keeps rounding
  // errors from building up.
  SetLocalRotation(_parent ? glm::normalize(glm::inverse(_parent->Rotation()) * worldRotation)
                           : worldRotation);
}

void Node::SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }

// Writes both values before marking, so the subtree is walked once instead of twice.
void Node::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  if (_parent) {
    _localPosition = _parent->InverseTransformPoint(p);
    _localRotation = glm::normalize(glm::inverse(_parent->Rotation()) * q);
  } else {
    _localPosition = p;
    _localRotation = q;
  }
  MarkWorldDirty();
}

glm::vec3 Node::TransformPoint(const glm::vec3& p) const {
  // w = 1 lets the matrix's translation apply; TransformVector passes 0 to leave it out.
  return glm::vec3(LocalToWorld() * glm::vec4(p, 1.f));
}
// Inverts the matrix on each call, so for many points take WorldToLocal() once. No scale on the
// way to the root may be zero, or there is no inverse.
glm::vec3 Node::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(p, 1.f));
}
glm::vec3 Node::TransformDirection(const glm::vec3& d) const { return Rotation() * d; }
glm::vec3 Node::InverseTransformDirection(const glm::vec3& d) const {
  return glm::inverse(Rotation()) * d;
}
glm::vec3 Node::TransformVector(const glm::vec3& v) const {
  return glm::vec3(LocalToWorld() * glm::vec4(v, 0.f));
}
glm::vec3 Node::Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Node::Right() const { return Rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Node::Up() const { return Rotation() * glm::vec3(0, 1, 0); }

void Node::LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
  glm::vec3 dir = worldTarget - Position();
  // A target within about 1e-6 units gives no usable direction, so the rotation stays as it is.
  if (glm::dot(dir, dir) < 1e-12f) return;
  SetRotation(LookRotation(dir, worldUp));
}

// The node link and the list entry are set before activation, so callbacks can already find both.
// `c` stays valid if they add more components, because the list holds pointers. On an inactive
// node, activation waits for UpdateActiveInHierarchy.
Component& Node::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c._node = this;
  _physicsCallbacks |= c.PhysicsCallbacks();
  _components.push_back(std::move(component));
  if (_activeInHierarchy) _scene->ActivateComponent(c);
  return c;
}

}  // namespace engine
