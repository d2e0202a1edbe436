#pragma once
// Private to the storage module: a thread that writes settings files off the caller's thread.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine::storage_detail {

using SettingsInts = std::map<std::string, int32_t, std::less<>>;
using SettingsEntry = std::pair<std::string, int32_t>;

// The settings file's text for `count` entries in key order.
std::string SerializeSettings(const SettingsEntry* entries, size_t count);

// Writes the latest values handed to it, atomically (WriteFileAtomically), one write at a time.
// Values handed over while a write runs replace any not yet started: only the newest snapshot
// matters. Destroying it finishes what was handed over.
class SettingsWriter {
 public:
  explicit SettingsWriter(std::filesystem::path file);
  ~SettingsWriter();
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  // Copies the values into storage kept from one write to the next, so once it has grown to the
  // store's keys a hand-over touches no heap; the text is made on the writer's thread.
  void Write(const SettingsInts& ints);
  void WaitIdle();  // returns once nothing is pending or being written

  struct Outcome {
    bool finished = false;               // a write ended since the last TakeOutcome
    std::optional<std::string> problem;  // why the last one that ended failed
  };
  Outcome TakeOutcome();

 private:
  struct Snapshot {
    std::vector<SettingsEntry> entries;  // never shrunk: the strings keep their room
    size_t count = 0;                    // entries in use
  };
  void Loop();

  const std::filesystem::path _file;
  std::mutex _mutex;
  std::condition_variable _wake;  // work handed over, or stop
  std::condition_variable _idle;  // a write ended
  Snapshot _pending;              // under the mutex
  bool _hasPending = false;
  Snapshot _writing;  // the writer thread's own, swapped with _pending under the mutex
  bool _busy = false;
  bool _stop = false;
  Outcome _outcome;
  std::thread _thread;  // last: starts once every field above is built
};

}  // namespace engine::storage_detail
