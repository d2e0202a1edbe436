// PhysicsWorld's step: one Bullet step, the contacts diffed into enter / stay / exit events, and
// the callbacks run after the step.
#include <algorithm>
#include <cassert>

#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_side.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine {

using namespace physics_detail;

// --- [Step] ------------------------------------------------------------------------------------

void PhysicsWorld::Run(FrameStage stage, float fixedDeltaSeconds) {
  if (stage == FrameStage::PhysicsStep) _impl->Step(fixedDeltaSeconds);
}

void PhysicsWorld::Impl::RefreshLayers() {
  // Layers change only through Node::SetLayer, which the scene counts, and the layer matrix.
  if (_scene && _scene->LayerEpoch() == _layersAppliedAt) return;
  if (_scene) _layersAppliedAt = _scene->LayerEpoch();
  for (Collider* c : _colliders) {
    int layer = c->GetNode().Layer() & 31;
    if (layer == c->_appliedLayer) continue;
    c->_appliedLayer = layer;
    btBroadphaseProxy* p = c->_object->getBroadphaseHandle();
    p->m_collisionFilterGroup = static_cast<int>(1u << layer);
    p->m_collisionFilterMask = static_cast<int>(owner._layerRows[layer]);
    bullet.world.refreshBroadphaseProxy(c->_object.get());
    _membersChanged = true;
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

void PhysicsWorld::Impl::Step(float seconds) {
  if (!(seconds > 0.f)) return;
  if (seconds != _lastStep) {
    _lastStep = seconds;
    for (Rigidbody* b : _bodies) ApplyBodyMode(*b);  // drag depends on the step length
  }
  RefreshLayers();
  SyncTransforms();
  ApplyMoves();
  for (Rigidbody* b : _bodies) {
    b->_preStepVelocity = ToGlm(b->_rb->getLinearVelocity());
    b->_activeBeforeStep = b->_rb->isActive();
  }
  bullet.world.stepSimulation(seconds, 0, seconds);
  const int stepped = bullet.dispatcher.narrowPhase++;
  for (Rigidbody* b : _bodies) {
    btRigidBody& rb = *b->_rb;
    if (b->_isKinematic) {
      // One that stood still this step sleeps: Bullet then leaves out its velocity, its bounds
      // and its pairs each step, and no longer wakes the bodies it touches. Whatever moves it
      // wakes it before the step that moves it (PlaceBody, ApplyMoves).
      if (rb.getUserIndex2() != stepped && rb.getActivationState() != ISLAND_SLEEPING) {
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.forceActivationState(ISLAND_SLEEPING);
      }
      b->_preStepVelocity = ToGlm(rb.getLinearVelocity());
    } else if (b->_activeBeforeStep || rb.isActive()) {  // the step may have moved it
      bullet.dispatcher.MarkMoved(rb);
    }
  }
  WriteBack();
  SyncTransforms();  // triggers and bodies carried by the bodies that just moved
  CollectContacts();
  if (!_events.empty()) DispatchEvents();
}

void PhysicsWorld::Impl::CollectContacts() {
  // With no manifold changed and no member changed since the last reading, it would find the
  // same pairs again: they all stay.
  if (!_membersChanged && bullet.dispatcher.manifoldChanges == _pairsReadAt) {
    for (const Pair& p : _pairs)
      if (p.trigger) PushContactEvent(TRIGGER_STAY, p);
    return;
  }
  // Otherwise only the manifolds of objects marked since the last reading are read again (the
  // dispatcher marks both objects of every change); the others would give the records they gave.
  const bool everything = _membersChanged || _pairsReadAt == UINT64_MAX;
  _membersChanged = false;
  _pairsReadAt = bullet.dispatcher.manifoldChanges;
  if (!ReadContacts(everything)) ReadContacts(true);

  auto push = [this](EventType type, const Pair& p) { PushContactEvent(type, p); };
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

// The touching pairs now, sorted by key, into _scratchPairs. Reading only what changed gives up
// (false) where a pair has records from more than one manifold: which of them lends its point
// depends on the order of all records, so only reading everything gives the same point.
bool PhysicsWorld::Impl::ReadContacts(bool everything) {
  const int since = bullet.dispatcher.narrowPhase - 1;  // the step just taken
  auto changed = [&](const btCollisionObject* o) {
    return everything || RestingPairDispatcher::ContactsChangedSince(*o, since);
  };
  _scratchPairs.clear();
  btCollisionDispatcher& d = bullet.dispatcher;
  int count = d.getNumManifolds();
  int lastManifold = -1;  // that made the last record
  // A record of c0 and c1 touching at `pt` of manifold `manifold`, merged into the last record when
  // it is of the same pair. False when that record came from another manifold and only some are
  // read: which record lends the point then depends on all of them.
  auto record = [&](Collider* c0, Collider* c1, const btManifoldPoint& pt, bool penetrating,
                    int manifold) {
    glm::vec3 normal = ToGlm(pt.m_normalWorldOnB);  // points from 1 towards 0
    if (c0->GetInstanceID() > c1->GetInstanceID()) {
      std::swap(c0, c1);
      normal = -normal;
    }
    uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(c0->GetInstanceID())) << 32) |
                   static_cast<uint32_t>(c1->GetInstanceID());
    if (!_scratchPairs.empty() && _scratchPairs.back().key == key) {
      if (!everything && lastManifold != manifold) return false;
      _scratchPairs.back().penetrating |= penetrating;
      return true;
    }
    glm::vec3 point = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
    _scratchPairs.push_back(
        Pair{key, c0, c1, c0->_isTrigger || c1->_isTrigger, penetrating, point, normal});
    lastManifold = manifold;
    return true;
  };
  for (int i = 0; i < count; ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (points == 0 || (!changed(o0) && !changed(o1))) continue;
    if (PhysicsAccess::SingleCollider(o0) && PhysicsAccess::SingleCollider(o1)) {
      // Every point stands for the same two colliders: one record, as the walk below would make.
      Collider* c0 = PhysicsAccess::ColliderOf(o0, -1);
      Collider* c1 = PhysicsAccess::ColliderOf(o1, -1);
      if (!c0 || !c1 || c0 == c1) continue;
      bool penetrating = false;
      for (int j = 0; j < points && !penetrating; ++j)
        penetrating = m->getContactPoint(j).getDistance() < 0.f;
      if (!record(c0, c1, m->getContactPoint(0), penetrating, i)) return false;
      continue;
    }
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      Collider* c0 = PhysicsAccess::ColliderOf(o0, pt.m_index0);
      Collider* c1 = PhysicsAccess::ColliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      if (!record(c0, c1, pt, pt.getDistance() < 0.f, i)) return false;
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
    while (i + 1 < _scratchPairs.size() && _scratchPairs[i + 1].key == p.key) {
      if (!everything) return false;
      p.penetrating |= _scratchPairs[++i].penetrating;
    }
    if (p.penetrating || wasTouching(p.key)) _scratchPairs[out++] = p;
  }
  _scratchPairs.resize(out);
  if (everything) return true;

  // The pairs of objects with unchanged contacts are as they were (a pair not kept then would
  // not be kept now either); a pair's two colliders always stand for the same two objects.
  auto objectOf = [](const Collider* c) -> const btCollisionObject* {
    return c->_object ? c->_object.get() : c->_body->_rb.get();
  };
  _keptPairs.clear();
  for (const Pair& p : _pairs)
    if (!changed(objectOf(p.a)) && !changed(objectOf(p.b))) _keptPairs.push_back(p);
  _mergedPairs.clear();
  std::merge(_scratchPairs.begin(), _scratchPairs.end(), _keptPairs.begin(), _keptPairs.end(),
             std::back_inserter(_mergedPairs),
             [](const Pair& x, const Pair& y) { return x.key < y.key; });
  _scratchPairs.swap(_mergedPairs);
  return true;
}

void PhysicsWorld::Impl::PushContactEvent(EventType type, const Pair& p) {
  auto velocityOf = [](const Collider* c) {
    return c->_body ? c->_body->_preStepVelocity : glm::vec3(0.f);
  };
  PendingEvent& e = _events.emplace_back();
  e.type = type;
  e.a = p.a;
  e.b = p.b;
  PhysicsAccess::SetReceivers(e.receiversA, *p.a);
  PhysicsAccess::SetReceivers(e.receiversB, *p.b);
  e.point = p.point;
  e.normalOnA = p.normalOnA;
  e.velocityA = velocityOf(p.a);
  e.velocityB = velocityOf(p.b);
}

void PhysicsWorld::Impl::EndContactsOf(Collider& c, bool emitExits) {
  _membersChanged = true;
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

void PhysicsWorld::Impl::WakeTouching(const Collider& c) {
  for (const Pair& p : _pairs) {
    if (p.a != &c && p.b != &c) continue;
    const Collider* other = p.a == &c ? p.b : p.a;
    if (other->_body && !other->_body->_isKinematic && other->_body->_rb)
      other->_body->_rb->activate(true);
  }
}

void PhysicsWorld::Impl::DispatchEvents() {
  bool outer = !_dispatching;
  _dispatching = true;
  // Index walk: callbacks may queue more (exits of colliders they disable); those run here too.
  for (size_t i = 0; i < _events.size(); ++i) {
    PendingEvent e = _events[i];
    if (e.type == FELL_OUT) {
      if (Rigidbody* b = e.body.Get()) owner.bodyFellOut.Invoke(*b);
      continue;
    }
    Collider* a = e.a.Get();
    Collider* b = e.b.Get();
    if (!a || !b) continue;
    // Enter and stay need both still in the world; an exit is told even after a removal.
    if (e.type != TRIGGER_EXIT && (a->_world != &owner || b->_world != &owner)) continue;
    Deliver(e, true);
    Deliver(e, false);
  }
  if (outer) {
    _events.clear();
    _dispatching = false;
  }
}

void PhysicsWorld::Impl::Deliver(const PendingEvent& e, bool sideA) {
  static constexpr uint8_t LISTENERS[] = {ON_COLLISION_ENTER, ON_TRIGGER_ENTER, ON_TRIGGER_STAY,
                                          ON_TRIGGER_EXIT, 0};
  const uint8_t listens = LISTENERS[e.type];
  const Ref<Node>* receivers = sideA ? e.receiversA : e.receiversB;
  auto hears = [listens](const Ref<Node>& ref) {
    const Node* node = ref.Get();
    return node && (node->PhysicsCallbacks() & listens);
  };
  // Neither of its nodes hears this kind of event.
  if (!hears(receivers[0]) && !hears(receivers[1])) return;
  Collider* self = (sideA ? e.a : e.b).Get();
  Collider* other = (sideA ? e.b : e.a).Get();
  if (!self || !other) return;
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
    if (!node || !(node->PhysicsCallbacks() & listens)) continue;
    // Index walk: a callback may add components.
    for (size_t i = 0; i < node->Components().size(); ++i) {
      Component* comp = node->Components()[i].get();
      // One that does not override the callback would do nothing with it.
      if (!(comp->PhysicsCallbacks() & listens)) continue;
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

}  // namespace engine
