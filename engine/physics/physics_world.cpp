// PhysicsWorld. Sections:
//   [Bullet side]   the Bullet objects, the pair filter, the ray callback
//   [Lifetime]      construction, teardown, layer matrix, gravity
//   [Membership]    colliders and bodies entering and leaving the world
//   [Body mode]     kinematic or simulated, mass, damping, filters
//   [Sync]          node poses into the world, body poses back to nodes
//   [Step]          one step, contacts diffed into events, callbacks
//   [Queries]       ray casts
#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine {

using namespace physics_detail;

namespace {
std::vector<PhysicsWorld*> g_worlds;  // live worlds, newest last

glm::vec3 AbsScale(const Node& n) {
  return glm::max(glm::abs(n.LossyScale()), glm::vec3(MIN_SCALE));
}

}  // namespace

// --- [Bullet side] -----------------------------------------------------------------------------

struct PhysicsWorld::Pair {
  uint64_t key;  // lower instance id in the high half
  Collider* a;   // the collider with the lower instance id
  Collider* b;
  bool trigger;
  bool penetrating;
  glm::vec3 point;
  glm::vec3 normalOnA;  // from b towards a
};

enum EventType { COLLISION_ENTER, TRIGGER_ENTER, TRIGGER_STAY, TRIGGER_EXIT, FELL_OUT };

struct PhysicsWorld::PendingEvent {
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
  static const std::vector<Collider*>& ShapeColliders(const Rigidbody& b) {
    return b._shapeColliders;
  }
  // Who hears a contact of `c`: its own node, and its body's node when that is another one.
  static void SetReceivers(Ref<Node> (&out)[2], Collider& c) {
    out[0] = &c.GetNode();
    if (c._body && &c._body->GetNode() != &c.GetNode()) out[1] = &c._body->GetNode();
  }
};

// The collider a contact or ray result stands for; `child` is the compound child index.
Collider* PhysicsAccess::ColliderOf(const btCollisionObject* o, int child) {
  if (o->getUserIndex() == OBJECT_COLLIDER) return static_cast<Collider*>(o->getUserPointer());
  auto* b = static_cast<Rigidbody*>(o->getUserPointer());
  const auto& list = b->_shapeColliders;
  if (list.empty()) return nullptr;
  if (list.size() > 1 && child >= 0 && static_cast<size_t>(child) < list.size()) return list[child];
  return list[0];
}

Role PhysicsAccess::RoleOf(const btCollisionObject* o) {
  if (o->getUserIndex() == OBJECT_BODY) {
    auto* b = static_cast<const Rigidbody*>(o->getUserPointer());
    return {!b->_isKinematic, true, false, b};
  }
  auto* c = static_cast<const Collider*>(o->getUserPointer());
  return {false, c->_body != nullptr, c->_isTrigger, c->_body};
}

// Pairs worth the narrow phase: the layers collide, and either a simulated body takes part or a
// trigger meets a body. Static-static and kinematic-static solid pairs never need contacts.
struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    Role r0 = PhysicsAccess::RoleOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    Role r1 = PhysicsAccess::RoleOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (r0.owner && r0.owner == r1.owner) return false;  // a body and its own triggers
    if (r0.dynamic || r1.dynamic) return true;
    return (r0.trigger || r1.trigger) && (r0.body || r1.body);
  }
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
    if (o->getUserIndex() == OBJECT_COLLIDER)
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

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
};

// --- [Lifetime] --------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
  _layerRows.fill(ALL_LAYERS);
  btDiscreteDynamicsWorld& w = _impl->world;
  w.getPairCache()->setOverlapFilterCallback(&_impl->filter);
  w.getDispatchInfo().m_deterministicOverlappingPairs = true;
  w.setForceUpdateAllAabbs(false);  // static colliders sleep; moved ones are updated by the sync
  w.setGravity(ToBt(_gravity));
  _pairs.reserve(256);
  _scratchPairs.reserve(256);
  _events.reserve(64);
  g_worlds.push_back(this);
  if (Engine::HasCurrent()) {
    _scene = &Engine::Current().GetScene();
    // Components that went live before the world existed join now, bodies first.
    std::vector<Rigidbody*> bodies;
    _scene->FindObjectsOfType(bodies);
    for (Rigidbody* b : bodies) AddBody(*b);
    std::vector<Collider*> colliders;
    _scene->FindObjectsOfType(colliders);
    for (Collider* c : colliders)
      if (!c->_world) AddCollider(*c);
  }
}

PhysicsWorld::~PhysicsWorld() {
  Teardown();
  std::erase(g_worlds, this);
}

void PhysicsWorld::Teardown() {
  btDiscreteDynamicsWorld& w = _impl->world;
  for (Rigidbody* b : _bodies) {
    RemoveBodyFromBullet(*b);
    for (Collider* c : b->_attached) {
      if (c->_object) w.removeCollisionObject(c->_object.get());
      c->_object.reset();
      c->_body = nullptr;
      c->_world = nullptr;
    }
    b->_rb.reset();
    b->_ownShape.reset();
    for (Collider* c : b->_attached) c->_shape.reset();
    b->_attached.clear();
    b->_shapeColliders.clear();
    b->_world = nullptr;
  }
  for (Collider* c : _colliders) {
    if (!c->_world) continue;
    w.removeCollisionObject(c->_object.get());
    c->_object.reset();
    c->_shape.reset();
    c->_world = nullptr;
  }
  _bodies.clear();
  _colliders.clear();
  _pairs.clear();
}

PhysicsWorld* PhysicsWorld::Current() {
  if (Engine::HasCurrent()) return ForScene(Engine::Current().GetScene());
  return g_worlds.empty() ? nullptr : g_worlds.back();
}

PhysicsWorld* PhysicsWorld::ForScene(const Scene& scene) {
  for (size_t i = g_worlds.size(); i-- > 0;)
    if (g_worlds[i]->_scene == &scene) return g_worlds[i];
  return nullptr;
}

btDiscreteDynamicsWorld& PhysicsWorld::Native() { return _impl->world; }

void PhysicsWorld::SetGravity(const glm::vec3& g) {
  _gravity = g;
  _impl->world.setGravity(ToBt(g));  // bodies with gravity off keep theirs
  for (Rigidbody* b : _bodies) {
    ApplyBodyMode(*b);
    b->WakeUp();
  }
}

bool PhysicsWorld::LayerCollision(int a, int b) const {
  assert(a >= 0 && a < 32 && b >= 0 && b < 32);
  return (_layerRows[a & 31] >> (b & 31)) & 1u;
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  assert(a >= 0 && a < 32 && b >= 0 && b < 32);
  a &= 31;
  b &= 31;
  if (collide) {
    _layerRows[a] |= 1u << b;
    _layerRows[b] |= 1u << a;
  } else {
    _layerRows[a] &= ~(1u << b);
    _layerRows[b] &= ~(1u << a);
  }
  // Every proxy gets new filters before the next step.
  for (Collider* c : _colliders) c->_appliedLayer = -1;
  for (Rigidbody* body : _bodies)
    for (Collider* c : body->_shapeColliders) c->_appliedLayer = -1;
}

// --- [Membership] ------------------------------------------------------------------------------

Rigidbody* PhysicsWorld::FindOwnerBody(const Collider& c) const {
  for (const Node* n = &c.GetNode(); n; n = n->Parent())
    for (const auto& comp : n->Components())
      if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && b->_world == this) return b;
  return nullptr;
}

void PhysicsWorld::AddCollider(Collider& c) {
  assert(!c._world);
  Node& n = c.GetNode();
  c._world = this;
  c._shape = c.CreateShape();
  c._appliedScale = AbsScale(n);
  c.ApplyScale(*c._shape, c._appliedScale);
  c._appliedLayer = n.Layer();
  c._body = FindOwnerBody(c);
  PlaceCollider(c);
}

void PhysicsWorld::PlaceCollider(Collider& c) {
  if (c._body) c._body->_attached.push_back(&c);
  if (c._body && !c._isTrigger) {
    c._body->_shapeColliders.push_back(&c);
    RebuildBodyShape(*c._body);
  } else {
    CreateOwnObject(c);
  }
}

void PhysicsWorld::CreateOwnObject(Collider& c) {
  Node& n = c.GetNode();
  c._object = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *c._object;
  o.setCollisionShape(c._shape.get());
  o.setUserIndex(OBJECT_COLLIDER);
  o.setUserPointer(&c);
  o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                      (c._isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  o.setWorldTransform(ToBt(n.Rotation(), n.TransformPoint(c._center)));
  c._syncedMatrix = n.LocalToWorld();
  // Solid statics sleep (no per-step bounds update, no pairs with sleeping bodies); triggers stay
  // awake so a body resting inside one keeps being sensed.
  o.forceActivationState(c._isTrigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  int layer = n.Layer() & 31;
  c._appliedLayer = layer;
  _impl->world.addCollisionObject(&o, static_cast<int>(1u << layer),
                                  static_cast<int>(_layerRows[layer]));
  c._worldIndex = static_cast<uint32_t>(_colliders.size());
  _colliders.push_back(&c);
}

void PhysicsWorld::DestroyOwnObject(Collider& c) {
  _impl->world.removeCollisionObject(c._object.get());
  c._object.reset();
  Collider* last = _colliders.back();
  _colliders[c._worldIndex] = last;
  last->_worldIndex = c._worldIndex;
  _colliders.pop_back();
  c._worldIndex = UINT32_MAX;
}

void PhysicsWorld::RemoveCollider(Collider& c, EndMode mode) {
  assert(c._world == this);
  if (mode != EndMode::Keep) EndContactsOf(c, mode == EndMode::Exit);
  Rigidbody* body = c._body;
  bool ownObject = c._object != nullptr;
  if (ownObject) DestroyOwnObject(c);
  if (body) {
    std::erase(body->_attached, &c);
    if (!ownObject) {
      std::erase(body->_shapeColliders, &c);
      RebuildBodyShape(*body);
    }
  }
  c._body = nullptr;
  c._shape.reset();
  c._world = nullptr;
  if (mode == EndMode::Exit && !_dispatching && !_events.empty()) DispatchEvents();
}

void PhysicsWorld::RebuildCollider(Collider& c) {
  // Contacts stay: a resized collider that still touches is no new contact.
  RemoveCollider(c, EndMode::Keep);
  AddCollider(c);
}

void PhysicsWorld::AddBody(Rigidbody& b) {
  assert(!b._world);
  b._world = this;
  b._ownShape = std::make_unique<btEmptyShape>();
  btRigidBody::btRigidBodyConstructionInfo info(b._mass, nullptr, b._ownShape.get(),
                                                btVector3(1, 1, 1));
  b._rb = std::make_unique<btRigidBody>(info);
  b._rb->setUserIndex(OBJECT_BODY);
  b._rb->setUserPointer(&b);
  b._worldIndex = static_cast<uint32_t>(_bodies.size());
  _bodies.push_back(&b);

  // Colliders below that are live now belong to this body unless a nearer body owns them.
  std::vector<Collider*> found;
  b.GetNode().GetComponentsInChildren(found);
  for (Collider* c : found) {
    if (c->_world != this || FindOwnerBody(*c) != &b) continue;
    if (c->_body) {
      Rigidbody* old = c->_body;
      std::erase(old->_attached, c);
      if (!c->_isTrigger) {
        std::erase(old->_shapeColliders, c);
        RebuildBodyShape(*old);
      }
    }
    c->_body = &b;
    b._attached.push_back(c);
    if (c->_isTrigger) {
      RefreshFilter(*c->_object);  // its role in the pair filter changed
    } else {
      if (c->_object) DestroyOwnObject(*c);
      b._shapeColliders.push_back(c);
    }
  }
  RebuildBodyShape(b);
  b._rb->setLinearVelocity(ToBt(b._isKinematic ? glm::vec3(0.f) : b._pendingVelocity));
  b._rb->setAngularVelocity(ToBt(b._isKinematic ? glm::vec3(0.f) : b._pendingAngular));
  AddBodyToBullet(b);
}

void PhysicsWorld::RemoveBody(Rigidbody& b) {
  assert(b._world == this);
  b._pendingVelocity = ToGlm(b._rb->getLinearVelocity());
  b._pendingAngular = ToGlm(b._rb->getAngularVelocity());
  RemoveBodyFromBullet(b);
  std::vector<Collider*> attached = std::move(b._attached);
  b._attached.clear();
  b._shapeColliders.clear();
  b._rb.reset();
  b._ownShape.reset();
  Rigidbody* last = _bodies.back();
  _bodies[b._worldIndex] = last;
  last->_worldIndex = b._worldIndex;
  _bodies.pop_back();
  b._worldIndex = UINT32_MAX;
  b._world = nullptr;
  b._hasMoveTarget = b._hasMoveRotation = false;
  // Its colliders fall back to a body further up, or become static.
  for (Collider* c : attached) {
    c->_body = FindOwnerBody(*c);
    if (c->_object) {
      if (c->_body) c->_body->_attached.push_back(c);
      RefreshFilter(*c->_object);
    } else {
      PlaceCollider(*c);
    }
  }
}

void PhysicsWorld::RebuildBodyShape(Rigidbody& b) {
  btRigidBody& rb = *b._rb;
  bool inWorld = rb.getBroadphaseHandle() != nullptr;
  if (inWorld) RemoveBodyFromBullet(b);
  Node& n = b.GetNode();
  glm::quat bodyRot = n.Rotation();
  glm::quat invRot = glm::inverse(bodyRot);
  glm::vec3 bodyPos = n.Position();
  for (Collider* c : b._shapeColliders) {
    Node& cn = c->GetNode();
    c->_relRotation = glm::normalize(invRot * cn.Rotation());
    c->_relPosition = invRot * (cn.TransformPoint(c->_center) - bodyPos);
    c->_syncedMatrix = cn.LocalToWorld();
  }
  std::unique_ptr<btCollisionShape> own;
  btCollisionShape* shape;
  if (b._shapeColliders.size() == 1) {
    // One collider: the body sits at its centre, which keeps swept tests and exact inertia.
    Collider& c = *b._shapeColliders[0];
    shape = c._shape.get();
    b._offsetPosition = c._relPosition;
    b._offsetRotation = c._relRotation;
  } else {
    if (b._shapeColliders.empty()) {
      own = std::make_unique<btEmptyShape>();
    } else {
      auto compound =
          std::make_unique<btCompoundShape>(true, static_cast<int>(b._shapeColliders.size()));
      for (Collider* c : b._shapeColliders)
        compound->addChildShape(ToBt(c->_relRotation, c->_relPosition), c->_shape.get());
      own = std::move(compound);
    }
    shape = own.get();
    b._offsetPosition = glm::vec3(0.f);
    b._offsetRotation = glm::quat(1.f, 0.f, 0.f, 0.f);
  }
  rb.setCollisionShape(shape);
  b._ownShape = std::move(own);  // the old one goes only after the body stopped using it
  b._syncedMatrix = n.LocalToWorld();
  rb.setCenterOfMassTransform(ToBt(bodyRot, bodyPos) * ToBt(b._offsetRotation, b._offsetPosition));
  ApplyBodyMode(b);
  if (inWorld) AddBodyToBullet(b);
}

void PhysicsWorld::AddBodyToBullet(Rigidbody& b) {
  btRigidBody& rb = *b._rb;
  uint32_t group = 0, mask = 0;
  for (Collider* c : b._shapeColliders) {
    int layer = c->GetNode().Layer() & 31;
    c->_appliedLayer = layer;
    group |= 1u << layer;
    mask |= _layerRows[layer];
  }
  if (b._shapeColliders.empty()) {
    int layer = b.GetNode().Layer() & 31;
    group = 1u << layer;
    mask = _layerRows[layer];
  }
  _impl->world.addRigidBody(&rb, static_cast<int>(group), static_cast<int>(mask));
  if (b._isKinematic)
    rb.forceActivationState(DISABLE_DEACTIVATION);
  else if (b._fellOut)
    rb.forceActivationState(DISABLE_SIMULATION);
  else
    rb.forceActivationState(ACTIVE_TAG);
  rb.setDeactivationTime(0);
}

void PhysicsWorld::RemoveBodyFromBullet(Rigidbody& b) {
  if (b._rb && b._rb->getBroadphaseHandle()) _impl->world.removeRigidBody(b._rb.get());
}

void PhysicsWorld::RefreshFilter(btCollisionObject& o) {
  if (o.getBroadphaseHandle()) _impl->world.refreshBroadphaseProxy(&o);
}

// --- [Body mode] -------------------------------------------------------------------------------

void PhysicsWorld::ApplyBodyMode(Rigidbody& b) {
  btRigidBody& rb = *b._rb;
  int flags = rb.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b._isKinematic) {
    rb.setMassProps(0, btVector3(0, 0, 0));
    // setMassProps(0) marks it static; a static body is put to sleep when added, and a sleeping
    // kinematic body neither moves others nor wakes them.
    rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    btVector3 inertia(b._mass, b._mass, b._mass);
    btCollisionShape* shape = rb.getCollisionShape();
    if (shape->getShapeType() != EMPTY_SHAPE_PROXYTYPE)
      shape->calculateLocalInertia(b._mass, inertia);
    rb.setCollisionFlags(flags);
    rb.setMassProps(b._mass, inertia);
  }
  rb.updateInertiaTensor();
  if (b._useGravity && !b._isKinematic) {
    rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(ToBt(_gravity));
  } else {
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(btVector3(0, 0, 0));
  }
  // Drag as "v *= 1 / (1 + drag * dt)" each step, in Bullet's "v *= (1 - d)^dt" form.
  float dt = _lastStep;
  auto damping = [dt](float drag) {
    return drag <= 0.f ? 0.f : std::clamp(1.f - std::pow(1.f + drag * dt, -1.f / dt), 0.f, 1.f);
  };
  rb.setDamping(damping(b._drag), damping(b._angularDrag));
  int32_t k = b._constraints;
  rb.setLinearFactor(btVector3(k & FREEZE_POSITION_X ? 0 : 1, k & FREEZE_POSITION_Y ? 0 : 1,
                               k & FREEZE_POSITION_Z ? 0 : 1));
  rb.setAngularFactor(btVector3(k & FREEZE_ROTATION_X ? 0 : 1, k & FREEZE_ROTATION_Y ? 0 : 1,
                                k & FREEZE_ROTATION_Z ? 0 : 1));
  if (b._continuous && !b._isKinematic &&
      rb.getCollisionShape()->getShapeType() != EMPTY_SHAPE_PROXYTYPE) {
    btVector3 lo, hi;
    rb.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 half = (hi - lo) * 0.5f;
    float thinnest = std::max(std::min({half.x(), half.y(), half.z()}), 1e-3f);
    rb.setCcdMotionThreshold(thinnest);           // sweep only when a step moves it this far
    rb.setCcdSweptSphereRadius(thinnest * 0.4f);  // about a fifth of its size
  } else {
    rb.setCcdMotionThreshold(0);
  }
}

// --- [Sync] ------------------------------------------------------------------------------------

void PhysicsWorld::SyncTransforms() {
  if (_scene && _scene->TransformEpoch() == _syncedEpoch) return;
  SyncAll();
}

void PhysicsWorld::SyncAll() {
  for (Collider* c : _colliders) SyncCollider(*c);
  for (Rigidbody* b : _bodies) SyncBody(*b);
  if (_scene) _syncedEpoch = _scene->TransformEpoch();
}

void PhysicsWorld::SyncCollider(Collider& c) {
  Node& n = c.GetNode();
  const glm::mat4& m = n.LocalToWorld();
  if (m == c._syncedMatrix) return;
  c._syncedMatrix = m;
  glm::vec3 s = AbsScale(n);
  if (s != c._appliedScale) {
    c._appliedScale = s;
    c.ApplyScale(*c._shape, s);
  }
  c._object->setWorldTransform(ToBt(n.Rotation(), n.TransformPoint(c._center)));
  _impl->world.updateSingleAabb(c._object.get());
  if (!c._body && !c._isTrigger) WakeTouching(c);  // a moved static does not wake what rests on it
}

void PhysicsWorld::SyncBody(Rigidbody& b) {
  Node& n = b.GetNode();
  const glm::mat4& m = n.LocalToWorld();
  bool moved = m != b._syncedMatrix;
  bool shapeChanged = false;
  glm::quat invRot{1.f, 0.f, 0.f, 0.f};
  glm::vec3 bodyPos{0.f};
  bool haveBodyPose = false;
  auto* compound =
      b._shapeColliders.size() > 1 ? static_cast<btCompoundShape*>(b._ownShape.get()) : nullptr;
  for (size_t i = 0; i < b._shapeColliders.size(); ++i) {
    Collider& c = *b._shapeColliders[i];
    Node& cn = c.GetNode();
    const glm::mat4& cm = cn.LocalToWorld();
    if (!moved && cm == c._syncedMatrix) continue;
    c._syncedMatrix = cm;
    glm::vec3 s = AbsScale(cn);
    if (s != c._appliedScale) {
      c._appliedScale = s;
      c.ApplyScale(*c._shape, s);
      shapeChanged = true;
    }
    if (&cn == &n && c._center == c._relPosition &&
        c._relRotation == glm::quat(1.f, 0.f, 0.f, 0.f) && s == glm::vec3(1.f))
      continue;  // on the body's own node, unscaled: the relative pose cannot have changed
    if (!haveBodyPose) {
      invRot = glm::inverse(n.Rotation());
      bodyPos = n.Position();
      haveBodyPose = true;
    }
    glm::quat relRot = glm::normalize(invRot * cn.Rotation());
    glm::vec3 relPos = invRot * (cn.TransformPoint(c._center) - bodyPos);
    // Tiny float drift from recomposing the same pose is not a change.
    if (glm::all(glm::lessThan(glm::abs(relPos - c._relPosition), glm::vec3(1e-6f))) &&
        std::fabs(glm::dot(relRot, c._relRotation)) > 1.f - 1e-9f)
      continue;
    c._relPosition = relPos;
    c._relRotation = relRot;
    shapeChanged = true;
    if (compound) {
      compound->updateChildTransform(static_cast<int>(i), ToBt(relRot, relPos), false);
    } else {
      b._offsetPosition = relPos;
      b._offsetRotation = relRot;
    }
  }
  if (!moved && !shapeChanged) return;
  b._syncedMatrix = m;
  if (shapeChanged) {
    if (compound) compound->recalculateLocalAabb();
    ApplyBodyMode(b);  // inertia follows the new shape
  }
  PlaceBody(b, true);
}

// Puts the Bullet body where its node is. A teleport carries no velocity for a kinematic body;
// a simulated one keeps its own.
void PhysicsWorld::PlaceBody(Rigidbody& b, bool teleport) {
  Node& n = b.GetNode();
  btTransform t = ToBt(n.Rotation(), n.Position()) * ToBt(b._offsetRotation, b._offsetPosition);
  btRigidBody& rb = *b._rb;
  if (b._isKinematic) {
    rb.setWorldTransform(t);
    if (teleport) {
      rb.setInterpolationWorldTransform(t);
      rb.setLinearVelocity(btVector3(0, 0, 0));
      rb.setAngularVelocity(btVector3(0, 0, 0));
    }
  } else {
    rb.setCenterOfMassTransform(t);
    if (b._fellOut) {
      b._fellOut = false;
      rb.forceActivationState(ACTIVE_TAG);
    }
    rb.activate(true);
  }
  if (rb.getBroadphaseHandle()) _impl->world.updateSingleAabb(&rb);
}

void PhysicsWorld::ApplyMoves() {
  for (Rigidbody* b : _bodies) {
    if (!b->_hasMoveTarget) continue;
    btTransform t =
        ToBt(b->_moveRotation, b->_movePosition) * ToBt(b->_offsetRotation, b->_offsetPosition);
    if (b->_isKinematic) {
      // Only the target: Bullet derives the velocity from the last pose, so it pushes.
      b->_rb->setWorldTransform(t);
    } else {
      b->_rb->setCenterOfMassTransform(t);
      b->_rb->activate(true);
    }
  }
}

void PhysicsWorld::WriteBack() {
  for (Rigidbody* b : _bodies) {
    Node& n = b->GetNode();
    btRigidBody& rb = *b->_rb;
    if (b->_isKinematic) {
      if (!b->_hasMoveTarget) continue;
      n.SetPositionAndRotation(b->_movePosition, b->_moveRotation);
      b->_hasMoveTarget = b->_hasMoveRotation = false;
    } else {
      b->_hasMoveTarget = b->_hasMoveRotation = false;
      if (!rb.isActive()) continue;  // asleep or stopped: the node stays put
      btTransform t =
          rb.getWorldTransform() * ToBt(b->_offsetRotation, b->_offsetPosition).inverse();
      n.SetPositionAndRotation(ToGlm(t.getOrigin()), glm::normalize(ToGlm(t.getRotation())));
      if (t.getOrigin().y() < _killHeight) {
        // Left alone it would fall for ever, its bounds growing until Bullet gives up on it.
        b->_fellOut = true;
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.forceActivationState(DISABLE_SIMULATION);
        LogWarning("physics: '{}' fell below the kill height {} and was stopped", n.Name(),
                   _killHeight);
        PendingEvent e{};
        e.type = FELL_OUT;
        e.body = b;
        _events.push_back(e);
      }
    }
    b->_syncedMatrix = n.LocalToWorld();
    for (Collider* c : b->_shapeColliders) c->_syncedMatrix = c->GetNode().LocalToWorld();
  }
}

// --- [Step] ------------------------------------------------------------------------------------

void PhysicsWorld::Run(FrameStage stage, float fixedDeltaSeconds) {
  if (stage == FrameStage::PhysicsStep) Step(fixedDeltaSeconds);
}

void PhysicsWorld::RefreshLayers() {
  for (Collider* c : _colliders) {
    int layer = c->GetNode().Layer() & 31;
    if (layer == c->_appliedLayer) continue;
    c->_appliedLayer = layer;
    btBroadphaseProxy* p = c->_object->getBroadphaseHandle();
    p->m_collisionFilterGroup = static_cast<int>(1u << layer);
    p->m_collisionFilterMask = static_cast<int>(_layerRows[layer]);
    _impl->world.refreshBroadphaseProxy(c->_object.get());
  }
  for (Rigidbody* b : _bodies) {
    bool changed = false;
    for (Collider* c : b->_shapeColliders)
      changed |= (c->GetNode().Layer() & 31) != c->_appliedLayer;
    if (!changed) continue;
    RemoveBodyFromBullet(*b);
    AddBodyToBullet(*b);  // takes the new layers
  }
}

void PhysicsWorld::Step(float seconds) {
  if (!(seconds > 0.f)) return;
  if (seconds != _lastStep) {
    _lastStep = seconds;
    for (Rigidbody* b : _bodies) ApplyBodyMode(*b);  // drag depends on the step length
  }
  RefreshLayers();
  SyncTransforms();
  ApplyMoves();
  for (Rigidbody* b : _bodies) b->_preStepVelocity = ToGlm(b->_rb->getLinearVelocity());
  _impl->world.stepSimulation(seconds, 0, seconds);
  for (Rigidbody* b : _bodies)
    if (b->_isKinematic) b->_preStepVelocity = ToGlm(b->_rb->getLinearVelocity());
  WriteBack();
  SyncAll();  // triggers and bodies carried by the bodies that just moved
  CollectContacts();
  if (!_events.empty()) DispatchEvents();
}

void PhysicsWorld::CollectContacts() {
  _scratchPairs.clear();
  btCollisionDispatcher& d = _impl->dispatcher;
  int count = d.getNumManifolds();
  for (int i = 0; i < count; ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      Collider* c0 = PhysicsAccess::ColliderOf(o0, pt.m_index0);
      Collider* c1 = PhysicsAccess::ColliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      glm::vec3 normal = ToGlm(pt.m_normalWorldOnB);  // points from 1 towards 0
      if (c0->GetInstanceID() > c1->GetInstanceID()) {
        std::swap(c0, c1);
        normal = -normal;
      }
      uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(c0->GetInstanceID())) << 32) |
                     static_cast<uint32_t>(c1->GetInstanceID());
      bool penetrating = pt.getDistance() < 0.f;
      if (!_scratchPairs.empty() && _scratchPairs.back().key == key) {
        _scratchPairs.back().penetrating |= penetrating;
        continue;
      }
      glm::vec3 point = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
      _scratchPairs.push_back(
          Pair{key, c0, c1, c0->_isTrigger || c1->_isTrigger, penetrating, point, normal});
    }
  }
  std::sort(_scratchPairs.begin(), _scratchPairs.end(),
            [](const Pair& x, const Pair& y) { return x.key < y.key; });
  // Merge duplicates (compound children, split manifolds). A pair starts touching when its
  // shapes overlap and stays touching while Bullet keeps any point for it, so a body resting
  // at the contact distance does not flicker in and out.
  auto wasTouching = [this](uint64_t key) {
    auto it = std::lower_bound(_pairs.begin(), _pairs.end(), key,
                               [](const Pair& p, uint64_t k) { return p.key < k; });
    return it != _pairs.end() && it->key == key;
  };
  size_t out = 0;
  for (size_t i = 0; i < _scratchPairs.size(); ++i) {
    Pair p = _scratchPairs[i];
    while (i + 1 < _scratchPairs.size() && _scratchPairs[i + 1].key == p.key)
      p.penetrating |= _scratchPairs[++i].penetrating;
    if (p.penetrating || wasTouching(p.key)) _scratchPairs[out++] = p;
  }
  _scratchPairs.resize(out);

  auto velocityOf = [](const Collider* c) {
    return c->_body ? c->_body->_preStepVelocity : glm::vec3(0.f);
  };
  auto push = [&](EventType type, const Pair& p) {
    PendingEvent e{};
    e.type = type;
    e.a = p.a;
    e.b = p.b;
    PhysicsAccess::SetReceivers(e.receiversA, *p.a);
    PhysicsAccess::SetReceivers(e.receiversB, *p.b);
    e.point = p.point;
    e.normalOnA = p.normalOnA;
    e.velocityA = velocityOf(p.a);
    e.velocityB = velocityOf(p.b);
    _events.push_back(e);
  };
  size_t i = 0, j = 0;
  while (i < _scratchPairs.size() || j < _pairs.size()) {
    if (j == _pairs.size() || (i < _scratchPairs.size() && _scratchPairs[i].key < _pairs[j].key)) {
      const Pair& p = _scratchPairs[i++];
      push(p.trigger ? TRIGGER_ENTER : COLLISION_ENTER, p);
    } else if (i == _scratchPairs.size() || _pairs[j].key < _scratchPairs[i].key) {
      const Pair& p = _pairs[j++];
      if (p.trigger) push(TRIGGER_EXIT, p);
    } else {
      if (_scratchPairs[i].trigger) push(TRIGGER_STAY, _scratchPairs[i]);
      ++i;
      ++j;
    }
  }
  _pairs.swap(_scratchPairs);
}

void PhysicsWorld::EndContactsOf(Collider& c, bool emitExits) {
  size_t out = 0;
  for (size_t i = 0; i < _pairs.size(); ++i) {
    Pair& p = _pairs[i];
    if (p.a != &c && p.b != &c) {
      _pairs[out++] = p;
      continue;
    }
    Collider* other = p.a == &c ? p.b : p.a;
    if (other->_body && !other->_body->_isKinematic && other->_body->_rb)
      other->_body->_rb->activate(true);
    if (emitExits && p.trigger) {
      PendingEvent e{};
      e.type = TRIGGER_EXIT;
      e.a = p.a;
      e.b = p.b;
      PhysicsAccess::SetReceivers(e.receiversA, *p.a);
      PhysicsAccess::SetReceivers(e.receiversB, *p.b);
      _events.push_back(e);
    }
  }
  _pairs.resize(out);
}

void PhysicsWorld::WakeTouching(const Collider& c) {
  for (const Pair& p : _pairs) {
    if (p.a != &c && p.b != &c) continue;
    const Collider* other = p.a == &c ? p.b : p.a;
    if (other->_body && !other->_body->_isKinematic && other->_body->_rb)
      other->_body->_rb->activate(true);
  }
}

void PhysicsWorld::DispatchEvents() {
  bool outer = !_dispatching;
  _dispatching = true;
  // Index walk: callbacks may queue more (exits of colliders they disable); those run here too.
  for (size_t i = 0; i < _events.size(); ++i) {
    PendingEvent e = _events[i];
    if (e.type == FELL_OUT) {
      if (Rigidbody* b = e.body.Get()) bodyFellOut.Invoke(*b);
      continue;
    }
    Collider* a = e.a.Get();
    Collider* b = e.b.Get();
    if (!a || !b) continue;
    // Enter and stay need both still in the world; an exit is told even after a removal.
    if (e.type != TRIGGER_EXIT && (a->_world != this || b->_world != this)) continue;
    Deliver(e, true);
    Deliver(e, false);
  }
  if (outer) {
    _events.clear();
    _dispatching = false;
  }
}

void PhysicsWorld::Deliver(const PendingEvent& e, bool sideA) {
  Collider* self = (sideA ? e.a : e.b).Get();
  Collider* other = (sideA ? e.b : e.a).Get();
  if (!self || !other) return;
  const Ref<Node>* receivers = sideA ? e.receiversA : e.receiversB;
  Collision collision;
  if (e.type == COLLISION_ENTER) {
    collision.collider = other;
    collision.rigidbody = other->_body;
    collision.node = &other->GetNode();
    collision.point = e.point;
    collision.normal = sideA ? e.normalOnA : -e.normalOnA;
    collision.relativeVelocity = sideA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
  }
  for (int r = 0; r < 2; ++r) {
    Node* node = receivers[r].Get();
    if (!node) continue;
    // Index walk: a callback may add components.
    for (size_t i = 0; i < node->Components().size(); ++i) {
      Component* comp = node->Components()[i].get();
      if (!comp->IsActiveAndEnabled() || comp->IsDestroyed()) continue;
      switch (e.type) {
        case COLLISION_ENTER:
          comp->OnCollisionEnter(collision);
          break;
        case TRIGGER_ENTER:
          comp->OnTriggerEnter(*other);
          break;
        case TRIGGER_STAY:
          comp->OnTriggerStay(*other);
          break;
        case TRIGGER_EXIT:
          comp->OnTriggerExit(*other);
          break;
        case FELL_OUT:
          break;
      }
      if (!e.a.Get() || !e.b.Get()) return;
    }
  }
}

// --- [Queries] ---------------------------------------------------------------------------------

namespace {

// Exact ray-box test in the box's frame. `from` and `delta` are local; the result is the
// fraction of `delta` at the entry point. A ray starting inside does not hit (as Bullet's).
bool RayBox(const btVector3& from, const btVector3& delta, const btVector3& half,
            btScalar& fraction, btVector3& normal) {
  btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(delta[i]) < btScalar(1e-12)) {
      if (std::fabs(from[i]) > half[i]) return false;
      continue;
    }
    btScalar inv = btScalar(1) / delta[i];
    btScalar t0 = (-half[i] - from[i]) * inv;
    btScalar t1 = (half[i] - from[i]) * inv;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) {
      enter = t0;
      axis = i;
    }
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  if (axis < 0 || enter < 0 || enter > fraction) return false;
  fraction = enter;
  normal.setZero();
  normal[axis] = delta[axis] > 0 ? btScalar(-1) : btScalar(1);
  return true;
}

// Walks the broadphase candidates along the ray. Boxes (the common case: cells, shelves, items)
// get the exact test above; other shapes go through Bullet's GJK ray test.
struct RayWalk final : btBroadphaseRayCallback {
  RayWalk(const btVector3& f, const btVector3& t, RayCallback& c) : from(f), to(t), cb(c) {
    btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] =
          dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0;
    }
    m_lambda_max = dir.dot(to - from);
    fromTrans.setIdentity();
    fromTrans.setOrigin(from);
    toTrans.setIdentity();
    toTrans.setOrigin(to);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!cb.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
    const btCollisionShape* shape = o->getCollisionShape();
    const btTransform& t = o->getWorldTransform();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      Collider* c = PhysicsAccess::ColliderOf(o, -1);
      btVector3 localFrom = t.invXform(from);
      btVector3 localDelta = t.getBasis().transpose() * (to - from);
      btVector3 n;
      btScalar f = cb.m_closestHitFraction;
      if (RayBox(localFrom, localDelta,
                 static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), f, n)) {
        cb.m_closestHitFraction = f;
        cb.m_collisionObject = o;
        cb.m_hitNormalWorld = t.getBasis() * n;
        cb.collider = c;
      }
      return true;
    }
    btCollisionWorld::rayTestSingle(fromTrans, toTrans, o, shape, t, cb);
    return true;
  }
  btVector3 from, to;
  btTransform fromTrans, toTrans;
  RayCallback& cb;
};

}  // namespace

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  hit = RaycastHit{};
  float len = glm::length(direction);
  if (!(len > 1e-12f) || !std::isfinite(len) || !(maxDistance > 0.f) || layerMask == 0)
    return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
    return false;
  glm::vec3 dir = direction / len;
  SyncTransforms();
  // An endless ray ends just past the world's bounds: a far end point would cost precision.
  btVector3 lo, hi;
  _impl->broadphase.getBroadphaseAabb(lo, hi);
  glm::vec3 far = glm::max(glm::abs(ToGlm(lo) - origin), glm::abs(ToGlm(hi) - origin));
  float reach = glm::length(far) + 1.f;
  float length = std::min(maxDistance, reach);
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + dir * length);
  bool hitTriggers = triggers == QueryTriggers::Collide ||
                     (triggers == QueryTriggers::UseGlobal && _queriesHitTriggers);
  RayCallback cb(from, to, layerMask, hitTriggers);
  RayWalk walk(from, to, cb);
  _impl->broadphase.rayTest(from, to, walk);
  if (!cb.collider) return false;
  hit.distance = cb.m_closestHitFraction * length;
  hit.point = origin + dir * hit.distance;
  glm::vec3 n = ToGlm(cb.m_hitNormalWorld);
  float nl = glm::length(n);
  hit.normal = nl > 0.f ? n / nl : -dir;
  hit.collider = cb.collider;
  hit.rigidbody = cb.collider->_body;
  hit.node = &cb.collider->GetNode();
  return true;
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  PhysicsWorld* w = PhysicsWorld::Current();
  if (!w) {
    hit = RaycastHit{};
    return false;
  }
  return w->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggers triggers) {
  return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

}  // namespace engine
