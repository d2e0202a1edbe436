#pragma once
// Content registration of the levels module: the PhysicsLayerRules component, and the template
// loader that turns AssetRef<Template> paths under levels/ into expanded level templates (every
// other path loads as a plain template).
namespace engine {
class TypeRegistry;
}

void RegisterLevelsTypes(engine::TypeRegistry& r);
