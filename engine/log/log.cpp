#include "engine/log/log.h"

#include <cstdio>

#include "engine/time/time.h"

namespace engine {

std::deque<LogLine> Log::_lines;
int64_t Log::_total = 0;
bool Log::_echo = false;
LogLevel Log::_level = LogLevel::Warning;
Log::Listener Log::_listener;

void Log::Write(std::string_view text) {
  if (_lines.size() >= KEPT_LINES) _lines.pop_front();
  _lines.push_back(LogLine{Time::FrameCount(), std::string(text)});
  ++_total;
  // The game's named moments are diagnostics for whoever debugs it, not noise for a player.
  if (_echo && Enabled(LogLevel::Debug)) fmt::print(stderr, "{}\n", text);
  if (_listener) _listener(_lines.back());
}

bool Log::Contains(std::string_view text) {
  for (const LogLine& line : _lines)
    if (line.text == text) return true;
  return false;
}

void Log::Clear() {
  _lines.clear();
  _total = 0;
}

void Log::Diagnostic(LogLevel level, std::string_view text) {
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
