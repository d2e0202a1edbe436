/*
 * Ties a model node to its Item and puts it on the item layer.
 */
#include "game/grid/item_handle.h"

#include "engine/core/node.h"
#include "game/grid/item.h"

namespace MonoObjects {

void ItemHandle::Init(Item& _item) {
  GetNode().SetLayer(ITEM_LAYER);
  item = engine::Ref<Item>(&_item);
}

}  // namespace MonoObjects
