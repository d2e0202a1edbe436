#pragma once
// Makes the chore levels' components loadable from content files.
namespace engine {
class TypeRegistry;
}

void RegisterChoreTypes(engine::TypeRegistry& registry);
