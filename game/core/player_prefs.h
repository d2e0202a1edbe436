#pragma once
// PlayerPrefs: the game's one way to the stored settings (integers by key). The app hands it the
// store it opened; until then (tests, tools) it uses a store of its own that lives in memory.
#include <cstdint>
#include <string_view>

namespace engine {
class SettingsStore;
}

namespace Core {

class PlayerPrefs {
 public:
  static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);  // default when absent
  static void SetInt(std::string_view key, int32_t value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);

  // The store to use from now on; null goes back to the in-memory one. The caller keeps the
  // store alive for as long as it is set.
  static void SetStore(engine::SettingsStore* store);
  static engine::SettingsStore& Store();
  // Empties the in-memory store (tests start from a fresh install).
  static void ResetMemoryStore();
};

}  // namespace Core
