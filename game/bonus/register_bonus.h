#pragma once
namespace engine {
class TypeRegistry;
}

// The bonus menu, the bonus buttons and the two bonuses as content types.
void RegisterBonusTypes(engine::TypeRegistry& r);
