#pragma once
// Persistent integers by key. Every change is written through at once, atomically (temporary
// file, fsync, rename), so a kill at any moment leaves either the old or the new save on disk.
// Written behind (SetWriteBehind), changes are only marked and Flush copies the values to a writer
// thread, which makes the file's text and writes it the same atomic way; a game flushes once a
// frame, so saving never blocks a frame, and once the copy's room has grown it allocates nothing.
// Bad or unreadable files never stop the game: a damaged save is moved aside and reported, and
// when the folder cannot be used the store keeps working in memory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

namespace storage_detail {
class SettingsWriter;
}

class SettingsStore {
 public:
  static constexpr std::string_view FILE_NAME = "settings.json";
  static constexpr int FORMAT_VERSION = 1;  // "version" written to the file
  // Larger files count as damaged when read, so a change that could make the file larger is
  // refused: the store never writes what it would set aside at the next start.
  static constexpr std::uintmax_t MAX_FILE_BYTES = 1 << 20;

  // Creates the folder if missing (mkdir -p), removes temporary files left by a killed save and
  // reads FILE_NAME. A missing file is an empty store. Problems are reported once on stderr and
  // never fail the call; see IsPersistent(). An empty folder path gives a memory-only store.
  static SettingsStore Open(const std::filesystem::path& folder);
  static SettingsStore InMemory();  // never touches the disk, prints nothing

  SettingsStore(SettingsStore&&) noexcept;
  SettingsStore& operator=(SettingsStore&&) noexcept;
  ~SettingsStore();  // written behind: flushes, and waits for the write to end
  SettingsStore(const SettingsStore&) = delete;  // two copies would overwrite each other's file
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool Has(std::string_view key) const;
  int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;  // default when absent
  // Saves unless the value is unchanged. False (and reported) when the change is refused because
  // the file could grow past MAX_FILE_BYTES; the store is then as it was.
  bool SetInt(std::string_view key, int32_t value);
  void DeleteKey(std::string_view key);  // saves when the key existed
  void DeleteAll();                      // saves when anything was stored
  bool Save();  // writes now (after any write behind); true when the current values are on disk

  // Behind: changes wait for Flush, which hands them to a writer thread. Off again: flushes and
  // waits. Memory-only stores ignore it, and so does a build without threads (the browser's,
  // whose files are in memory until synced).
  void SetWriteBehind(bool behind);
  // Hands the changes since the last flush to the writer (nothing when none) and reports the
  // outcome of writes that ended. Cheap when nothing changed.
  void Flush();
  // Called after every save that reached the disk, on the thread that uses the store (the
  // browser build makes its files durable then). Never called for memory-only stores.
  void SetSavedListener(std::function<void()> listener) { _onSaved = std::move(listener); }

  // True while changes reach the disk: false for memory-only stores (folder unusable at open,
  // unreadable or newer-format file) and after a failed save until a later save succeeds.
  bool IsPersistent() const { return _diskEnabled && !_saveFailing; }
  const std::filesystem::path& FilePath() const { return _file; }  // empty when memory-only
  const std::map<std::string, int32_t, std::less<>>& Ints() const { return _ints; }  // by key

 private:
  SettingsStore() = default;
  void Load();
  void Keep(std::map<std::string, int32_t, std::less<>> ints);  // what Load accepted
  bool SaveNow();
  void Changed();                                          // saves now, or marks for the next Flush
  void Record(const std::optional<std::string>& problem);  // a save's outcome, reported
  void TakeWriterOutcome();

  std::map<std::string, int32_t, std::less<>> _ints;
  std::uintmax_t _boundBytes = 0;  // upper bound of the file's size, kept as keys come and go
  std::filesystem::path _folder;
  std::filesystem::path _file;
  bool _diskEnabled = false;  // decided at open, for the whole session
  bool _saveFailing = false;  // reported once per run of failures
  bool _dirty = false;        // written behind: changes not yet handed to the writer
  std::unique_ptr<storage_detail::SettingsWriter> _writer;  // set while written behind
  std::function<void()> _onSaved;
};

}  // namespace engine
