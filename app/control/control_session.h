#pragma once
// ControlSession: the headless control interface. It reads commands, one JSON object per line,
// and runs them against a running game that advances only when a command says so: step frames,
// wait seconds, wait for a bus event or a log line, tap a UI element, press, drag and release at
// screen or world points, raise a bus event, set a stored setting, dump the state. The
// vocabulary is in docs/control.md. A bad command ends the session with a message naming its
// line; nothing a script says can crash the game.
#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/vec2.hpp>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/control/event_record.h"
#include "app/control/state_dump.h"

namespace engine {
class Engine;
class InputFeed;
}  // namespace engine

namespace app::control {

// Told about every frame a session runs, for benchmarks that sort frames by what happens in
// them; the session's own work between frames (parsing, replies, dumps) falls outside.
class FrameWatcher {
 public:
  virtual ~FrameWatcher() = default;
  virtual void BeforeFrame() = 0;
  virtual void AfterFrame(double seconds) = 0;  // the frame's run time
};

class ControlSession {
 public:
  // `replies`: where stdio mode writes one JSON reply per command; null for scripts (a dump
  // command then needs a "file").
  explicit ControlSession(engine::Engine& engine, std::ostream* replies = nullptr);

  // Runs every line of `in` until its end or a quit. False at the first failing line, after
  // which Error() says "<source>:<line>: <what>".
  bool Run(std::istream& in, std::string_view sourceName);
  // One command line (empty lines and lines starting with '#' do nothing).
  bool RunLine(std::string_view line, int lineNumber, std::string_view sourceName = "control");
  // The command of one line, read and checked against the vocabulary (verb and fields) without
  // running it; throws std::runtime_error with the message RunLine would give.
  static nlohmann::json ParseCommand(std::string_view line, bool capturing);
  bool Quit() const { return _quit; }
  // Interactive use (stdio): a failing command gets its error reply and the session goes on;
  // Run() then returns false at the end, and Failures() lists every error.
  void SetKeepGoing(bool keepGoing) { _keepGoing = keepGoing; }
  const std::vector<std::string>& Failures() const { return _failures; }
  // Folder that `capture` writes its PNGs into; empty (the default) refuses every capture.
  void SetCaptureDir(std::filesystem::path dir) { _captureDir = std::move(dir); }
  const std::filesystem::path& CaptureDir() const { return _captureDir; }
  const std::string& Error() const { return _error; }

  nlohmann::json State() const;
  // The part of the state a bot decides on, without building the dump.
  void ReadPlayView(PlayView& out) const;
  const char* UnloadPhase() const;  // the state's "unload" "phase", null for a fridge level
  // Where a TARGET ({"node": ...}, {"world": ...}, ...) lies on the screen now, in pixels with
  // the origin at the lower left: what a finger aimed at it would touch. Null, with `error`
  // set, when the target is malformed or cannot be touched (for page tests that aim real
  // touches, with no command run and no frame stepped).
  std::optional<glm::vec2> ScreenPointOf(const nlohmann::json& target, std::string& error) const;
  bool WriteState(const std::string& path, std::string* error = nullptr) const;
  const EventRecord& Events() const { return _events; }

  // Frames with the slowest frame so far, in seconds of run time (for benchmarks).
  double SlowestFrameSeconds() const { return _slowestFrame; }
  double FrameSeconds() const { return _frameSeconds; }  // run time spent in frames
  int64_t FramesRun() const { return _framesRun; }
  // Null: none. The watcher must outlive its use (set null before it goes).
  void SetFrameWatcher(FrameWatcher* watcher) { _watcher = watcher; }

 private:
  struct Failure {
    std::string message;
  };
  static nlohmann::json ParseJsonLine(std::string_view line);
  static void CheckVocabulary(const nlohmann::json& command, bool capturing);
  void Execute(const nlohmann::json& command);
  void Frame();
  void Frames(int64_t n);
  // Steps until `done` holds, at most `maxFrames` frames; false on the limit.
  template <typename Fn>
  bool StepUntil(Fn done, int64_t maxFrames);

  void Step(const nlohmann::json& c);
  void Wait(const nlohmann::json& c);
  void WaitFor(const nlohmann::json& c);
  void Tap(const nlohmann::json& c);
  void Pointer(const nlohmann::json& c, std::string_view verb);
  void KeyPress(const nlohmann::json& c);
  void Mouse(const nlohmann::json& c, std::string_view verb);
  void Scroll(const nlohmann::json& c);
  void Raise(const nlohmann::json& c);
  void Set(const nlohmann::json& c);
  void Dump(const nlohmann::json& c);
  void Capture(const nlohmann::json& c);
  void ScreenPoint(const nlohmann::json& c);

  glm::vec2 PointOf(const nlohmann::json& c, std::string_view verb) const;
  engine::InputFeed& Feed() const;

  engine::Engine& _engine;
  std::ostream* _replies;
  EventRecord _events;
  std::unordered_map<int, glm::vec2> _pointerAt;  // pointers held down, where they are
  glm::vec2 _mouseAt{0.f};                        // where the mouse commands left the mouse
  std::array<bool, 3> _mouseHeld{};               // mouse buttons held down by them
  int64_t _previousCommandFrame = 0;              // frame at which the previous command began
  size_t _previousCommandEvents = 0;              // events recorded when it began
  int64_t _previousCommandLogs = 0;               // log lines written when it began
  int64_t _commandFrame = 0;
  size_t _commandEvents = 0;
  int64_t _commandLogs = 0;
  std::filesystem::path _captureDir;
  std::string _error;
  bool _quit = false;
  bool _keepGoing = false;
  std::vector<std::string> _failures;
  double _slowestFrame = 0.0;
  double _frameSeconds = 0.0;
  int64_t _framesRun = 0;
  FrameWatcher* _watcher = nullptr;
  nlohmann::json _reply;
};

}  // namespace app::control
