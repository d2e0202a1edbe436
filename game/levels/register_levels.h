#pragma once
// Content registration of the levels module: the PhysicsLayerRules component, and the template
// loader that turns AssetRef<Template> paths under levels/ into expanded level templates (every
// other path loads as a plain template). Fields name level files without loading them; the
// pieces every level is made from and the grocery catalogue are read once per library.
namespace engine {
class TypeRegistry;
}

void RegisterLevelsTypes(engine::TypeRegistry& r);
