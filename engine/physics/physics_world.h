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
class btCollisionObject;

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

  size_t ColliderCount() const { return _colliders.size(); }  // own objects (static and triggers)
  size_t BodyCount() const { return _bodies.size(); }
  btDiscreteDynamicsWorld& Native();  // the Bullet world, for tests and benchmarks only

 private:
  friend class Collider;
  friend class Rigidbody;
  struct Impl;
  struct Pair;
  struct PendingEvent;

  enum class EndMode { Keep, Purge, Exit };  // what a removal does to the collider's contacts

  // Membership (called from the components' enable/disable).
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c, EndMode mode);
  void RebuildCollider(Collider& c);  // its shape changed
  void AddBody(Rigidbody& b);
  void RemoveBody(Rigidbody& b);
  Rigidbody* FindOwnerBody(const Collider& c) const;
  void PlaceCollider(Collider& c);  // into its owner body's shape or into an own object
  void CreateOwnObject(Collider& c);
  void DestroyOwnObject(Collider& c);
  void RebuildBodyShape(Rigidbody& b);
  void AddBodyToBullet(Rigidbody& b);
  void RemoveBodyFromBullet(Rigidbody& b);
  void ApplyBodyMode(Rigidbody& b);  // kinematic or simulated, mass, gravity, damping...
  void RefreshFilter(btCollisionObject& o);
  void Teardown();

  // Steps of a physics step.
  void RefreshLayers();
  void SyncAll();
  void SyncCollider(Collider& c);
  void SyncBody(Rigidbody& b);
  void PlaceBody(Rigidbody& b, bool teleport);
  void ApplyMoves();
  void WriteBack();
  void CollectContacts();
  void DispatchEvents();
  void EndContactsOf(Collider& c, bool emitExits);
  void WakeTouching(const Collider& c);
  void Deliver(const PendingEvent& e, bool sideA);

  std::unique_ptr<Impl> _impl;
  std::vector<Collider*> _colliders;  // colliders with an own object
  std::vector<Rigidbody*> _bodies;
  std::vector<Pair> _pairs;  // touching pairs after the last step, sorted by key
  std::vector<Pair> _scratchPairs;
  std::vector<PendingEvent> _events;
  bool _dispatching = false;
  std::array<uint32_t, 32> _layerRows;
  glm::vec3 _gravity{0.f, -9.81f, 0.f};
  bool _queriesHitTriggers = false;
  float _killHeight = -50.f;
  float _lastStep = 1.f / 60.f;
  Scene* _scene = nullptr;  // the scene of the engine that was current at construction
  uint64_t _syncedEpoch = UINT64_MAX;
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
