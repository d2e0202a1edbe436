#include "engine/storage/settings_writer.h"

#include "engine/storage/atomic_file.h"

namespace engine::storage_detail {

SettingsWriter::SettingsWriter(std::filesystem::path file)
    : _file(std::move(file)), _thread([this] { Loop(); }) {}

SettingsWriter::~SettingsWriter() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_one();
  _thread.join();
}

void SettingsWriter::Write(std::string contents) {
  {
    std::lock_guard lock(_mutex);
    _pending = std::move(contents);
  }
  _wake.notify_one();
}

void SettingsWriter::WaitIdle() {
  std::unique_lock lock(_mutex);
  _idle.wait(lock, [this] { return !_pending && !_writing; });
}

SettingsWriter::Outcome SettingsWriter::TakeOutcome() {
  std::lock_guard lock(_mutex);
  Outcome o = std::move(_outcome);
  _outcome = {};
  return o;
}

void SettingsWriter::Loop() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _pending || _stop; });
    // Stopping still writes what was handed over: a save in flight at exit is finished.
    if (!_pending) return;
    std::string contents = std::move(*_pending);
    _pending.reset();
    _writing = true;
    lock.unlock();
    std::optional<std::string> problem = WriteFileAtomically(_file, contents);
    lock.lock();
    _writing = false;
    _outcome.finished = true;
    _outcome.problem = std::move(problem);
    _idle.notify_all();
  }
}

}  // namespace engine::storage_detail
