/*
 * Keeps the newest log lines in a ring held in static members and prints levelled diagnostics to
 * stderr. Write stores a line under the current frame count, adds it to the total, then passes the
 * stored copy to the listener. Diagnostic bypasses the ring and doesn't test the level itself;
 * LogDiag does that before formatting.
 */
#include "engine/log/log.h"

#include <cstdio>

#include "engine/time/time.h"

namespace engine {

LogLines::LogLines() : _slots(SLOTS) {
  for (LogLine& slot : _slots) slot.text.reserve(TEXT_ROOM);
}

void LogLines::Push(int64_t frame, std::string_view text) {
  // When full, this is the oldest line's slot: with _first at 5, (5 + 4096) % 4096 is 5, and
  // _first then moves to 6.
  LogLine& slot = _slots[(_first + _count) % SLOTS];
  if (_count == SLOTS)
    _first = (_first + 1) % SLOTS;
  else
    ++_count;
  slot.frame = frame;
  slot.text.assign(text);
}

LogLines Log::_lines;
int64_t Log::_total = 0;
bool Log::_echo = false;
LogLevel Log::_level = LogLevel::Warning;
Log::Listener Log::_listener;

void Log::Write(std::string_view text) {
  _lines.Push(Time::FrameCount(), text);
  ++_total;
  // The game's named moments are diagnostics for whoever debugs it, not noise for a player.
  if (_echo && Enabled(LogLevel::Debug)) fmt::print(stderr, "{}\n", text);
  // The listener gets a reference into the ring, so text it wants to keep must be copied before
  // the slot is reused.
  if (_listener) _listener(_lines.back());
}

bool Log::Contains(std::string_view text) {
  for (const LogLine& line : _lines)
    if (line.text == text) return true;
  return false;
}

void Log::Clear() {
  _lines.Clear();
  _total = 0;
}

void Log::Diagnostic(LogLevel level, std::string_view text) {
  // Indexed by the level's value, so the order must follow LogLevel.
  static constexpr const char* NAMES[] = {"trace", "debug", "info", "warning", "error", "off"};
  fmt::print(stderr, "coldcells [{}] {}\n", NAMES[static_cast<int>(level)], text);
}

bool Log::ParseLevel(std::string_view name, LogLevel& out) {
  struct Entry {
    std::string_view name;
    LogLevel level;
  };
  static constexpr Entry TABLE[] = {{"trace", LogLevel::Trace}, {"debug", LogLevel::Debug},
                                    {"info", LogLevel::Info},   {"warning", LogLevel::Warning},
                                    {"error", LogLevel::Error}, {"off", LogLevel::Off}};
  for (const Entry& e : TABLE)
    if (e.name == name) {
      out = e.level;
      return true;
    }
  return false;
}

}  // namespace engine
