/*
 * Awake turns each authored row into idle copies through a replaceable clone function that all
 * managers share, so that function has to be set before Awake runs. Idle copies wait in a ring
 * buffer per concrete type; Take pops one and activates it, ReturnToPool deactivates it and pushes
 * it back. The _inPool flag on each object follows these moves and is what detects a double
 * return.
 */
#include "game/core/object_pool_manager.h"

#include "game/core/type_name.h"

namespace Managers {

namespace {

engine::Node* NoClone(const engine::Node& source, engine::Node&) {
  engine::LogError("object pool: no content library to copy '{}' with (UseContentLibrary)",
                   source.Name());
  return nullptr;
}

ObjectPoolManager::CloneFunction& Clone() {
  static ObjectPoolManager::CloneFunction clone = NoClone;
  return clone;
}

}  // namespace

void ObjectPoolManager::SetCloneFunction(CloneFunction clone) {
  // An empty function is replaced by NoClone, because calling an empty std::function would throw;
  // with NoClone a failed copy is a logged null.
  Clone() = clone ? std::move(clone) : CloneFunction(NoClone);
}

engine::Node* ObjectPoolManager::CopyNode(const engine::Node& source, engine::Node& parent) {
  return Clone()(source, parent);
}

// Grows only. The live entries are unwrapped to the front: with 4 slots, head 3 and size 3, slots
// 3, 0 and 1 move to 0, 1 and 2, so the order survives and head restarts at 0.
void ObjectPoolManager::Queue::Reserve(size_t n) {
  if (n <= _items.size()) return;
  std::vector<engine::Ref<Core::MonoPooled>> items(n);
  for (size_t i = 0; i < _size; ++i) items[i] = _items[(_head + i) % _items.size()];
  _items = std::move(items);
  _head = 0;
}

void ObjectPoolManager::Queue::Push(Core::MonoPooled* p) {
  // Growing first also keeps the modulo below from dividing by zero on a queue that has no slots
  // yet.
  if (_size == _items.size()) Reserve(_items.empty() ? 4 : _items.size() * 2);
  _items[(_head + _size) % _items.size()] = engine::Ref<Core::MonoPooled>(p);
  ++_size;
}

Core::MonoPooled* ObjectPoolManager::Queue::Pop() {
  while (_size > 0) {
    Core::MonoPooled* p = _items[_head].Get();
    _items[_head].Reset();
    _head = (_head + 1) % _items.size();
    --_size;
    if (p) return p;
    engine::LogWarning(
        "object pool: an idle copy was destroyed with a foreign parent; skipping it");
  }
  return nullptr;
}

void ObjectPoolManager::Awake() {
  _pools.clear();
  for (size_t i = 0; i < pooledObjects.size(); ++i) FillRow(pooledObjects[i], i);
}

void ObjectPoolManager::FillRow(const Core::MonoPooledData& row, size_t rowIndex) {
  if (row.count <= 0) {
    if (row.count < 0)
      engine::LogWarning("object pool: row {} has a negative count; skipped", rowIndex);
    return;
  }
  Core::MonoPooled* source = row.templateObject.Get();
  if (!source) {
    engine::LogWarning("object pool: row {} ('{}') has no template; skipped", rowIndex, row._name);
    return;
  }
  // The dynamic type is the key, the same one ReturnToPool computes, so a copy goes back to the
  // queue it came from.
  const std::type_index type = typeid(*source);
  engine::Node& parent =
      GetScene().CreateNode(Core::ShortTypeName(typeid(*source)) + " Parent", &GetNode());
  Queue& queue = _pools[type];
  // Rows of the same type share a queue, so room is added to what is there: 5 idle copies and a
  // count of 3 ask for 8 slots.
  queue.Reserve(queue.Size() + static_cast<size_t>(row.count));
  for (int32_t n = 0; n < row.count; ++n) {
    engine::Node* copy = Clone()(source->GetNode(), parent);
    if (!copy) return;  // the clone said why
    // A template kept inactive in the scene yields inactive copies; wake each copy as a fresh
    // instance would be, so its creation runs before Init.
    copy->SetActive(true);
    Core::MonoPooled* pooled = nullptr;
    for (const auto& c : copy->Components())
      if (const engine::Component& component = *c; std::type_index(typeid(component)) == type) {
        pooled = static_cast<Core::MonoPooled*>(c.get());
        break;
      }
    if (!pooled) {
      engine::LogError("object pool: the copy of '{}' lacks its pooled component",
                       source->GetNode().Name());
      GetScene().Destroy(*copy);
      return;
    }
    // Init may name another object to be pooled; null means the component itself.
    Core::MonoPooled* kept = pooled->Init();
    if (!kept) kept = pooled;
    kept->_inPool = true;
    queue.Push(kept);
    copy->SetActive(false);
  }
}

Core::MonoPooled* ObjectPoolManager::Take(const std::type_info& type) {
  auto it = _pools.find(type);
  Core::MonoPooled* p = it == _pools.end() ? nullptr : it->second.Pop();
  if (!p) {
    engine::LogWarning("object pool: no idle copy of {} is left", Core::ShortTypeName(type));
    return nullptr;
  }
  // Out of the queue before activation: an OnEnable that takes another copy must not get this one.
  p->_inPool = false;
  p->GetNode().SetActive(true);
  return p;
}

void ObjectPoolManager::ReturnToPool(Core::MonoPooled* pooledObject) {
  if (!pooledObject) return;
  if (pooledObject->_inPool) {
    engine::LogWarning("object pool: '{}' was returned twice; ignored",
                       pooledObject->GetNode().Name());
    return;
  }
  // Set before deactivation, so a nested return of the same copy during SetActive(false) is
  // ignored rather than queued twice.
  pooledObject->_inPool = true;
  pooledObject->GetNode().SetActive(false);
  // Indexing creates the queue when the type had no row, so such objects can be pooled as well.
  _pools[typeid(*pooledObject)].Push(pooledObject);
}

// Counts slots, so a destroyed copy is included until Pop reaches and drops it.
size_t ObjectPoolManager::IdleCount(std::type_index type) const {
  auto it = _pools.find(type);
  return it == _pools.end() ? 0 : it->second.Size();
}

std::vector<Core::MonoPooled*> ObjectPoolManager::IdleCopies(std::type_index type) const {
  std::vector<Core::MonoPooled*> out;
  auto it = _pools.find(type);
  if (it != _pools.end())
    for (size_t i = 0; i < it->second.Size(); ++i) out.push_back(it->second.At(i));
  return out;
}

}  // namespace Managers
