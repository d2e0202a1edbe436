#pragma once
// Where the game keeps its user data and its cache.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {

// Reads one environment variable; nullopt when unset. Tests pass their own table instead of
// changing the process environment.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

std::optional<std::string> LookupProcessEnv(const std::string& name);  // std::getenv

// The data folder, first match wins (empty values count as unset):
//   cliDataDir (--data-dir), $COLDCELLS_DATA_DIR, $XDG_DATA_HOME/coldcells (only when absolute),
//   $HOME/.local/share/coldcells.
// Returns an empty path when none of them is usable; the store then keeps settings in memory.
std::filesystem::path ResolveDataFolder(const std::optional<std::string>& cliDataDir,
                                        const EnvLookup& lookupEnv = LookupProcessEnv);

// The cache folder (things a start may keep for the next one and rebuild when they are gone):
//   $XDG_CACHE_HOME/coldcells (only when absolute), $HOME/.cache/coldcells; empty when neither.
std::filesystem::path ResolveCacheFolder(const EnvLookup& lookupEnv = LookupProcessEnv);

}  // namespace engine
