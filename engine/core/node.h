#pragma once
// Node: a scene node with a name, tag, layer, active flag, a transform in a hierarchy, and the
// components it owns. A node owns its children and components; the scene owns the roots.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Component;
class Scene;
template <typename T, typename... Args>
std::unique_ptr<T> MakeComponent(Args&&... args);  // component.h

class Node final : public Object {
 public:
  ~Node() override;

  Scene& GetScene() const { return *_scene; }
  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& Tag() const { return _tag; }
  void SetTag(std::string tag) { _tag = std::move(tag); }
  int Layer() const { return _layer; }
  void SetLayer(int layer);  // 0..31
  bool CompareTag(std::string_view tag) const { return _tag == tag; }

  // Active state: a node is active in the hierarchy when it and every parent are active.
  bool ActiveSelf() const { return _activeSelf; }
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool active);
  bool IsDestroyed() const { return _destroyPending; }  // marked, goes at the end of the frame

  // Hierarchy.
  Node* Parent() const { return _parent; }
  Node* Root();
  size_t ChildCount() const { return _children.size(); }
  void ReserveChildren(size_t count) { _children.reserve(count); }  // up to `count` never grow
  Node* Child(size_t index) const { return _children[index].get(); }
  const std::vector<std::unique_ptr<Node>>& Children() const { return _children; }
  // Reparents under `parent` (null: a root). keepWorldPose keeps the world position, rotation
  // and (as far as a scale can) scale; otherwise the local values stay.
  void SetParent(Node* parent, bool keepWorldPose = true);
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  Node* FindChild(std::string_view name) const;          // direct child by name
  Node* Find(std::string_view path) const;               // "a/b/c" below this node
  Node* FindInDescendants(std::string_view name) const;  // depth first, this node excluded
  bool IsChildOf(const Node& ancestor) const;            // true for the node itself too

  // Local transform.
  const glm::vec3& LocalPosition() const { return _localPosition; }
  const glm::quat& LocalRotation() const { return _localRotation; }
  const glm::vec3& LocalScale() const { return _localScale; }
  void SetLocalPosition(const glm::vec3& p);
  void SetLocalRotation(const glm::quat& q);
  void SetLocalScale(const glm::vec3& s);
  glm::vec3 LocalEulerAngles() const;  // degrees
  void SetLocalEulerAngles(const glm::vec3& degrees);
  void SetLocalPose(const glm::vec3& p, const glm::quat& q, const glm::vec3& s);

  // World transform (cached; recomputed when this node or a parent changed).
  glm::vec3 Position() const;
  glm::quat Rotation() const;
  glm::vec3 LossyScale() const;
  glm::vec3 EulerAngles() const;  // degrees
  void SetPosition(const glm::vec3& worldPosition);
  void SetRotation(const glm::quat& worldRotation);
  void SetEulerAngles(const glm::vec3& degrees);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);
  const glm::mat4& LocalToWorld() const;
  glm::mat4 WorldToLocal() const;
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const;  // rotation only
  glm::vec3 InverseTransformDirection(const glm::vec3& d) const;
  glm::vec3 TransformVector(const glm::vec3& v) const;  // rotation and scale
  glm::vec3 Forward() const;                            // +z
  glm::vec3 Right() const;                              // +x
  glm::vec3 Up() const;                                 // +y
  void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});
  void Translate(const glm::vec3& worldDelta) { SetPosition(Position() + worldDelta); }

  // Components. Adding runs creation at once when the node is active (Awake, then OnEnable).
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args) {
    auto c = MakeComponent<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  Component& AddComponent(std::unique_ptr<Component> component) {
    return Attach(std::move(component));
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }
  // The physics callbacks its components listen to, and those that did before leaving it.
  uint8_t PhysicsCallbacks() const { return _physicsCallbacks; }
  template <typename T>
  T* GetComponent() const;
  template <typename T>
  void GetComponents(std::vector<T*>& out) const;
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  // Calls fn(T&) for each T of GetComponentsInChildren's list, without making the list; fn must
  // not add or remove nodes or components on the way.
  template <typename T, typename Fn>
  void ForEachComponentInChildren(Fn&& fn, bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent(bool includeInactive = false) const;

 private:
  friend class Scene;
  friend class Component;
  Node(Scene& scene, std::string name);
  Component& Attach(std::unique_ptr<Component> component);
  void MarkWorldDirty();
  void UpdateActiveInHierarchy(bool parentActive);
  void DetachFromParent(std::unique_ptr<Node>& out);

  Scene* _scene;            // the scene outlives its nodes
  Node* _parent = nullptr;  // the parent owns this node, so it outlives it
  std::vector<std::unique_ptr<Node>> _children;
  std::vector<std::unique_ptr<Component>> _components;
  std::string _name;
  std::string _tag = "Untagged";
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = true;
  bool _destroyPending = false;
  bool _movesWatched = false;  // Scene::WatchMoves
  uint8_t _physicsCallbacks = 0;

  glm::vec3 _localPosition{0.f};
  glm::quat _localRotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 _localScale{1.f};
  mutable glm::mat4 _world{1.f};
  mutable bool _worldDirty = true;
};

}  // namespace engine

#include "engine/core/component.h"

namespace engine {

template <typename T>
T* Node::GetComponent() const {
  for (const auto& c : _components)
    if (auto* t = ComponentAs<T>(c.get())) return t;
  return nullptr;
}

template <typename T>
void Node::GetComponents(std::vector<T*>& out) const {
  for (const auto& c : _components)
    if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
}

template <typename T>
T* Node::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !_activeInHierarchy) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (const auto& child : _children)
    if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <typename T>
void Node::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !_activeInHierarchy) return;
  GetComponents<T>(out);
  for (const auto& child : _children) child->GetComponentsInChildren<T>(out, includeInactive);
}

template <typename T, typename Fn>
void Node::ForEachComponentInChildren(Fn&& fn, bool includeInactive) const {
  if (!includeInactive && !_activeInHierarchy) return;
  for (const auto& c : _components)
    if (auto* t = ComponentAs<T>(c.get())) fn(*t);
  for (const auto& child : _children) child->ForEachComponentInChildren<T>(fn, includeInactive);
}

template <typename T>
T* Node::GetComponentInParent(bool includeInactive) const {
  for (const Node* n = this; n; n = n->_parent)
    if (includeInactive || n->_activeInHierarchy)
      if (T* t = n->GetComponent<T>()) return t;
  return nullptr;
}

template <typename T>
T* Component::GetComponent() const {
  return _node->GetComponent<T>();
}

}  // namespace engine
