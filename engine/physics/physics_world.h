#pragma once
// PhysicsWorld: the engine system that owns the Bullet world, steps it once per fixed step and
// calls the collision and trigger callbacks after the step. Physics: the static calls the game
// uses (ray casts), which go to PhysicsWorld::Current().
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/geometry.h"
#include "engine/core/object.h"
#include "engine/core/system.h"

class btDiscreteDynamicsWorld;

namespace engine {

class Collider;
class Node;
class Rigidbody;
class Scene;

// What a call to OnCollisionEnter receives: the other side. Pointers are valid during the call.
struct Collision {
  Collider* collider = nullptr;     // the other collider
  Rigidbody* rigidbody = nullptr;   // its body; null when it is static
  Node* node = nullptr;             // the other collider's node
  glm::vec3 point{0.f};             // a contact point, world space
  glm::vec3 normal{0.f};            // from the other collider towards this one
  glm::vec3 relativeVelocity{0.f};  // the other body's velocity minus this one's, before the step
};

struct RaycastHit {
  glm::vec3 point{0.f};
  glm::vec3 normal{0.f};
  float distance = 0.f;
  Collider* collider = nullptr;    // valid until the collider goes
  Rigidbody* rigidbody = nullptr;  // the collider's body, or null
  Node* node = nullptr;            // the hit collider's own node
};

// Whether a query hits trigger colliders.
enum class QueryTriggers { UseGlobal, Ignore, Collide };

constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;

class PhysicsWorld final : public System {
 public:
  PhysicsWorld();  // picks up colliders and bodies already live in the current engine's scene
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static PhysicsWorld* Current();                     // the world of the current engine, or null
  static PhysicsWorld* ForScene(const Scene& scene);  // the world that simulates `scene`, or null

  void Run(FrameStage stage, float fixedDeltaSeconds) override;
  void Step(float seconds);  // one simulation step with callbacks (the frame loop calls it)

  glm::vec3 Gravity() const { return _gravity; }
  void SetGravity(const glm::vec3& g);
  // Layer pairs that collide and sense each other (symmetric, all on by default). Rays ignore it.
  bool LayerCollision(int layerA, int layerB) const;
  void SetLayerCollision(int layerA, int layerB, bool collide);
  uint32_t LayerCollisionMask(int layer) const {
    return _layerRows[static_cast<size_t>(layer) & 31];
  }
  // Whether rays hit triggers when a call says UseGlobal. Off by default: triggers are catch
  // volumes that rays aimed at cells, surfaces or items should pass through, not stop at.
  bool QueriesHitTriggers() const { return _queriesHitTriggers; }
  void SetQueriesHitTriggers(bool hit) { _queriesHitTriggers = hit; }
  // Simulated bodies below this height are stopped and reported.
  float KillHeight() const { return _killHeight; }
  void SetKillHeight(float y) { _killHeight = y; }
  Event<Rigidbody&> bodyFellOut;

  // The nearest hit of a ray against colliders on `layerMask`, or false.
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
               float maxDistance = std::numeric_limits<float>::infinity(),
               uint32_t layerMask = ALL_LAYERS, QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Pushes nodes moved since the last step into the world. Ray casts do it themselves.
  void SyncTransforms();

  size_t ColliderCount() const;  // own objects (static and triggers)
  size_t BodyCount() const;
  btDiscreteDynamicsWorld& Native();  // the Bullet world, for tests and benchmarks only

 private:
  friend class Collider;
  friend class Rigidbody;
  // Membership, the step and its contacts, and the Bullet objects: private to the module
  // (bullet_side.h).
  struct Impl;

  std::unique_ptr<Impl> _impl;
  std::array<uint32_t, 32> _layerRows;
  glm::vec3 _gravity{0.f, -9.81f, 0.f};
  bool _queriesHitTriggers = false;
  float _killHeight = -50.f;
};

class Physics {
 public:
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance = std::numeric_limits<float>::infinity(),
                      uint32_t layerMask = ALL_LAYERS,
                      QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool Raycast(const Ray& ray, RaycastHit& hit,
                      float maxDistance = std::numeric_limits<float>::infinity(),
                      uint32_t layerMask = ALL_LAYERS,
                      QueryTriggers triggers = QueryTriggers::UseGlobal);
};

}  // namespace engine
