#pragma once
// Makes the grid's components loadable from content files, together with the tuning record
// (PlayerData), the sound settings record and the pooled sound player.
namespace engine {
class TypeRegistry;
}

void RegisterGridTypes(engine::TypeRegistry& r);
