/*
 * Every call goes through Store(), which picks the store that was set or else the in-memory one,
 * so a switch takes effect at the next call. Values are not carried over between the two.
 */
#include "game/core/player_prefs.h"

#include "engine/storage/settings_store.h"

namespace Core {

namespace {

engine::SettingsStore& MemoryStore() {
  static engine::SettingsStore store = engine::SettingsStore::InMemory();
  return store;
}

// Returns a reference to the pointer itself, so SetStore can assign through it.
engine::SettingsStore*& Current() {
  static engine::SettingsStore* current = nullptr;
  return current;
}

}  // namespace

engine::SettingsStore& PlayerPrefs::Store() { return Current() ? *Current() : MemoryStore(); }

void PlayerPrefs::SetStore(engine::SettingsStore* store) { Current() = store; }

void PlayerPrefs::ResetMemoryStore() { MemoryStore().DeleteAll(); }

int32_t PlayerPrefs::GetInt(std::string_view key, int32_t defaultValue) {
  return Store().GetInt(key, defaultValue);
}

void PlayerPrefs::SetInt(std::string_view key, int32_t value) { Store().SetInt(key, value); }

bool PlayerPrefs::HasKey(std::string_view key) { return Store().Has(key); }

void PlayerPrefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }

}  // namespace Core
