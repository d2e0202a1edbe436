#pragma once
// Makes the kitchen scene loadable from content files: the director, people, bubbles and bags.
namespace engine {
class TypeRegistry;
}

void RegisterKitchenTypes(engine::TypeRegistry& r);
