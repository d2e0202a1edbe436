#pragma once
// Makes the developer tools loadable from content files.
namespace engine {
class TypeRegistry;
}

void RegisterToolsTypes(engine::TypeRegistry& r);
