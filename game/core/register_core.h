#pragma once
// Makes the authored types of the core framework loadable from content files: the bus and pool
// managers, the pool rows, way-point paths and tween settings (and the easing enum, if the tween
// module has not registered it).
namespace engine {
class TypeRegistry;
}

void RegisterGameCoreTypes(engine::TypeRegistry& r);
