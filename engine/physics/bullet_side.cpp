// The Bullet side of PhysicsWorld: what a Bullet object stands for, and the pair filter.
#include "engine/physics/bullet_side.h"

#include <algorithm>

namespace engine {

using namespace physics_detail;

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

namespace {
void RestingPairNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info) {
  const int phase = static_cast<RestingPairDispatcher&>(dispatcher).narrowPhase;
  auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  // A pair without an algorithm is new and has never been tested.
  if (pair.m_algorithm && o0->getUserIndex2() != phase && o1->getUserIndex2() != phase) return;
  static_cast<RestingPairDispatcher&>(dispatcher).NoteContactsChanged(o0, o1);
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}
}  // namespace

RestingPairDispatcher::RestingPairDispatcher(btCollisionConfiguration* config)
    : btCollisionDispatcher(config) {
  setNearCallback(RestingPairNearCallback);
}

void StepWorld::removeRigidBody(btRigidBody* body) {
  ReleasePredictiveContactsOf(body);
  btDiscreteDynamicsWorld::removeRigidBody(body);
}

void StepWorld::removeCollisionObject(btCollisionObject* object) {
  ReleasePredictiveContactsOf(object);
  btDiscreteDynamicsWorld::removeCollisionObject(object);
}

void StepWorld::ReleasePredictiveContactsOf(const btCollisionObject* object) {
  for (int i = m_predictiveManifolds.size(); i-- > 0;) {
    btPersistentManifold* m = m_predictiveManifolds[i];
    if (m->getBody0() != object && m->getBody1() != object) continue;
    m_dispatcher1->releaseManifold(m);
    m_predictiveManifolds.swap(i, m_predictiveManifolds.size() - 1);
    m_predictiveManifolds.pop_back();
  }
}

void StepWorld::predictUnconstraintMotion(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
    body->applyDamping(timeStep);
    body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
  }
}

void SortedPairCache::processAllOverlappingPairs(btOverlapCallback* callback,
                                                 btDispatcher* dispatcher,
                                                 const btDispatcherInfo& info) {
  if (!info.m_deterministicOverlappingPairs) {
    btHashedOverlappingPairCache::processAllOverlappingPairs(callback, dispatcher, info);
    return;
  }
  btBroadphasePairArray& pairs = getOverlappingPairArray();
  if (!_sorted) {
    auto uid = [](const btBroadphaseProxy* p) { return p ? p->m_uniqueId : -1; };
    _order.resize(pairs.size());
    for (int i = 0; i < pairs.size(); ++i) _order[i] = i;
    // Descending by (first id, second id), as Bullet sorts them.
    if (_order.size() > 1)
      std::sort(&_order[0], &_order[0] + _order.size(), [&](int a, int b) {
        const btBroadphasePair& x = pairs[a];
        const btBroadphasePair& y = pairs[b];
        int x0 = uid(x.m_pProxy0), y0 = uid(y.m_pProxy0);
        return x0 > y0 || (x0 == y0 && uid(x.m_pProxy1) > uid(y.m_pProxy1));
      });
    _sorted = true;
  }
  // Bullet's own walk: after a removal the same place is visited again (it now holds the pair
  // that was last), and the order is not sorted again until the next call.
  for (int i = 0; i < _order.size();) {
    btBroadphasePair* pair = &pairs[_order[i]];
    if (callback->processOverlap(*pair))
      removeOverlappingPair(pair->m_pProxy0, pair->m_pProxy1, dispatcher);
    else
      ++i;
  }
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
      !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  Role r0 = PhysicsAccess::RoleOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
  Role r1 = PhysicsAccess::RoleOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
  if (r0.owner && r0.owner == r1.owner) return false;  // a body and its own triggers
  if (r0.dynamic || r1.dynamic) return true;
  return (r0.trigger || r1.trigger) && (r0.body || r1.body);
}

}  // namespace engine
