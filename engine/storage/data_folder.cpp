/*
 * Picks the data and cache folders by trying candidates in a fixed order and returning the first
 * usable one, with environment variables read through a lookup the caller can replace; nothing
 * here touches the disk.
 */
#include "engine/storage/data_folder.h"

#include <cstdlib>

namespace engine {

namespace {

std::optional<std::string> NonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> LookupProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Tested first because a std::string must not be built from a null pointer.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path ResolveDataFolder(const std::optional<std::string>& cliDataDir,
                                        const EnvLookup& lookupEnv) {
  if (auto cli = NonEmpty(cliDataDir)) return std::filesystem::path(*cli);
  // Like the command-line value, this path is used as given: it may be relative, and no
  // "coldcells" is appended.
  if (auto own = NonEmpty(lookupEnv("COLDCELLS_DATA_DIR"))) return std::filesystem::path(*own);
  // A relative XDG_DATA_HOME is invalid by the XDG base directory rules and must be ignored.
  if (auto xdg = NonEmpty(lookupEnv("XDG_DATA_HOME"))) {
    std::filesystem::path xdgPath(*xdg);
    // With "data" here and HOME=/home/u, the result is /home/u/.local/share/coldcells.
    if (xdgPath.is_absolute()) return xdgPath / "coldcells";
  }
  if (auto home = NonEmpty(lookupEnv("HOME"))) {
    return std::filesystem::path(*home) / ".local" / "share" / "coldcells";
  }
  return {};
}

std::filesystem::path ResolveCacheFolder(const EnvLookup& lookupEnv) {
  if (auto xdg = NonEmpty(lookupEnv("XDG_CACHE_HOME"))) {
    std::filesystem::path xdgPath(*xdg);
    if (xdgPath.is_absolute()) return xdgPath / "coldcells";
  }
  if (auto home = NonEmpty(lookupEnv("HOME"))) {
    return std::filesystem::path(*home) / ".cache" / "coldcells";
  }
  return {};
}

}  // namespace engine
