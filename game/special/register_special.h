#pragma once
// Makes the special levels' components loadable from content files.
namespace engine {
class TypeRegistry;
}

void RegisterSpecialTypes(engine::TypeRegistry& registry);
