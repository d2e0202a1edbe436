/*
 * Drives a running game from text: each line becomes a JSON command that is checked against a
 * table of verbs, handed to one handler and answered with success or a located error. Handlers
 * feed input, raise events or test conditions, and the game advances only through one frame
 * routine, which also gathers the timing figures. Problems found on the way are thrown and turned
 * into an error text at line level. Held pointers and the mouse position persist between commands,
 * so a press, its moves and its release can be separate lines. Event and log counts taken as a
 * command begins let a later wait look back.
 */
#include "app/control/control_session.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>

#include "app/control/state_dump.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/json/json.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"
#include "game/core/action_manager.h"
#include "game/core/player_prefs.h"

namespace app::control {

namespace {
using nlohmann::json;

// Field names each verb takes besides "cmd"; anything else is a typo worth stopping for.
struct Verb {
  const char* name;
  std::initializer_list<const char*> fields;
};
// A new verb needs an entry here and a branch in Execute. With only the entry, the command would
// pass the check, do nothing and still be answered with ok.
const Verb VERBS[] = {
    {"step", {"frames"}},
    {"wait", {"seconds", "maxFrames"}},
    {"waitFor", {"event", "log", "logContains", "shown", "hidden", "maxFrames", "since"}},
    {"tap", {"node", "nodeId", "screen", "world", "pointer", "frames"}},
    {"down", {"node", "nodeId", "screen", "world", "pointer", "offset"}},
    {"drag", {"node", "nodeId", "screen", "world", "pointer", "frames", "offset"}},
    {"up", {"node", "nodeId", "screen", "world", "pointer", "offset"}},
    {"raise", {"event"}},
    {"set", {"key", "value"}},
    {"screenPoint", {"node", "nodeId", "world", "offset"}},
    {"key", {"key", "frames"}},
    {"mouseDown", {"button", "node", "nodeId", "screen", "world", "offset"}},
    {"mouseMove", {"node", "nodeId", "screen", "world", "offset", "frames"}},
    {"mouseUp", {"button", "node", "nodeId", "screen", "world", "offset"}},
    {"scroll", {"delta"}},
    {"dump", {"file"}},
    {"capture", {"file"}},
    {"quit", {}},
};
constexpr int64_t DEFAULT_MAX_FRAMES = 600;  // 10 s of game time at 60 frames per second

// The verbs named in a hint: capture only where it can work, with a capture folder.
std::string KnownVerbs(bool capturing) {
  // This only shapes the hint. With capturing false, "capture" still passes CheckVocabulary, and
  // Capture itself then refuses it with a message about the missing folder.
  std::string out;
  for (const Verb& v : VERBS)
    if (capturing || std::string_view(v.name) != "capture")
      out += (out.empty() ? "" : ", ") + std::string(v.name);
  return out;
}

// Handlers use this to stop at any depth. RunLine and ScreenPointOf catch the exception and turn
// it into an error text, while ParseCommand lets it reach its caller. Because it never returns,
// code after a failed check may rely on the checked condition.
[[noreturn]] void Fail(std::string message) { throw std::runtime_error(std::move(message)); }

// An optional integer, with both bounds inclusive. The fallback is returned as it is, without the
// range check. A JSON 2 is accepted, but 2.0 is a floating-point value to the parser and is
// refused.
int64_t IntField(const json& c, const char* key, int64_t fallback, int64_t min, int64_t max) {
  if (!c.contains(key)) return fallback;
  const json& v = c[key];
  if (!v.is_number_integer())
    Fail(fmt::format("\"{}\" must be an integer, not {}", key, engine::JsonPrefix(v)));
  int64_t n = v.get<int64_t>();
  if (n < min || n > max)
    Fail(fmt::format("\"{}\" must be from {} to {}, not {}", key, min, max, n));
  return n;
}

// The key must be present: indexing a const JSON object with a missing key is undefined, so
// callers test contains() first. The same holds for VecField.
std::string StringField(const json& c, const char* key) {
  const json& v = c[key];
  if (!v.is_string())
    Fail(fmt::format("\"{}\" must be a string, not {}", key, engine::JsonPrefix(v)));
  return v.get<std::string>();
}

template <int N>
glm::vec<N, float> VecField(const json& c, const char* key) {
  const json& v = c[key];
  // The length must match exactly, so [10, 20, 0] is refused where two numbers are expected
  // instead of losing its third value. Integers and fractions are both accepted as elements.
  if (!v.is_array() || v.size() != N)
    Fail(fmt::format("\"{}\" must be an array of {} numbers, not {}", key, N,
                     engine::JsonPrefix(v)));
  glm::vec<N, float> out;
  for (int i = 0; i < N; ++i) {
    if (!v[i].is_number())
      Fail(fmt::format("\"{}\" must be an array of {} numbers, not {}", key, N,
                       engine::JsonPrefix(v)));
    out[i] = v[i].get<float>();
  }
  return out;
}

// A node by "Root/Child/Name" path, or else by name anywhere (active ones first).
engine::Node* FindByName(const engine::Scene& scene, const std::string& name, bool& active) {
  engine::Node* inactive = nullptr;
  engine::Node* found = nullptr;
  // Depth-first, parents before children, in root order. The first active match ends the search.
  // An inactive match is only remembered, since an active node of the same name may come later.
  // Returning that inactive node lets callers tell "not active" from "no such node".
  std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
    if (found) return;
    if (n.Name() == name) {
      if (n.ActiveInHierarchy()) {
        found = &n;
        return;
      }
      if (!inactive) inactive = &n;
    }
    for (const auto& c : n.Children()) walk(*c);
  };
  // Any slash makes the name a path, and then there is no search by bare name: if the path leads
  // nowhere, the result is null and active is false.
  if (name.find('/') != std::string::npos) {
    engine::Node* byPath = scene.FindNode(name);
    active = byPath && byPath->ActiveInHierarchy();
    return byPath;
  }
  for (const auto& r : scene.Roots()) walk(*r);
  active = found != nullptr;
  return found ? found : inactive;
}

// Inactive nodes are found too, so the caller has to check the active state itself.
engine::Node* FindById(const engine::Scene& scene, int64_t id) {
  engine::Node* found = nullptr;
  std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
    if (found) return;
    if (n.GetInstanceID() == id) found = &n;
    for (const auto& c : n.Children()) walk(*c);
  };
  for (const auto& r : scene.Roots()) walk(*r);
  return found;
}

// The world point a finger aims at on a node: the centre of its (or a child's) collider, so an
// item is touched on its body rather than at its base; else the node's origin.
glm::vec3 AimPoint(engine::Node& node) {
  std::function<engine::Collider*(engine::Node&)> find = [&](engine::Node& n) -> engine::Collider* {
    // An inactive node ends the search of its whole branch, so a hidden child never supplies the
    // aim point. Disabled colliders are passed over and their children are still searched.
    if (!n.ActiveInHierarchy()) return nullptr;
    if (auto* c = n.GetComponent<engine::Collider>(); c && c->Enabled()) return c;
    for (const auto& child : n.Children())
      if (engine::Collider* c = find(*child)) return c;
    return nullptr;
  };
  // The centre is in the local space of the node that owns the collider, which may be a child, so
  // that node's transform is used and not the one of the node asked for.
  if (engine::Collider* c = find(node)) return c->GetNode().TransformPoint(c->Center());
  return node.Position();
}
}  // namespace

ControlSession::ControlSession(engine::Engine& engine, std::ostream* replies)
    : _engine(engine), _replies(replies) {}

bool ControlSession::Run(std::istream& in, std::string_view sourceName) {
  std::string line;
  int number = 0;
  bool allOk = true;
  // The quit flag is tested before reading, so lines after a quit stay unread in the stream.
  // Nothing here resets it, so a further Run on the same session returns true at once.
  while (!_quit && std::getline(in, line)) {
    ++number;
    // The line counter also counts blank and comment lines, so the number in an error matches the
    // line in the source.
    if (RunLine(line, number, sourceName)) continue;
    // A person or a bot at the other end of stdio reads the error reply and goes on; a script
    // stops at its first bad line.
    if (!_keepGoing) return false;
    allOk = false;
    _failures.push_back(_error);
  }
  return allOk;
}

bool ControlSession::RunLine(std::string_view line, int lineNumber, std::string_view sourceName) {
  // The carriage return counts as blank, so an empty line from a file with CRLF endings is skipped
  // as well. Skipped lines get no reply and do not move the "previous command" marks.
  size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos || line[first] == '#') return true;
  // Cleared for each command, so fields a handler added for an earlier one cannot show up in this
  // reply.
  _reply = json::object();
  bool ok = true;
  try {
    json command = ParseJsonLine(line);
    // The marks are taken after parsing and before execution, so everything the command itself
    // causes lies at or after them. WaitFor uses them for "now".
    _commandFrame = engine::Time::FrameCount();
    _commandEvents = _events.TotalEvents();
    _commandLogs = engine::Log::TotalLines();
    Execute(command);
  } catch (const std::exception& e) {
    ok = false;
    _error = fmt::format("{}:{}: {}", sourceName, lineNumber, e.what());
  }
  // Done for failed commands too. If the line could not be parsed, the marks above were not
  // renewed, so "previous" then means the last command that did parse.
  _previousCommandFrame = _commandFrame;
  _previousCommandEvents = _commandEvents;
  _previousCommandLogs = _commandLogs;
  if (_replies) {
    json reply =
        ok ? json{{"ok", true}, {"line", lineNumber}, {"frame", engine::Time::FrameCount()}}
           : json{{"ok", false}, {"line", lineNumber}, {"error", _error}};
    // Fields set by the handler are merged in only on success; a command that fails halfway
    // reports just its error.
    if (ok) reply.update(_reply);
    *_replies << reply.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
  }
  return ok;
}

json ControlSession::ParseJsonLine(std::string_view line) {
  // A NUL would cut the line short in some readers and not in others: refuse it outright.
  if (line.find('\0') != std::string_view::npos) Fail("a command line may not hold a NUL byte");
  // Nesting depth is checked on the raw text, before the parser builds any value from it.
  if (auto deep = engine::CheckJsonDepth(line)) Fail(fmt::format("not valid JSON: {}", *deep));
  // With exceptions off, a syntax error gives a discarded value, so the reply carries the short
  // message below and not the library's own.
  json command = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (command.is_discarded()) Fail("not valid JSON");
  if (!command.is_object())
    Fail("a command is a JSON object, like {\"cmd\": \"step\", \"frames\": 1}");
  return command;
}

// Only the verb and the field names are checked. Types and ranges are checked when the verb runs,
// so {"cmd": "step", "frames": -1} passes here and fails in RunLine.
json ControlSession::ParseCommand(std::string_view line, bool capturing) {
  json command = ParseJsonLine(line);
  CheckVocabulary(command, capturing);
  return command;
}

void ControlSession::CheckVocabulary(const json& c, bool capturing) {
  // The order matters: the const lookup of "cmd" is valid only once contains() has confirmed the
  // key.
  if (!c.contains("cmd") || !c["cmd"].is_string())
    Fail(fmt::format("no \"cmd\" string; verbs: {}", KnownVerbs(capturing)));
  const std::string verb = c["cmd"].get<std::string>();
  const Verb* known = nullptr;
  for (const Verb& v : VERBS)
    if (verb == v.name) known = &v;
  if (!known) Fail(fmt::format("unknown command \"{}\"; verbs: {}", verb, KnownVerbs(capturing)));
  for (const auto& [key, value] : c.items()) {
    if (key == "cmd") continue;
    bool allowed = false;
    for (const char* f : known->fields) allowed = allowed || key == f;
    if (!allowed) Fail(fmt::format("{}: unknown field \"{}\"", verb, key));
  }
}

void ControlSession::Execute(const json& c) {
  // Runs before any handler, so a misspelt field stops the command before it has fed input or
  // stepped a frame. It also guarantees the "cmd" string read on the next line.
  CheckVocabulary(c, !_captureDir.empty());
  const std::string verb = c["cmd"].get<std::string>();
  if (verb == "step")
    Step(c);
  else if (verb == "wait")
    Wait(c);
  else if (verb == "waitFor")
    WaitFor(c);
  else if (verb == "tap")
    Tap(c);
  else if (verb == "down" || verb == "drag" || verb == "up")
    Pointer(c, verb);
  else if (verb == "raise")
    Raise(c);
  else if (verb == "set")
    Set(c);
  else if (verb == "dump")
    Dump(c);
  else if (verb == "capture")
    Capture(c);
  else if (verb == "key")
    KeyPress(c);
  else if (verb == "mouseDown" || verb == "mouseMove" || verb == "mouseUp")
    Mouse(c, verb);
  else if (verb == "scroll")
    Scroll(c);
  else if (verb == "screenPoint")
    ScreenPoint(c);
  else if (verb == "quit")
    _quit = true;
}

// Every frame the session runs passes through here, which keeps the count, the total and the
// slowest time consistent. The watcher calls lie outside the timed span, so a watcher's own work
// does not count as frame time.
void ControlSession::Frame() {
  if (_watcher) _watcher->BeforeFrame();
  auto begin = std::chrono::steady_clock::now();
  _engine.Frame();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (_watcher) _watcher->AfterFrame(seconds);
  if (seconds > _slowestFrame) _slowestFrame = seconds;
  _frameSeconds += seconds;
  // Capture also reads this count to refuse a picture before the first frame has run.
  ++_framesRun;
}

void ControlSession::Frames(int64_t n) {
  for (int64_t i = 0; i < n; ++i) Frame();
}

template <typename Fn>
bool ControlSession::StepUntil(Fn done, int64_t maxFrames) {
  for (int64_t i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    Frame();
  }
  return done();
}

// Zero frames is allowed and leaves the game where it is; a missing "frames" means one.
void ControlSession::Step(const json& c) { Frames(IntField(c, "frames", 1, 0, 100'000'000)); }

void ControlSession::Wait(const json& c) {
  if (!c.contains("seconds") || !c["seconds"].is_number())
    Fail("wait: \"seconds\" (a number) is needed");
  double seconds = c["seconds"].get<double>();
  // Written as a negation so that a NaN, for which every comparison is false, is refused too.
  if (!(seconds >= 0.0) || seconds > 1e7)
    Fail(fmt::format("wait: \"seconds\" must be from 0 to 1e7, not {}", seconds));
  // Game time: at time scale 0 it stands still, so the limit reports that instead of hanging.
  int64_t limit =
      IntField(c, "maxFrames", static_cast<int64_t>(seconds * 60.0 * 10.0) + DEFAULT_MAX_FRAMES, 1,
               1'000'000'000);
  // The small tolerance keeps rounding in the summed game time from costing one more frame when
  // the clock lands just short of the target.
  const double until = engine::Time::GameTime() + seconds - 1e-9;
  if (!StepUntil([&] { return engine::Time::GameTime() >= until; }, limit))
    Fail(fmt::format("wait: {} s of game time did not pass within {} frames (time scale {})",
                     seconds, limit, engine::Time::TimeScale()));
}

void ControlSession::WaitFor(const json& c) {
  // Each contains() adds 0 or 1, so the sum counts the conditions given.
  int kinds = c.contains("event") + c.contains("log") + c.contains("logContains") +
              c.contains("shown") + c.contains("hidden");
  if (kinds != 1)
    Fail("waitFor: give exactly one of \"event\", \"log\", \"logContains\", \"shown\", \"hidden\"");
  int64_t limit = IntField(c, "maxFrames", DEFAULT_MAX_FRAMES, 0, 1'000'000'000);
  if (c.contains("shown") || c.contains("hidden")) {
    // A node (a panel, a button) becoming active in the hierarchy, or inactive or gone.
    const bool shown = c.contains("shown");
    std::string name = StringField(c, shown ? "shown" : "hidden");
    auto reached = [&] {
      bool active = false;
      // The name is looked up again on every test because nodes can appear or vanish between
      // frames. A name that matches nothing leaves active false, so it counts as hidden at once.
      FindByName(_engine.GetScene(), name, active);
      return active == shown;
    };
    if (!StepUntil(reached, limit))
      Fail(fmt::format("waitFor: \"{}\" was not {} within {} frames", name,
                       shown ? "shown" : "hidden", limit));
    return;
  }
  // The default looks back to the start of the previous command. After a tap, a waitFor therefore
  // finds an event that was raised while the tap's own frames ran.
  std::string since = c.contains("since") ? StringField(c, "since") : "previous";
  size_t fromEvent = 0;
  int64_t fromLog = 0;
  if (since == "previous") {
    fromEvent = _previousCommandEvents;
    fromLog = _previousCommandLogs;
  } else if (since == "now") {
    fromEvent = _commandEvents;
    fromLog = _commandLogs;
  } else if (since != "start") {
    Fail(
        fmt::format("waitFor: \"since\" is \"previous\", \"now\" or \"start\", not \"{}\"", since));
  }

  if (c.contains("event")) {
    std::string name = StringField(c, "event");
    auto id = EventRecord::IdOf(name);
    if (!id)
      Fail(fmt::format("waitFor: unknown event \"{}\"; events: {}", name,
                       EventRecord::KnownNames()));
    // Positions count from the first event recorded. With 40 events dropped, a start at 10 points
    // to events that are gone, so the wait fails here rather than miss one silently. A start at 0
    // works until the first drop.
    if (fromEvent < _events.DroppedEvents())
      Fail(fmt::format(
          "waitFor: the events since \"{}\" are no longer kept (only the newest {}); wait "
          "since \"now\" or \"previous\" closer to the event",
          since, EventRecord::KEPT_EVENTS));
    auto raised = [&] {
      const auto& kept = _events.Events();
      const size_t first = _events.DroppedEvents();
      // Turns an absolute position into an index in the kept events: with 100 dropped, event 120
      // is entry 20. The maximum is needed because more events can be dropped while the wait steps
      // frames.
      for (size_t i = std::max(fromEvent, first); i < first + kept.size(); ++i)
        if (kept[i - first].id == *id) {
          _reply["eventFrame"] = kept[i - first].frame;
          return true;
        }
      return false;
    };
    if (!StepUntil(raised, limit))
      Fail(fmt::format("waitFor: event {} was not raised within {} frames", name, limit));
    return;
  }
  const bool exact = c.contains("log");
  std::string text = StringField(c, exact ? "log" : "logContains");
  auto written = [&] {
    const auto& lines = engine::Log::Lines();
    int64_t firstKept = engine::Log::TotalLines() - static_cast<int64_t>(lines.size());
    for (int64_t i = std::max(fromLog, firstKept); i < engine::Log::TotalLines(); ++i) {
      const std::string& l = lines[static_cast<size_t>(i - firstKept)].text;
      if (exact ? l == text : l.find(text) != std::string::npos) return true;
    }
    return false;
  };
  if (!StepUntil(written, limit))
    Fail(fmt::format("waitFor: no log line {}\"{}\" within {} frames", exact ? "" : "containing ",
                     text, limit));
}

engine::InputFeed& ControlSession::Feed() const {
  engine::Input* input = _engine.Get<engine::Input>();
  if (!input) Fail("the game has no input system");
  return input->Feed();
}

// Turns a target into screen coordinates without running a frame or feeding input. The verb only
// prefixes the error messages.
glm::vec2 ControlSession::PointOf(const json& c, std::string_view verb) const {
  int given =
      c.contains("node") + c.contains("nodeId") + c.contains("screen") + c.contains("world");
  if (given != 1)
    Fail(fmt::format("{}: give exactly one of \"node\", \"nodeId\", \"screen\", \"world\"", verb));
  // Screen targets return before the camera is needed, so they work in a scene without a main
  // camera.
  if (c.contains("screen")) return VecField<2>(c, "screen");
  engine::Camera* camera = engine::Camera::Main();
  auto project = [&](glm::vec3 world) {
    if (!camera)
      Fail(fmt::format("{}: there is no main camera to project a world point through", verb));
    glm::vec3 s = camera->WorldToScreenPoint(world);
    // Only points with positive depth in front of the camera are accepted; others have no
    // meaningful place on the screen to touch.
    if (s.z <= 0.f)
      Fail(fmt::format("{}: the point ({}, {}, {}) is behind the camera", verb, world.x, world.y,
                       world.z));
    return glm::vec2(s.x, s.y);
  };
  // The offset is in world units and is added before projection. It shifts world points and scene
  // nodes, while screen points and UI elements are used as they are.
  glm::vec3 offset = c.contains("offset") ? VecField<3>(c, "offset") : glm::vec3(0.f);
  if (c.contains("world")) return project(VecField<3>(c, "world") + offset);
  engine::Node* node = nullptr;
  std::string name;
  if (c.contains("nodeId")) {
    int64_t id = IntField(c, "nodeId", 0, INT32_MIN, INT32_MAX);
    node = FindById(_engine.GetScene(), id);
    if (!node) Fail(fmt::format("{}: no node with id {}", verb, id));
    name = node->Name();
    if (!node->ActiveInHierarchy())
      Fail(fmt::format("{}: the node \"{}\" (id {}) is not active", verb, name, id));
  } else {
    name = StringField(c, "node");
    bool active = false;
    node = FindByName(_engine.GetScene(), name, active);
    if (!node) Fail(fmt::format("{}: no node named \"{}\"", verb, name));
    if (!active) Fail(fmt::format("{}: the node \"{}\" is not active", verb, name));
  }
  // UI elements are laid out on the screen, so their centre comes from the UI system and not from
  // the camera projection used for scene nodes.
  if (node->GetComponent<engine::UIRect>()) return engine::UIEventSystem::ScreenCenterOf(*node);
  return project(AimPoint(*node) + offset);
}

std::optional<glm::vec2> ControlSession::ScreenPointOf(const json& target,
                                                       std::string& error) const {
  // PointOf reports failure by throwing. It is caught here so that callers outside a command line
  // get an empty result and a text instead.
  try {
    if (!target.is_object()) Fail("a target is a JSON object, like {\"node\": \"Play Button\"}");
    return PointOf(target, "target");
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

void ControlSession::Tap(const json& c) {
  glm::vec2 p = PointOf(c, "tap");
  int pointer = static_cast<int>(IntField(c, "pointer", 0, 0, engine::MAX_TOUCHES - 1));
  int64_t frames = IntField(c, "frames", 1, 1, 100'000);
  // All checks come before the first input, so a refused tap leaves the pointer held by an earlier
  // "down" as it was.
  if (_pointerAt.count(pointer)) Fail(fmt::format("tap: pointer {} is already down", pointer));
  if (c.contains("node")) {
    // A tap reaches what is on top: say so when something covers the element.
    engine::Node* target = nullptr;
    bool active = false;
    target = FindByName(_engine.GetScene(), c["node"].get<std::string>(), active);
    auto* ui = engine::UIEventSystem::Current();
    if (ui && target && target->GetComponent<engine::UIRect>()) {
      engine::Node* hit = ui->Raycast(p);
      if (!hit)
        Fail(fmt::format("tap: \"{}\" takes no pointer events (no raycast target there)",
                         target->Name()));
      // A hit on a node inside the target is accepted, such as a label on a button. Any other hit
      // means the press would go to a different element.
      if (!hit->IsChildOf(*target))
        Fail(fmt::format("tap: \"{}\" is covered by \"{}\"", target->Name(), hit->Name()));
    }
  }
  Feed().PointerDown(pointer, p);
  // The press lasts the given number of frames and the release takes one more, so "frames": 3 runs
  // four. The pointer is up again by the end and is never entered in _pointerAt.
  Frames(frames);
  Feed().PointerUp(pointer, p);
  Frame();
}

void ControlSession::Pointer(const json& c, std::string_view verb) {
  int pointer = static_cast<int>(IntField(c, "pointer", 0, 0, engine::MAX_TOUCHES - 1));
  auto held = _pointerAt.find(pointer);
  if (verb == "down") {
    if (held != _pointerAt.end()) Fail(fmt::format("down: pointer {} is already down", pointer));
    glm::vec2 p = PointOf(c, verb);
    // Which element takes the press: the input panel, or something on top of it.
    if (auto* ui = engine::UIEventSystem::Current()) {
      // Looked up before the press is fed, since the frame that handles the press may already
      // change what lies under the point.
      engine::Node* hit = ui->Raycast(p);
      _reply["pressed"] = hit ? json(hit->Name()) : json(nullptr);
    }
    _reply["screen"] = json::array({p.x, p.y});
    Feed().PointerDown(pointer, p);
    _pointerAt[pointer] = p;
    Frame();
    return;
  }
  if (held == _pointerAt.end()) Fail(fmt::format("{}: pointer {} is not down", verb, pointer));
  if (verb == "drag") {
    // The target is resolved once, before the first step, so a drag towards a moving node ends
    // where that node was at the start.
    glm::vec2 to = PointOf(c, verb);
    int64_t frames = IntField(c, "frames", 1, 1, 100'000);
    glm::vec2 from = held->second;
    for (int64_t i = 1; i <= frames; ++i) {
      // Equal steps that leave out the start and include the end: from x = 100 to 200 in 4 frames
      // the pointer visits 125, 150, 175 and 200.
      glm::vec2 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames));
      Feed().PointerMove(pointer, p);
      Frame();
    }
    held->second = to;
    _reply["screen"] = json::array({to.x, to.y});
    return;
  }
  bool at =
      c.contains("node") || c.contains("nodeId") || c.contains("screen") || c.contains("world");
  // Without a target the pointer is released where it was last put. The point is copied, so it
  // stays valid after the entry is erased below.
  glm::vec2 p = at ? PointOf(c, verb) : held->second;
  if (p != held->second) {  // the release point is reached first, as a finger would
    Feed().PointerMove(pointer, p);
    Frame();
  }
  _pointerAt.erase(held);
  _reply["screen"] = json::array({p.x, p.y});
  Feed().PointerUp(pointer, p);
  Frame();
}

// A key held for `frames` frames, then released (one more frame), as a player presses it.
void ControlSession::KeyPress(const json& c) {
  if (!c.contains("key")) Fail("key: \"key\" (a key name like \"F12\" or \"W\") is needed");
  const std::string name = StringField(c, "key");
  const std::optional<engine::Key> key = engine::ParseKey(name);
  if (!key || *key == engine::Key::None)
    Fail(fmt::format("key: unknown key \"{}\" (names like \"F4\", \"W\", \"UpArrow\", \"Space\")",
                     name));
  const int64_t frames = IntField(c, "frames", 1, 1, 100'000);
  // The key and the frame count are checked before this line, so a rejected command cannot leave
  // the key held.
  Feed().Key(*key, true);
  Frames(frames);
  Feed().Key(*key, false);
  Frame();
}

// The mouse, apart from touches: buttons 0 (left), 1 (right), 2 (middle) go down and up where the
// mouse is (or at a target), and it moves in `frames` equal steps. One frame per state change.
void ControlSession::Mouse(const json& c, std::string_view verb) {
  const bool at =
      c.contains("node") || c.contains("nodeId") || c.contains("screen") || c.contains("world");
  if (verb == "mouseMove") {
    const glm::vec2 to = PointOf(c, verb);
    const int64_t frames = IntField(c, "frames", 1, 1, 100'000);
    const glm::vec2 from = _mouseAt;
    for (int64_t i = 1; i <= frames; ++i) {
      Feed().MouseMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames)));
      Frame();
    }
    _mouseAt = to;
  } else {
    if (!c.contains("button")) Fail(fmt::format("{}: \"button\" (0, 1 or 2) is needed", verb));
    const int button =
        static_cast<int>(IntField(c, "button", 0, 0, engine::MOUSE_BUTTON_COUNT - 1));
    const bool down = verb == "mouseDown";
    // A press must change the state: pressing a held button or releasing a free one is an error.
    // The index stays in range as long as MOUSE_BUTTON_COUNT is no larger than the three entries
    // of _mouseHeld.
    if (down == _mouseHeld[static_cast<size_t>(button)])
      Fail(fmt::format("{}: button {} is {}", verb, button, down ? "already down" : "not down"));
    // Resolved before the held flag changes, so a target that cannot be found leaves the button
    // state as it was.
    if (at) _mouseAt = PointOf(c, verb);
    _mouseHeld[static_cast<size_t>(button)] = down;
    Feed().MouseButton(button, down, _mouseAt);
    Frame();
  }
  _reply["screen"] = json::array({_mouseAt.x, _mouseAt.y});
}

// The wheel turns by `delta` notches (up positive) during one frame.
void ControlSession::Scroll(const json& c) {
  if (!c.contains("delta") || !c["delta"].is_number())
    Fail("scroll: \"delta\" (a number of notches, up positive) is needed");
  const double delta = c["delta"].get<double>();
  if (!(std::abs(delta) <= 1000.0))
    Fail(fmt::format("scroll: \"delta\" must be from -1000 to 1000, not {}", delta));
  Feed().Scroll(static_cast<float>(delta));
  Frame();
}

// Where a world point (or a node, as a finger would aim at it) is on the screen; runs no frame.
void ControlSession::ScreenPoint(const json& c) {
  // The vocabulary already refuses "screen" for this verb; here the message names the targets that
  // do apply.
  if (c.contains("screen")) Fail("screenPoint: give \"world\", \"node\" or \"nodeId\"");
  glm::vec2 p = PointOf(c, "screenPoint");
  _reply["screen"] = json::array({p.x, p.y});
}

void ControlSession::Raise(const json& c) {
  if (!c.contains("event")) Fail("raise: \"event\" is needed");
  std::string name = StringField(c, "event");
  auto id = EventRecord::IdOf(name);
  if (!id)
    Fail(fmt::format("raise: unknown event \"{}\"; events: {}", name, EventRecord::KnownNames()));
  auto* bus = Managers::ActionManager::Instance();
  if (!bus) Fail("raise: the scene has no ActionManager");
  // No frame is run here, so whatever needs one happens in a later command. The event comes after
  // this command's marks, so a waitFor directly after it finds it by default.
  bus->TriggerAction(*id);
}

void ControlSession::Set(const json& c) {
  if (!c.contains("key") || !c.contains("value")) Fail("set: \"key\" and \"value\" are needed");
  std::string key = StringField(c, "key");
  if (key.empty()) Fail("set: \"key\" is empty");
  // The bounds of the integer check are those of int32_t, so the cast cannot change the value.
  Core::PlayerPrefs::SetInt(key,
                            static_cast<int32_t>(IntField(c, "value", 0, INT32_MIN, INT32_MAX)));
  // The reply acknowledges a stored value: it waits for the write even when saving runs behind.
  Core::PlayerPrefs::Store().Save();
}

void ControlSession::Dump(const json& c) {
  if (c.contains("file")) {
    std::string error;
    if (!WriteState(StringField(c, "file"), &error)) Fail("dump: " + error);
    return;
  }
  // Without a reply stream there is nowhere to put the state, so scripts have to name a file.
  if (!_replies) Fail("dump: a script dumps to a \"file\" (or use --dump-state)");
  _reply["state"] = State();
}

// The frame last drawn, read back from the backend as it stands: no frame runs, so a capture
// between a drag and its release sees the item still held.
void ControlSession::Capture(const json& c) {
  if (!c.contains("file")) Fail("capture: needs a \"file\" (a plain name ending in .png)");
  const std::string file = StringField(c, "file");
  // Must come before the path is joined: with std::filesystem, joining an absolute path drops the
  // folder on its left, and ".." would lead out of it.
  if (!engine::ScreenCapture::IsSafeFileName(file))
    Fail(fmt::format("capture: \"{}\" is not a plain file name ending in .png (no folders)", file));
  if (_captureDir.empty()) Fail("capture: no capture folder (start with --capture-dir DIR)");
  auto* render = _engine.Get<engine::RenderSystem>();
  engine::FrameSource* source = render ? render->Backend().Pixels() : nullptr;
  if (!source) Fail("capture: nothing is drawn without a renderer (start with --render offscreen)");
  if (_framesRun == 0) Fail("capture: no frame has been drawn yet (step first)");
  // A non-null source implies a non-null render system, so no further test is needed here.
  render->DrawSkippedFrame();
  engine::FrameImage image;
  if (!source->ReadFrame(image)) Fail("capture: the renderer gave no pixels");
  std::error_code ec;
  // The error code is ignored on purpose of order: if the folder cannot be made, WritePng fails
  // next and its message is the one reported.
  std::filesystem::create_directories(_captureDir, ec);
  const std::filesystem::path path = _captureDir / file;
  std::string error;
  if (!engine::ScreenCapture::WritePng(image, path, error))
    Fail(fmt::format("capture: {}: {}", path.string(), error));
  _reply["file"] = path.string();
  _reply["size"] = {image.width, image.height};
}

json ControlSession::State() const { return DumpState(_engine.GetScene(), _events); }

void ControlSession::ReadPlayView(PlayView& out) const {
  // The qualified name is required: inside the class, the plain name would find this method and
  // not the free function. UnloadPhase below does the same.
  app::control::ReadPlayView(_engine.GetScene(), out);
}

const char* ControlSession::UnloadPhase() const {
  return app::control::UnloadPhase(_engine.GetScene());
}

bool ControlSession::WriteState(const std::string& path, std::string* error) const {
  std::ofstream out(path, std::ios::trunc);
  if (out) out << State().dump(1, ' ', false, json::error_handler_t::replace) << '\n';
  // A stream that failed to open stays in a failed state, so this one test covers both opening and
  // writing.
  if (out.good()) return true;
  if (error) *error = fmt::format("cannot write the state to \"{}\"", path);
  return false;
}

}  // namespace app::control
