// PhysicsWorld's ray casts and the static Physics calls.
#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_side.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine {

using namespace physics_detail;

// --- [Queries] ---------------------------------------------------------------------------------

namespace {

// Exact ray-box test in the box's frame. `from` and `delta` are local; the result is the
// fraction of `delta` at the entry point. A ray starting inside does not hit (as Bullet's).
bool RayBox(const btVector3& from, const btVector3& delta, const btVector3& half,
            btScalar& fraction, btVector3& normal) {
  // Slab method: each axis narrows the span of `delta` that lies inside the box, and the ray
  // misses once `enter` passes `leave`. From x = -5 with delta 10 and half extent 1, the x slab
  // gives 0.4 to 0.6, so the fraction is 0.4 and the normal points to -x.
  btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
    // them, else the axis sets no limit. This also avoids dividing by zero.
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
  // A negative `enter` means the start is inside the box or the box is behind. `axis` stays -1
  // when `delta` is near zero on all three axes.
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
      // A zero component gets a huge finite inverse instead of a division by zero.
      m_rayDirectionInverse[i] =
          dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0;
    }
    // `dir` has unit length, so this is the ray's length, the bound for the tree walk.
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
      // An offset is only rotated, never translated. Rotation keeps lengths, so the local fraction
      // is also valid in the world.
      btVector3 localDelta = t.getBasis().transpose() * (to - from);
      btVector3 n;
      // Starting from the closest hit so far makes RayBox reject anything farther, whatever order
      // the candidates come in.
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
    // Reports into the same callback, so these shapes and the boxes compete for one closest
    // fraction.
    btCollisionWorld::rayTestSingle(fromTrans, toTrans, o, shape, t, cb);
    return true;
  }
  btVector3 from, to;
  btTransform fromTrans, toTrans;
  RayCallback& cb;
};

}  // namespace

bool PhysicsWorld::Impl::Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                 RaycastHit& hit, float maxDistance, uint32_t layerMask,
                                 QueryTriggers triggers) {
  hit = RaycastHit{};
  float len = glm::length(direction);
  // The negated comparisons also reject NaN; an infinite maxDistance passes and is cut to `reach`
  // below.
  if (!(len > 1e-12f) || !std::isfinite(len) || !(maxDistance > 0.f) || layerMask == 0)
    return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
    return false;
  glm::vec3 dir = direction / len;
  // Must come before the bounds are read and the ray is cast, so both see nodes moved since the
  // last sync.
  SyncTransforms();
  // An endless ray ends just past the world's bounds: a far end point would cost precision.
  btVector3 lo, hi;
  bullet.broadphase.getBroadphaseAabb(lo, hi);
  // Per axis, the distance to the farther bound: with bounds -10 to 10 and origin 4, it is 14. The
  // length of this vector reaches any point within the bounds.
  glm::vec3 far = glm::max(glm::abs(ToGlm(lo) - origin), glm::abs(ToGlm(hi) - origin));
  float reach = glm::length(far) + 1.f;
  float length = std::min(maxDistance, reach);
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + dir * length);
  bool hitTriggers = triggers == QueryTriggers::Collide ||
                     (triggers == QueryTriggers::UseGlobal && owner._queriesHitTriggers);
  RayCallback cb(from, to, layerMask, hitTriggers);
  RayWalk walk(from, to, cb);
  bullet.broadphase.rayTest(from, to, walk);
  if (!cb.collider) return false;
  // The fraction is of the shortened `length`, not of maxDistance: 0.4 of a 20 unit ray is 8.
  hit.distance = cb.m_closestHitFraction * length;
  hit.point = origin + dir * hit.distance;
  glm::vec3 n = ToGlm(cb.m_hitNormalWorld);
  float nl = glm::length(n);
  hit.normal = nl > 0.f ? n / nl : -dir;
  hit.collider = cb.collider;
  // Null when the collider belongs to no body.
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
