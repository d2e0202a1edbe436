#pragma once
// Private to the storage module: a thread that writes settings files off the caller's thread.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace engine::storage_detail {

// Writes the latest contents handed to it, atomically (WriteFileAtomically), one write at a
// time. Contents handed over while a write runs replace any not yet started: only the newest
// snapshot matters. Destroying it finishes what was handed over.
class SettingsWriter {
 public:
  explicit SettingsWriter(std::filesystem::path file);
  ~SettingsWriter();
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  void Write(std::string contents);
  void WaitIdle();  // returns once nothing is pending or being written

  struct Outcome {
    bool finished = false;               // a write ended since the last TakeOutcome
    std::optional<std::string> problem;  // why the last one that ended failed
  };
  Outcome TakeOutcome();

 private:
  void Loop();

  const std::filesystem::path _file;
  std::mutex _mutex;
  std::condition_variable _wake;  // work handed over, or stop
  std::condition_variable _idle;  // a write ended
  std::optional<std::string> _pending;
  bool _writing = false;
  bool _stop = false;
  Outcome _outcome;
  std::thread _thread;  // last: starts once every field above is built
};

}  // namespace engine::storage_detail
