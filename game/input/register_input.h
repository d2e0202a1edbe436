#pragma once
// Makes the input panel and the two controllers loadable from content files.
namespace engine {
class TypeRegistry;
}

void RegisterInputTypes(engine::TypeRegistry& r);
