#pragma once
// Makes the level flow's components loadable from content files: GameManager, LevelManager
// (with the LevelPool record), Level, FridgeController, FridgeData and the FridgeSection enum.
namespace engine {
class TypeRegistry;
}

void RegisterLevelTypes(engine::TypeRegistry& r);
