/*
 * Hands settings snapshots from a caller's thread to one background thread that turns them into
 * JSON and writes the file. Write fills _pending under the mutex, Loop swaps it with _writing and
 * does the slow work unlocked, and WaitIdle and TakeOutcome read the result under the same mutex.
 */
#include "engine/storage/settings_writer.h"

#include <nlohmann/json.hpp>

#include "engine/storage/atomic_file.h"
#include "engine/storage/settings_store.h"

namespace engine::storage_detail {

std::string SerializeSettings(const SettingsEntry* entries, size_t count) {
  nlohmann::ordered_json document;
  document["version"] = SettingsStore::FORMAT_VERSION;
  document["ints"] = nlohmann::ordered_json::object();
  for (size_t i = 0; i < count; ++i) document["ints"][entries[i].first] = entries[i].second;
  // Keys come from code and should be UTF-8; a stray byte must not make saving throw.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

SettingsWriter::SettingsWriter(std::filesystem::path file)
    : _file(std::move(file)), _thread([this] { Loop(); }) {}

SettingsWriter::~SettingsWriter() {
  {
    // Without the lock, Loop could test its predicate just before the change and then sleep
    // through the notify.
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_one();
  _thread.join();
}

void SettingsWriter::Write(const SettingsInts& ints) {
  {
    std::lock_guard lock(_mutex);
    if (_pending.entries.size() < ints.size()) _pending.entries.resize(ints.size());
    size_t i = 0;
    for (const auto& [key, value] : ints) {
      _pending.entries[i].first.assign(key);  // within the string's room: no allocation
      _pending.entries[i].second = value;
      ++i;
    }
    // Entries past count are leftovers and are not written: after five keys, a hand-over of three
    // keeps five entries but sets count to 3.
    _pending.count = i;
    _hasPending = true;
  }
  _wake.notify_one();
}

void SettingsWriter::WaitIdle() {
  std::unique_lock lock(_mutex);
  _idle.wait(lock, [this] { return !_hasPending && !_busy; });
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
    _wake.wait(lock, [this] { return _hasPending || _stop; });
    // Stopping still writes what was handed over: a save in flight at exit is finished.
    if (!_hasPending) return;
    // Trades buffers instead of copying strings. _hasPending is cleared before unlocking, so a
    // Write made during the save queues another pass.
    std::swap(_pending, _writing);
    _hasPending = false;
    _busy = true;
    lock.unlock();
    std::optional<std::string> problem =
        WriteFileAtomically(_file, SerializeSettings(_writing.entries.data(), _writing.count));
    lock.lock();
    _busy = false;
    _outcome.finished = true;
    _outcome.problem = std::move(problem);
    _idle.notify_all();
  }
}

}  // namespace engine::storage_detail
