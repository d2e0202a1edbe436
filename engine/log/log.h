#pragma once
// The engine log: lines the game writes at named moments ("Level Started"), kept in memory for
// tests and the control interface and echoed to stderr; plus levelled diagnostics on stderr.
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Trace, Debug, Info, Warning, Error, Off };

struct LogLine {
  int64_t frame;  // frame in which it was written
  std::string text;
};

// The kept lines, oldest first: a ring of slots made once, whose texts keep their room when a
// slot is reused, so that writing a line allocates nothing and a long run's heap stays flat.
class LogLines {
 public:
  static constexpr size_t SLOTS = 4096;
  static constexpr size_t TEXT_ROOM = 64;  // characters each slot holds without growing

  LogLines();
  size_t size() const { return _count; }
  bool empty() const { return _count == 0; }
  const LogLine& operator[](size_t i) const { return _slots[(_first + i) % SLOTS]; }  // 0: oldest
  const LogLine& back() const { return (*this)[_count - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LogLine;
    using difference_type = std::ptrdiff_t;
    using pointer = const LogLine*;
    using reference = const LogLine&;
    const_iterator(const LogLines& lines, size_t i) : _lines(&lines), _i(i) {}
    reference operator*() const { return (*_lines)[_i]; }
    pointer operator->() const { return &(*_lines)[_i]; }
    const_iterator& operator++() {
      ++_i;
      return *this;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a._i == b._i;
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }

   private:
    const LogLines* _lines;
    size_t _i;
  };
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, _count}; }

 private:
  friend class Log;
  void Push(int64_t frame, std::string_view text);  // drops the oldest when full
  void Clear() { _first = _count = 0; }
  std::vector<LogLine> _slots;
  size_t _first = 0, _count = 0;
};

class Log {
 public:
  // Engine log: kept (the newest KEPT_LINES), counted, echoed to stderr when echo is on and the
  // diagnostic level is debug or lower.
  static void Write(std::string_view text);
  static const LogLines& Lines() { return _lines; }
  static int64_t TotalLines() { return _total; }  // ever written, also those dropped
  static bool Contains(std::string_view text);    // among the kept lines
  static void Clear();
  static void SetEcho(bool echoToStderr) { _echo = echoToStderr; }

  // Levelled diagnostics: stderr only, filtered by the level.
  static void SetLevel(LogLevel level) { _level = level; }
  static LogLevel Level() { return _level; }
  static bool Enabled(LogLevel level) { return level >= _level && _level != LogLevel::Off; }
  static void Diagnostic(LogLevel level, std::string_view text);
  static bool ParseLevel(std::string_view name, LogLevel& out);  // "trace".."error", "off"

  // Extra observer of engine log lines (the control interface's event waits).
  using Listener = std::function<void(const LogLine&)>;
  static void SetListener(Listener listener) { _listener = std::move(listener); }

  static constexpr size_t KEPT_LINES = LogLines::SLOTS;

 private:
  static LogLines _lines;
  static int64_t _total;
  static bool _echo;
  static LogLevel _level;
  static Listener _listener;
};

template <typename... Args>
void LogDiag(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
  if (Log::Enabled(level)) Log::Diagnostic(level, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LogDebug(fmt::format_string<Args...> format, Args&&... args) {
  LogDiag(LogLevel::Debug, format, std::forward<Args>(args)...);
}
template <typename... Args>
void LogInfo(fmt::format_string<Args...> format, Args&&... args) {
  LogDiag(LogLevel::Info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void LogWarning(fmt::format_string<Args...> format, Args&&... args) {
  LogDiag(LogLevel::Warning, format, std::forward<Args>(args)...);
}
template <typename... Args>
void LogError(fmt::format_string<Args...> format, Args&&... args) {
  LogDiag(LogLevel::Error, format, std::forward<Args>(args)...);
}

}  // namespace engine
