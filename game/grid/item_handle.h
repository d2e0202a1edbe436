#pragma once
// ItemHandle: sits on an item's model node (with its collider) so the finger ray finds the item.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace MonoObjects {

class Item;

enum class ColliderType : int32_t {
  BoxCollider = 0,
  CapsuleCollider = 1,
  SphereCollider = 2,
  MeshCollider = 3,
};

class ItemHandle : public engine::Component {
 public:
  static constexpr int ITEM_LAYER = 7;

  engine::Ref<Item> item;

  void Init(Item& _item);  // stores the item and puts this node on the item layer
};

}  // namespace MonoObjects
