// PhysicsWorld. Sections:
//   [Lifetime]      construction, teardown, layer matrix, gravity
//   [Membership]    colliders and bodies entering and leaving the world
//   [Body mode]     kinematic or simulated, mass, damping, filters
//   [Sync]          node poses into the world, body poses back to nodes
// The step and its contacts are in physics_contacts.cpp, ray casts in physics_queries.cpp, the
// Bullet objects and helpers they share in bullet_side.h.
#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_memory.h"
#include "engine/physics/bullet_side.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine {

using namespace physics_detail;

namespace {
std::vector<PhysicsWorld*> g_worlds;  // live worlds, newest last
// How long a simulated body stays below Bullet's sleeping speeds (0.8 units/s, 1 rad/s: right for
// groceries about a unit across) before it sleeps. Bullet's 2 s kept every grocery that had
// settled in the basket simulated, colliding and solved for a second more at each section start.
// Half a second is too soon for a crowded basket: groceries then sleep in poses they would still
// have left.
constexpr float REST_SECONDS_BEFORE_SLEEP = 1.f;
// Before main: no Bullet object may exist yet when its allocator is changed.
[[maybe_unused]] const bool g_bulletPooled = (UseBulletMemoryPool(), true);
}  // namespace

// --- [Lifetime] --------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>(*this)) {
  _layerRows.fill(ALL_LAYERS);
  btDiscreteDynamicsWorld& w = _impl->bullet.world;
  w.getPairCache()->setOverlapFilterCallback(&_impl->bullet.filter);
  w.getDispatchInfo().m_deterministicOverlappingPairs = true;
  w.setForceUpdateAllAabbs(false);  // static colliders sleep; moved ones are updated by the sync
  w.setGravity(ToBt(_gravity));
  // Bullet keeps this for every world in the process; all of ours want the same.
  gDeactivationTime = REST_SECONDS_BEFORE_SLEEP;
  _impl->_pairs.reserve(256);
  _impl->_scratchPairs.reserve(256);
  _impl->_keptPairs.reserve(256);
  _impl->_mergedPairs.reserve(256);
  _impl->_events.reserve(64);
  g_worlds.push_back(this);
  if (Engine::HasCurrent()) {
    _impl->_scene = &Engine::Current().GetScene();
    _impl->_scene->TrackMoves(true);
    // Components that went live before the world existed join now, bodies first.
    std::vector<Rigidbody*> bodies;
    _impl->_scene->FindObjectsOfType(bodies);
    for (Rigidbody* b : bodies) _impl->AddBody(*b);
    std::vector<Collider*> colliders;
    _impl->_scene->FindObjectsOfType(colliders);
    for (Collider* c : colliders)
      if (!c->_world) _impl->AddCollider(*c);
  }
}

PhysicsWorld::~PhysicsWorld() {
  _impl->Teardown();
  if (_impl->_scene) _impl->_scene->TrackMoves(false);
  std::erase(g_worlds, this);
}

void PhysicsWorld::Impl::Teardown() {
  _membersChanged = true;
  btDiscreteDynamicsWorld& w = bullet.world;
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
    if (g_worlds[i]->_impl->_scene == &scene) return g_worlds[i];
  return nullptr;
}

btDiscreteDynamicsWorld& PhysicsWorld::Native() { return _impl->bullet.world; }

void PhysicsWorld::Step(float seconds) { _impl->Step(seconds); }
void PhysicsWorld::SyncTransforms() { _impl->SyncTransforms(); }
bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  return _impl->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}
size_t PhysicsWorld::ColliderCount() const { return _impl->_colliders.size(); }
size_t PhysicsWorld::BodyCount() const { return _impl->_bodies.size(); }

void PhysicsWorld::SetGravity(const glm::vec3& g) {
  _gravity = g;
  _impl->bullet.world.setGravity(ToBt(g));  // bodies with gravity off keep theirs
  for (Rigidbody* b : _impl->_bodies) {
    _impl->ApplyBodyMode(*b);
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
  _impl->_layersAppliedAt = UINT64_MAX;
  for (Collider* c : _impl->_colliders) c->_appliedLayer = -1;
  for (Rigidbody* body : _impl->_bodies)
    for (Collider* c : body->_shapeColliders) c->_appliedLayer = -1;
}

// --- [Membership] ------------------------------------------------------------------------------

Rigidbody* PhysicsWorld::Impl::FindOwnerBody(const Collider& c) const {
  for (const Node* n = &c.GetNode(); n; n = n->Parent())
    for (const auto& comp : n->Components())
      if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && b->_world == &owner) return b;
  return nullptr;
}

void PhysicsWorld::Impl::AddCollider(Collider& c) {
  _membersChanged = true;
  assert(!c._world);
  Node& n = c.GetNode();
  c._world = &owner;
  c._shape = c.CreateShape();
  c._appliedScale = AbsScale(n);
  c.ApplyScale(*c._shape, c._appliedScale);
  c._appliedLayer = n.Layer();
  c._body = FindOwnerBody(c);
  if (_scene) _scene->WatchMoves(n);
  PlaceCollider(c);
}

void PhysicsWorld::Impl::PlaceCollider(Collider& c) {
  if (c._body) c._body->_attached.push_back(&c);
  if (c._body && !c._isTrigger) {
    c._body->_shapeColliders.push_back(&c);
    RebuildBodyShape(*c._body);
  } else {
    CreateOwnObject(c);
  }
}

void PhysicsWorld::Impl::CreateOwnObject(Collider& c) {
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
  bullet.world.addCollisionObject(&o, static_cast<int>(1u << layer),
                                  static_cast<int>(owner._layerRows[layer]));
  c._worldIndex = static_cast<uint32_t>(_colliders.size());
  _colliders.push_back(&c);
}

void PhysicsWorld::Impl::DestroyOwnObject(Collider& c) {
  bullet.world.removeCollisionObject(c._object.get());
  c._object.reset();
  Collider* last = _colliders.back();
  _colliders[c._worldIndex] = last;
  last->_worldIndex = c._worldIndex;
  _colliders.pop_back();
  c._worldIndex = UINT32_MAX;
}

void PhysicsWorld::Impl::RemoveCollider(Collider& c, EndMode mode) {
  _membersChanged = true;
  assert(c._world == &owner);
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

void PhysicsWorld::Impl::RebuildCollider(Collider& c) {
  // Contacts stay: a resized collider that still touches is no new contact.
  RemoveCollider(c, EndMode::Keep);
  AddCollider(c);
}

void PhysicsWorld::Impl::AddBody(Rigidbody& b) {
  _membersChanged = true;
  assert(!b._world);
  b._world = &owner;
  b._ownShape = std::make_unique<btEmptyShape>();
  btRigidBody::btRigidBodyConstructionInfo info(b._mass, nullptr, b._ownShape.get(),
                                                btVector3(1, 1, 1));
  b._rb = std::make_unique<btRigidBody>(info);
  b._rb->setUserIndex(OBJECT_BODY);
  b._rb->setUserPointer(&b);
  if (_scene) _scene->WatchMoves(b.GetNode());
  b._worldIndex = static_cast<uint32_t>(_bodies.size());
  _bodies.push_back(&b);

  // Colliders below that are live now belong to this body unless a nearer body owns them. The
  // lists have room for the others too, so one that goes live in play joins without growing them.
  std::vector<Collider*>& found = _foundColliders;
  found.clear();
  b.GetNode().GetComponentsInChildren(found, true);
  b._attached.reserve(found.size());
  b._shapeColliders.reserve(found.size());
  for (Collider* c : found) {
    if (c->_world != &owner || FindOwnerBody(*c) != &b) continue;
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

void PhysicsWorld::Impl::RemoveBody(Rigidbody& b) {
  _membersChanged = true;
  assert(b._world == &owner);
  b._pendingVelocity = ToGlm(b._rb->getLinearVelocity());
  b._pendingAngular = ToGlm(b._rb->getAngularVelocity());
  RemoveBodyFromBullet(b);
  std::vector<Collider*>& attached = _leavingColliders;
  attached.assign(b._attached.begin(), b._attached.end());  // b keeps its room for its return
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

void PhysicsWorld::Impl::RebuildBodyShape(Rigidbody& b) {
  _membersChanged = true;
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
  bullet.dispatcher.MarkMoved(rb);
  b._ownShape = std::move(own);  // the old one goes only after the body stopped using it
  b._syncedMatrix = n.LocalToWorld();
  rb.setCenterOfMassTransform(ToBt(bodyRot, bodyPos) * ToBt(b._offsetRotation, b._offsetPosition));
  ApplyBodyMode(b);
  if (inWorld) AddBodyToBullet(b);
}

void PhysicsWorld::Impl::AddBodyToBullet(Rigidbody& b) {
  _membersChanged = true;
  btRigidBody& rb = *b._rb;
  uint32_t group = 0, mask = 0;
  for (Collider* c : b._shapeColliders) {
    int layer = c->GetNode().Layer() & 31;
    c->_appliedLayer = layer;
    group |= 1u << layer;
    mask |= owner._layerRows[layer];
  }
  if (b._shapeColliders.empty()) {
    int layer = b.GetNode().Layer() & 31;
    group = 1u << layer;
    mask = owner._layerRows[layer];
  }
  bullet.world.addRigidBody(&rb, static_cast<int>(group), static_cast<int>(mask));
  if (b._isKinematic)
    rb.forceActivationState(DISABLE_DEACTIVATION);
  else if (b._fellOut)
    rb.forceActivationState(DISABLE_SIMULATION);
  else
    rb.forceActivationState(ACTIVE_TAG);
  rb.setDeactivationTime(0);
}

void PhysicsWorld::Impl::RemoveBodyFromBullet(Rigidbody& b) {
  _membersChanged = true;
  if (b._rb && b._rb->getBroadphaseHandle()) bullet.world.removeRigidBody(b._rb.get());
}

void PhysicsWorld::Impl::RefreshFilter(btCollisionObject& o) {
  _membersChanged = true;
  if (o.getBroadphaseHandle()) bullet.world.refreshBroadphaseProxy(&o);
}

// --- [Body mode] -------------------------------------------------------------------------------

// Which object a collider belongs to does not change here, so the contacts need no new reading
// for it (a change of membership sets _membersChanged where it happens).
void PhysicsWorld::Impl::ApplyBodyMode(Rigidbody& b) {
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
    rb.setGravity(ToBt(owner._gravity));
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

void PhysicsWorld::Impl::SyncTransforms() {
  if (_scene)
    SyncMoved();
  else
    SyncAll();  // no scene reports moves: compare everything
}

void PhysicsWorld::Impl::SyncAll() {
  for (Collider* c : _colliders) SyncCollider(*c);
  for (Rigidbody* b : _bodies) SyncBody(*b);
  if (_scene) _syncedEpoch = _scene->TransformEpoch();
}

void PhysicsWorld::Impl::SyncMoved() {
  if (_scene->TransformEpoch() == _syncedEpoch && _queued.empty()) return;
  _scene->TakeMovedNodes(_moved);
  for (const Ref<Node>& ref : _moved)
    if (Node* n = ref.Get()) SyncNode(*n);
  for (size_t i = 0; i < _queued.size(); ++i)
    if (Node* n = _queued[i].Get()) SyncNode(*n);
  _queued.clear();
  _moved.clear();
  _syncedEpoch = _scene->TransformEpoch();
}

// What of `n` is in this world follows it: its static colliders and triggers, and the bodies it
// is or is a shape of.
void PhysicsWorld::Impl::SyncNode(Node& n) {
  for (const auto& component : n.Components()) {
    Component* c = component.get();
    switch (_memberKinds.Of(*c)) {
      case MemberKinds::BODY: {
        auto* b = static_cast<Rigidbody*>(c);
        if (b->_world == &owner) SyncBody(*b);
        break;
      }
      case MemberKinds::COLLIDER: {
        auto* col = static_cast<Collider*>(c);
        if (col->_world != &owner) break;
        if (col->_object)
          SyncCollider(*col);
        else if (col->_body && &col->_body->GetNode() != &n)  // a body on `n` syncs as itself
          SyncBody(*col->_body);
        break;
      }
      case MemberKinds::OTHER:
        break;
    }
  }
}

void PhysicsWorld::Impl::SyncCollider(Collider& c) {
  Node& n = c.GetNode();
  const glm::mat4& m = n.LocalToWorld();
  if (m == c._syncedMatrix) return;
  c._syncedMatrix = m;
  glm::vec3 s = AbsScale(n);
  if (s != c._appliedScale) {
    c._appliedScale = s;
    c.ApplyScale(*c._shape, s);
    DropManifolds(*c._object);
  }
  c._object->setWorldTransform(ToBt(n.Rotation(), n.TransformPoint(c._center)));
  bullet.dispatcher.MarkMoved(*c._object);
  bullet.world.updateSingleAabb(c._object.get());
  if (!c._body && !c._isTrigger) WakeTouching(c);  // a moved static does not wake what rests on it
}

// Contact points are kept in the shapes' own frames, so after a shape changed where its object
// stands, the old points would still read as touching: its pairs start again from nothing.
// (The dispatcher counts and marks every manifold let go, so the contacts are read again.)
void PhysicsWorld::Impl::DropManifolds(btCollisionObject& o) {
  if (btBroadphaseProxy* proxy = o.getBroadphaseHandle())
    bullet.world.getPairCache()->cleanProxyFromPairs(proxy, &bullet.dispatcher);
}

void PhysicsWorld::Impl::SyncBody(Rigidbody& b) {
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
    DropManifolds(*b._rb);
  }
  PlaceBody(b, true);
}

// Puts the Bullet body where its node is. A teleport carries no velocity for a kinematic body;
// a simulated one keeps its own.
void PhysicsWorld::Impl::PlaceBody(Rigidbody& b, bool teleport) {
  Node& n = b.GetNode();
  btTransform t = ToBt(n.Rotation(), n.Position()) * ToBt(b._offsetRotation, b._offsetPosition);
  btRigidBody& rb = *b._rb;
  if (b._isKinematic) {
    rb.forceActivationState(DISABLE_DEACTIVATION);  // a kinematic body at rest sleeps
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
  bullet.dispatcher.MarkMoved(rb);
  if (rb.getBroadphaseHandle()) bullet.world.updateSingleAabb(&rb);
}

void PhysicsWorld::Impl::ApplyMoves() {
  for (Rigidbody* b : _bodies) {
    if (!b->_hasMoveTarget) continue;
    btTransform t =
        ToBt(b->_moveRotation, b->_movePosition) * ToBt(b->_offsetRotation, b->_offsetPosition);
    bullet.dispatcher.MarkMoved(*b->_rb);
    if (b->_isKinematic) {
      // Only the target: Bullet derives the velocity from the last pose, so it pushes.
      b->_rb->forceActivationState(DISABLE_DEACTIVATION);
      b->_rb->setWorldTransform(t);
    } else {
      b->_rb->setCenterOfMassTransform(t);
      b->_rb->activate(true);
    }
  }
}

void PhysicsWorld::Impl::WriteBack() {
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
      if (t.getOrigin().y() < owner._killHeight) {
        // Left alone it would fall for ever, its bounds growing until Bullet gives up on it.
        b->_fellOut = true;
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.forceActivationState(DISABLE_SIMULATION);
        LogWarning("physics: '{}' fell below the kill height {} and was stopped", n.Name(),
                   owner._killHeight);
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

}  // namespace engine
