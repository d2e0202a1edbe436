/*
 * Gives each physics test its own engine, world and scene, and turns short calls into nodes with
 * box colliders and into downward ray casts. The fixture members are built in order: the engine
 * first, then the world handed to it, then the scene taken from it. Boxes go straight into that
 * scene, while the casts go through the static Physics functions, which take no world argument.
 * The recorder counts callbacks and passes some of them on to optional hooks.
 */
#pragma once
// Small scenes for the physics tests: an engine with a physics world and helpers to build
// static and simulated boxes, plus a component that records the callbacks it gets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

namespace engine::test {

struct Recorder final : Component {
  int collisionEnters = 0, triggerEnters = 0, triggerStays = 0, triggerExits = 0;
  // Kept by value, so it can be read after the callback returns; lastOther below is a bare pointer
  // and holds only while that collider lives.
  Collision lastCollision;
  Collider* lastOther = nullptr;
  std::function<void(const Collision&)> onCollision;
  std::function<void(Collider&)> onTriggerEnter;
  void OnCollisionEnter(const Collision& c) override {
    ++collisionEnters;
    lastCollision = c;
    if (onCollision) onCollision(c);
  }
  void OnTriggerEnter(Collider& other) override {
    ++triggerEnters;
    lastOther = &other;
    if (onTriggerEnter) onTriggerEnter(other);
  }
  void OnTriggerStay(Collider& other) override {
    ++triggerStays;
    lastOther = &other;
  }
  void OnTriggerExit(Collider& other) override {
    ++triggerExits;
    lastOther = &other;
  }
};

class PhysicsFixture : public ::testing::Test {
 protected:
  Engine engine;
  PhysicsWorld& world = engine.AddSystem(std::make_unique<PhysicsWorld>());
  Scene& scene = engine.GetScene();

  Node& StaticBox(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                  int layer = 0, Node* parent = nullptr) {
    Node& n = scene.CreateNode(name, parent);
    n.SetLayer(layer);
    n.SetPosition(position);
    n.AddComponent<BoxCollider>().SetSize(size);
    return n;
  }
  Node& Floor() { return StaticBox("floor", {0, -0.5f, 0}, {20, 1, 20}); }  // top at y = 0

  Node& DynamicBox(const std::string& name, const glm::vec3& position,
                   const glm::vec3& size = glm::vec3(1.f), bool kinematic = false) {
    Node& n = scene.CreateNode(name);
    n.SetPosition(position);
    n.AddComponent<BoxCollider>().SetSize(size);
    n.AddComponent<Rigidbody>().SetIsKinematic(kinematic);
    return n;
  }

  // Dereferences without a check, so the node must carry a Rigidbody of its own; StaticBox adds
  // none.
  static Rigidbody& Body(Node& n) { return *n.GetComponent<Rigidbody>(); }

  bool Down(const glm::vec3& from, RaycastHit& hit, uint32_t mask = ALL_LAYERS) {
    return Physics::Raycast(from, {0, -1, 0}, hit, std::numeric_limits<float>::infinity(), mask);
  }
  bool HitsDown(const glm::vec3& from) {
    RaycastHit hit;
    return Down(from, hit);
  }
};

}  // namespace engine::test
