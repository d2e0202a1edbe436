#pragma once
// The engine log: lines the game writes at named moments ("Level Started"), kept in memory for
// tests and the control interface and echoed to stderr; plus levelled diagnostics on stderr.
#include <fmt/format.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Trace, Debug, Info, Warning, Error, Off };

struct LogLine {
  int64_t frame;  // frame in which it was written
  std::string text;
};

class Log {
 public:
  // Engine log: kept (the newest KEPT_LINES), counted, echoed to stderr when echo is on and the
  // diagnostic level is debug or lower.
  static void Write(std::string_view text);
  static const std::deque<LogLine>& Lines() { return _lines; }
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

  static constexpr size_t KEPT_LINES = 4096;

 private:
  static std::deque<LogLine> _lines;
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
