#pragma once
// Private to the physics module: the machinery behind PhysicsWorld (its Impl: membership, the
// step and its contacts, the queries) and what its parts share on the Bullet side (the Bullet
// objects, the pair filter, the ray callback, contact records).
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <array>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/core/node.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

inline glm::vec3 AbsScale(const Node& n) {
  return glm::max(glm::abs(n.LossyScale()), glm::vec3(physics_detail::MIN_SCALE));
}

struct ContactPair {
  uint64_t key;  // lower instance id in the high half
  Collider* a;   // the collider with the lower instance id
  Collider* b;
  bool trigger;
  bool penetrating;
  glm::vec3 point;
  glm::vec3 normalOnA;  // from b towards a
};

enum EventType { COLLISION_ENTER, TRIGGER_ENTER, TRIGGER_STAY, TRIGGER_EXIT, FELL_OUT };

struct PendingEvent {
  EventType type;
  Ref<Collider> a, b;
  Ref<Node> receiversA[2], receiversB[2];  // a's node and its body's node (if another one)
  Ref<Rigidbody> body;                     // FELL_OUT
  glm::vec3 point{0.f}, normalOnA{0.f}, velocityA{0.f}, velocityB{0.f};
};

struct Role {
  bool dynamic;
  bool body;  // a body or a trigger that rides one
  bool trigger;
  const Rigidbody* owner;
};

// The Bullet-side helpers below read the components' private world state.
struct PhysicsAccess {
  static Collider* ColliderOf(const btCollisionObject* o, int child);
  static Role RoleOf(const btCollisionObject* o);
  // Whether ColliderOf(o, child) is the same collider for every child.
  static bool SingleCollider(const btCollisionObject* o) {
    return o->getUserIndex() == physics_detail::OBJECT_COLLIDER ||
           static_cast<const Rigidbody*>(o->getUserPointer())->_shapeColliders.size() <= 1;
  }
  static const std::vector<Collider*>& ShapeColliders(const Rigidbody& b) {
    return b._shapeColliders;
  }
  // Who hears a contact of `c`: its own node, and its body's node when that is another one.
  static void SetReceivers(Ref<Node> (&out)[2], Collider& c) {
    out[0] = &c.GetNode();
    if (c._body && &c._body->GetNode() != &c.GetNode()) out[1] = &c._body->GetNode();
  }
};

// Pairs worth the narrow phase: the layers collide, and either a simulated body takes part or a
// trigger meets a body. Static-static and kinematic-static solid pairs never need contacts.
struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct RayCallback final : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, uint32_t mask, bool triggers)
      : ClosestRayResultCallback(from, to), layerMask(mask), hitTriggers(triggers) {
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  bool Accepts(const Collider* c) const {
    // The node's layer is read live: a layer set this frame counts at once.
    // Only enabled colliders of active nodes are in the world at all.
    return c && ((layerMask >> (c->GetNode().Layer() & 31)) & 1u) &&
           (hitTriggers || !c->IsTrigger());
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == physics_detail::OBJECT_COLLIDER)
      return Accepts(static_cast<const Collider*>(o->getUserPointer()));
    for (const Collider* c :
         PhysicsAccess::ShapeColliders(*static_cast<const Rigidbody*>(o->getUserPointer())))
      if (Accepts(c)) return true;
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = PhysicsAccess::ColliderOf(r.m_collisionObject, child);
    if (!Accepts(c)) return m_closestHitFraction;
    collider = c;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }
  uint32_t layerMask;
  bool hitTriggers;
  Collider* collider = nullptr;
};

// Leaves out the narrow phase of a pair when neither side moved since the pair was last tested.
// Triggers and kinematic bodies never sleep, so without this every pair of them at rest would run
// the exact test again each step. The pair keeps its manifold, so it still reads as touching.
// Whatever moves an object (or changes its shape) outside Bullet's own integration marks it.
// It also counts what can change the contact manifolds (a pair's narrow phase, and a manifold
// made, cleared or let go) and marks both objects of each such change with the narrow phase to
// come, so the contacts of pairs whose objects carry no newer mark can be taken as last read.
struct RestingPairDispatcher final : btCollisionDispatcher {
  explicit RestingPairDispatcher(btCollisionConfiguration* config);
  // The narrow phase to come: objects marked with it moved since the previous one.
  int narrowPhase = 1;
  void MarkMoved(btCollisionObject& o) const { o.setUserIndex2(narrowPhase); }
  uint64_t manifoldChanges = 0;
  // Objects start with Bullet's -1, which is older than every phase.
  static bool ContactsChangedSince(const btCollisionObject& o, int phase) {
    return o.getUserIndex3() >= phase;
  }
  void NoteContactsChanged(const btCollisionObject* b0, const btCollisionObject* b1) {
    ++manifoldChanges;
    // Bullet hands the objects over const; they are ours, and the index is only our mark.
    const_cast<btCollisionObject*>(b0)->setUserIndex3(narrowPhase);
    const_cast<btCollisionObject*>(b1)->setUserIndex3(narrowPhase);
  }

  btPersistentManifold* getNewManifold(const btCollisionObject* b0,
                                       const btCollisionObject* b1) override {
    NoteContactsChanged(b0, b1);
    return btCollisionDispatcher::getNewManifold(b0, b1);
  }
  void releaseManifold(btPersistentManifold* manifold) override {
    NoteContactsChanged(manifold->getBody0(), manifold->getBody1());
    btCollisionDispatcher::releaseManifold(manifold);
  }
  void clearManifold(btPersistentManifold* manifold) override {
    NoteContactsChanged(manifold->getBody0(), manifold->getBody1());
    btCollisionDispatcher::clearManifold(manifold);
  }
};

// Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms (4.4 MB). The
// busiest levels keep at most about 75 of each at once; past the pools' size Bullet allocates
// each new one, so they keep a margin of more than three times that (1 MB at 1024 each).
inline btDefaultCollisionConstructionInfo CollisionPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}

// Bullet damps and predicts the next pose of every simulated body at the start of a step, asleep
// or not. A sleeping body has no velocity (Bullet zeroes it at the end of each step it sleeps
// through, and whatever gives it one wakes it), so its damping changes nothing, and its predicted
// pose is read only by the sweeps and bounds of awake bodies and set again before it moves: the
// step predicts the awake ones only.
//
// The contact manifolds the step makes ahead of fast bodies stay until the next step lets them go,
// and letting one go reads both of its objects (the dispatcher marks them): an object leaving the
// world takes those manifolds with it, so none of them outlives an object it points to.
struct StepWorld final : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void removeRigidBody(btRigidBody* body) override;
  void removeCollisionObject(btCollisionObject* object) override;

 protected:
  void predictUnconstraintMotion(btScalar timeStep) override;

 private:
  void ReleasePredictiveContactsOf(const btCollisionObject* object);
};

// With deterministic pairs on, Bullet's pair cache sorts its pairs before each narrow phase (by
// the proxies' ids, which are unique per pair). The order changes only when pairs come or go, so
// this keeps the sorted order until then and walks it exactly as Bullet's loop does.
class SortedPairCache final : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) override {
    _sorted = false;
    return btHashedOverlappingPairCache::addOverlappingPair(p0, p1);
  }
  void* removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1,
                              btDispatcher* dispatcher) override {
    _sorted = false;
    return btHashedOverlappingPairCache::removeOverlappingPair(p0, p1, dispatcher);
  }
  using btHashedOverlappingPairCache::processAllOverlappingPairs;
  void processAllOverlappingPairs(btOverlapCallback* callback, btDispatcher* dispatcher,
                                  const btDispatcherInfo& info) override;

 private:
  // Indices into the pair array, in Bullet's sorted order; Bullet's allocator keeps its memory
  // for the run, so a new world reuses it.
  btAlignedObjectArray<int> _order;
  bool _sorted = false;
};

struct BulletObjects {
  btDefaultCollisionConfiguration config{CollisionPools()};
  RestingPairDispatcher dispatcher{&config};
  SortedPairCache pairCache;
  btDbvtBroadphase broadphase{&pairCache};
  btSequentialImpulseConstraintSolver solver;
  StepWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
};

// What a component is to the sync, by its dynamic type. The types on moved nodes are few, so each
// is tested once and then found by the address of its type_info; a type seen under two addresses
// or two types sharing a slot only cost another test.
class MemberKinds {
 public:
  enum Kind : uint8_t { OTHER, BODY, COLLIDER };
  Kind Of(Component& c) {
    const std::type_info& type = typeid(c);
    Entry& e = _entries[(reinterpret_cast<uintptr_t>(&type) >> 4) % _entries.size()];
    if (e.type != &type) {
      e.type = &type;
      e.kind = ComponentAs<Rigidbody>(&c) ? BODY : ComponentAs<Collider>(&c) ? COLLIDER : OTHER;
    }
    return e.kind;
  }

 private:
  struct Entry {
    const std::type_info* type = nullptr;
    Kind kind = OTHER;
  };
  std::array<Entry, 64> _entries{};
};

// The world's machinery behind the public PhysicsWorld, which keeps only its settings.
struct PhysicsWorld::Impl {
  using Pair = ContactPair;
  enum class EndMode { Keep, Purge, Exit };  // what a removal does to the collider's contacts

  explicit Impl(PhysicsWorld& world) : owner(world) {}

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

  // The step and the queries behind the public calls of the same names.
  void Step(float seconds);
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
               float maxDistance, uint32_t layerMask, QueryTriggers triggers);
  void SyncTransforms();

  // Steps of a physics step.
  void RefreshLayers();
  void SyncAll();
  void SyncMoved();  // only what the scene reported moved, and what QueueSync asked for
  void SyncNode(Node& n);
  void QueueSync(Node& n) { _queued.emplace_back(&n); }
  void SyncCollider(Collider& c);
  void SyncBody(Rigidbody& b);
  void DropManifolds(btCollisionObject& o);  // after its shape changed in place
  void PlaceBody(Rigidbody& b, bool teleport);
  void ApplyMoves();
  void WriteBack();
  void CollectContacts();
  bool ReadContacts(bool everything);
  void PushContactEvent(EventType type, const Pair& p);
  void DispatchEvents();
  void EndContactsOf(Collider& c, bool emitExits);
  void WakeTouching(const Collider& c);
  void Deliver(const PendingEvent& e, bool sideA);

  PhysicsWorld& owner;  // owns this
  BulletObjects bullet;
  std::vector<Collider*> _colliders;  // colliders with an own object
  std::vector<Rigidbody*> _bodies;
  std::vector<Pair> _pairs;  // touching pairs after the last step, sorted by key
  std::vector<Pair> _scratchPairs;
  std::vector<Pair> _keptPairs;  // of _pairs, those whose contacts did not change
  std::vector<Pair> _mergedPairs;
  // The dispatcher's manifoldChanges when _pairs was read from the manifolds, and whether the
  // world's members changed since (which can change what a manifold stands for).
  uint64_t _pairsReadAt = UINT64_MAX;
  bool _membersChanged = true;
  // Kept between calls so that bodies joining and leaving in play (spawned, switched off)
  // allocate nothing: the colliders found by AddBody, and those RemoveBody hands on.
  std::vector<Collider*> _foundColliders;
  std::vector<Collider*> _leavingColliders;
  std::vector<PendingEvent> _events;
  bool _dispatching = false;
  float _lastStep = 1.f / 60.f;
  Scene* _scene = nullptr;  // the scene of the engine that was current at construction
  uint64_t _syncedEpoch = UINT64_MAX;
  uint64_t _layersAppliedAt = UINT64_MAX;  // the scene's LayerEpoch when RefreshLayers last looked
  std::vector<Ref<Node>> _moved;           // taken from the scene at each sync
  std::vector<Ref<Node>> _queued;          // nodes whose colliders changed without a move
  MemberKinds _memberKinds;
};

}  // namespace engine
