/*
 * Keeps integer settings in a map and mirrors them to one JSON file. Open prepares the folder,
 * loads and checks the file, then probes for write access; a failure on the way turns the disk off
 * and leaves the map working. Each real change goes through Changed, which either saves on the
 * spot or, while a writer exists, marks the store dirty until Flush hands the map over. Both
 * routes end in Record, which tracks whether saving currently fails. A running upper bound of the
 * file's size lets SetInt refuse a new key without serializing anything.
 */
#include "engine/storage/settings_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/json/json.h"
#include "engine/storage/atomic_file.h"
#include "engine/storage/settings_writer.h"

namespace engine {

namespace {

namespace detail = storage_detail;
using Json = nlohmann::json;

template <typename... Args>
void Report(fmt::format_string<Args...> format, Args&&... args) {
  // The message is formatted first and then passed as an argument, so braces in a path or key are
  // not read as format fields.
  fmt::print(stderr, "coldcells: {}\n", fmt::format(format, std::forward<Args>(args)...));
}

std::string Quoted(std::string_view key) {
  // The replace handler matters: by default dump throws on invalid UTF-8, which a key cut in the
  // middle of a character would contain.
  return Json(std::string(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The file without entries, and at most what one entry adds besides its key: the indent, quotes,
// ": ", an int32 with its sign and ",\n".
constexpr std::uintmax_t FRAME_BYTES = 64;
// This makes 21 bytes, with 11 for the longest value, -2147483648. A plain six-letter key such as
// volume is therefore bounded at 27.
constexpr std::uintmax_t ENTRY_BYTES = 4 + 2 + 2 + 11 + 2;

// At most the bytes SerializeSettings writes for one entry: escapes take up to 6 bytes for a
// control byte, and a stray byte that is not UTF-8 becomes a 3-byte replacement character.
std::uintmax_t EntryBound(std::string_view key) {
  std::uintmax_t bytes = ENTRY_BYTES;
  for (unsigned char c : key) bytes += c < 0x20 ? 6 : c == '"' || c == '\\' ? 2 : c >= 0x80 ? 3 : 1;
  return bytes;
}

// What a file holds once its shape has been checked.
struct Parsed {
  // std::less<> allows lookups by string_view without building a std::string.
  std::map<std::string, int32_t, std::less<>> ints;
  int64_t version = 0;
};

// Returns the reason the document is not a settings file, or nullopt with `out` filled.
std::optional<std::string> Validate(const Json& document, Parsed& out) {
  if (!document.is_object()) {
    return fmt::format("the top level is {}, expected an object", document.type_name());
  }
  auto version = document.find("version");
  if (version == document.end()) return std::string("\"version\" is missing");
  if (!version->is_number_integer() || version->get<int64_t>() < 1) {
    return fmt::format("\"version\" is {}, expected a positive integer", DescribeJson(*version));
  }
  out.version = version->is_number_unsigned() && version->get<uint64_t>() > INT64_MAX
                    ? std::numeric_limits<int64_t>::max()
                    : version->get<int64_t>();
  auto ints = document.find("ints");
  if (ints == document.end()) return std::string("\"ints\" is missing");
  if (!ints->is_object()) {
    return fmt::format("\"ints\" is {}, expected an object", ints->type_name());
  }
  for (const auto& [key, value] : ints->items()) {
    if (!value.is_number()) {
      return fmt::format("\"ints\".{} is {}, expected an integer", Quoted(key), value.type_name());
    }
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each
    // kind is compared in its own type. 2147483648 is refused and -2147483648 accepted; 3.0 is a
    // floating-point number, enters neither branch and is refused too.
    bool fits = false;
    if (value.is_number_unsigned()) {
      fits = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    } else if (value.is_number_integer()) {
      int64_t number = value.get<int64_t>();
      fits = number >= std::numeric_limits<int32_t>::min() &&
             number <= std::numeric_limits<int32_t>::max();
    }
    if (!fits) {
      return fmt::format("\"ints\".{} is {}, expected a 32-bit integer", Quoted(key),
                         DescribeJson(value));
    }
    // A later bad entry can still fail the check after some have been added, so `out` may be used
    // only when nullopt is returned.
    out.ints.emplace(key, static_cast<int32_t>(value.get<int64_t>()));
  }
  return std::nullopt;
}

}  // namespace

SettingsStore SettingsStore::InMemory() { return SettingsStore(); }

SettingsStore SettingsStore::Open(const std::filesystem::path& folder) {
  SettingsStore store;
  if (folder.empty()) {
    Report("no data folder is known; settings are kept in memory only and lost at exit");
    return store;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    Report("cannot create the data folder {}: {}; settings are kept in memory only",
           folder.string(), ec ? ec.message() : std::string("a file of that name is in the way"));
    return store;
  }
  store._folder = folder;
  store._file = folder / FILE_NAME;
  store._diskEnabled = true;
  // Comes before Load so that leftovers are cleared even when loading then turns the disk off.
  detail::RemoveLeftoverTemporaries(store._file);
  store.Load();
  // Load may already have turned the disk off and reported why; probing then would only add a
  // second message.
  if (store._diskEnabled) {
    if (auto problem = detail::ProbeWritable(folder)) {
      Report("the data folder {} is not writable: {}; settings are kept in memory only",
             folder.string(), *problem);
      store._diskEnabled = false;
    }
  }
  // Cleared only now because Load needs the path for reading and for its messages.
  if (!store._diskEnabled) store._file.clear();
  return store;
}

void SettingsStore::Load() {
  detail::ReadResult read = detail::ReadSmallFile(_file, MAX_FILE_BYTES);
  // The disk stays enabled, so the first change creates the file.
  if (read.status == detail::ReadResult::Status::MISSING) return;
  if (read.status == detail::ReadResult::Status::FAILED) {
    // What cannot be read cannot be judged: leave it alone rather than overwrite it.
    Report(
        "cannot read the settings file {}: {}; it is left untouched and settings are kept "
        "in memory only",
        _file.string(), read.error);
    _diskEnabled = false;
    return;
  }

  std::optional<std::string> damage;
  Parsed parsed;
  if (read.tooLarge) {
    damage = fmt::format("it is larger than {} bytes", MAX_FILE_BYTES);
  } else {
    std::string error;
    if (auto document = ParseJsonText(read.contents, error)) {
      damage = Validate(*document, parsed);
    } else {
      damage = error;
    }
  }

  if (!damage && parsed.version > FORMAT_VERSION) {
    // A newer game wrote this; keep its file intact for that game and use what we understand.
    Report(
        "the settings file {} has format version {}, newer than {}; it is left untouched and "
        "settings are kept in memory only",
        _file.string(), parsed.version, FORMAT_VERSION);
    Keep(std::move(parsed.ints));
    _diskEnabled = false;
    return;
  }
  if (!damage) {
    Keep(std::move(parsed.ints));
    return;
  }

  std::string moveError;
  // Once the damaged file is out of the way the disk stays enabled and the map is empty, so the
  // next save writes a fresh file under the usual name.
  if (auto aside = detail::MoveAside(_file, "damaged", moveError)) {
    Report(
        "the settings file {} is damaged ({}); moved it to {} and started from default "
        "settings",
        _file.string(), *damage, aside->string());
  } else {
    Report(
        "the settings file {} is damaged ({}) and could not be set aside ({}); it is left "
        "untouched and default settings are kept in memory only",
        _file.string(), *damage, moveError);
    _diskEnabled = false;
  }
}

bool SettingsStore::Has(std::string_view key) const { return _ints.find(key) != _ints.end(); }

int32_t SettingsStore::GetInt(std::string_view key, int32_t defaultValue) const {
  auto it = _ints.find(key);
  return it == _ints.end() ? defaultValue : it->second;
}

// Recounts the size bound from nothing, since the whole map is replaced; SetInt and DeleteKey then
// adjust it entry by entry.
void SettingsStore::Keep(std::map<std::string, int32_t, std::less<>> ints) {
  _ints = std::move(ints);
  _boundBytes = FRAME_BYTES;
  for (const auto& entry : _ints) _boundBytes += EntryBound(entry.first);
}

bool SettingsStore::SetInt(std::string_view key, int32_t value) {
  auto it = _ints.find(key);
  if (it != _ints.end()) {
    // An unchanged value causes no write, not even after a failed save; Save can force one.
    if (it->second == value) return true;
    // The bound needs no update, as each entry already reserves room for the longest int32.
    it->second = value;
  } else {
    // The bound is still 0 in a store that loaded nothing, so max puts the frame in: a first key
    // volume gives 64 + 27 = 91. The sum is stored only once the key is accepted.
    const std::uintmax_t bound = std::max(_boundBytes, FRAME_BYTES) + EntryBound(key);
    if (bound > MAX_FILE_BYTES) {
      Report(
          "cannot store {}: the settings would no longer fit in {} bytes, the most a settings "
          "file may hold; the change is refused",
          Quoted(key.substr(0, 80)), MAX_FILE_BYTES);
      return false;
    }
    _ints.emplace(std::string(key), value);
    _boundBytes = bound;
  }
  // The outcome of the save is not passed on: true means the value is held in memory, and
  // IsPersistent tells about the disk.
  Changed();
  return true;
}

void SettingsStore::DeleteKey(std::string_view key) {
  auto it = _ints.find(key);
  if (it == _ints.end()) return;
  // The min keeps the unsigned subtraction from wrapping below zero.
  _boundBytes -= std::min(_boundBytes, EntryBound(key));
  _ints.erase(it);
  Changed();
}

void SettingsStore::DeleteAll() {
  if (_ints.empty()) return;
  _ints.clear();
  _boundBytes = FRAME_BYTES;
  Changed();
}

// Moving takes the writer along and leaves the source's pointer null, so the source's destructor
// neither flushes nor waits. Defined here because unique_ptr needs the complete SettingsWriter to
// destroy it.
SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&& other) noexcept {
  if (this != &other) {
    // Must come before the members are replaced, because the flush reads _ints and the writer's
    // outcome is reported with _file.
    SetWriteBehind(false);  // this store's pending changes reach its file first
    _ints = std::move(other._ints);
    _boundBytes = other._boundBytes;
    _folder = std::move(other._folder);
    _file = std::move(other._file);
    _diskEnabled = other._diskEnabled;
    _saveFailing = other._saveFailing;
    _dirty = other._dirty;
    _writer = std::move(other._writer);
  }
  return *this;
}

SettingsStore::~SettingsStore() { SetWriteBehind(false); }

void SettingsStore::Changed() {
  if (_writer)
    _dirty = true;
  else
    SaveNow();
}

bool SettingsStore::Save() {
  if (_writer) {
    // SaveNow writes the whole map, which includes whatever was waiting for a flush.
    _dirty = false;
    _writer->WaitIdle();  // one writer of the file at a time
    // Recorded before the new save so that outcomes are handled in the order the writes happened.
    TakeWriterOutcome();
  }
  return SaveNow();
}

void SettingsStore::SetWriteBehind(bool behind) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return;  // no thread to write on; writes there are memory copies anyway
#endif
  // A writer is created only while the disk is enabled, so a memory-only store stays on the direct
  // path, where SaveNow returns at once.
  if (behind && !_writer && _diskEnabled) {
    _writer = std::make_unique<detail::SettingsWriter>(_file);
  } else if (!behind && _writer) {
    Flush();
    // The wait makes the last write's outcome available, and it has to be taken before reset
    // destroys the writer that holds it.
    _writer->WaitIdle();
    TakeWriterOutcome();
    _writer.reset();
  }
}

void SettingsStore::Flush() {
  if (!_writer) return;
  // Taken before the dirty check, so a write that ended is reported even in a frame without
  // changes.
  TakeWriterOutcome();
  if (!_dirty) return;
  _dirty = false;
  _writer->Write(_ints);  // the text is made on the writer's thread
}

void SettingsStore::TakeWriterOutcome() {
  detail::SettingsWriter::Outcome outcome = _writer->TakeOutcome();
  // Running Record here rather than on the writer's thread keeps _saveFailing and the listener on
  // the thread that uses the store.
  if (outcome.finished) Record(outcome.problem);
}

bool SettingsStore::SaveNow() {
  if (!_diskEnabled) return false;
  // Copied in map order, so the entries are handed over sorted by key.
  std::vector<detail::SettingsEntry> entries(_ints.begin(), _ints.end());
  auto problem =
      detail::WriteFileAtomically(_file, detail::SerializeSettings(entries.data(), entries.size()));
  Record(problem);
  return !problem;
}

void SettingsStore::Record(const std::optional<std::string>& problem) {
  if (problem) {
    // Three failures followed by a success print two lines: the first failure and the recovery.
    if (!_saveFailing) {
      Report(
          "cannot save settings to {}: {}; changes are kept in memory and saving is retried "
          "on the next change",
          _file.string(), *problem);
    }
    _saveFailing = true;
    return;
  }
  if (_saveFailing) Report("settings saved to {} again", _file.string());
  _saveFailing = false;
  // Called after the flag is cleared, so a listener that asks IsPersistent already gets true.
  if (_onSaved) _onSaved();
}

}  // namespace engine
