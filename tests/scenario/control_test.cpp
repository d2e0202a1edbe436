// The control interface in-process: the vocabulary, the waits and their limits, the state, and
// a clear message (never a crash) for every kind of bad command.
#include <fmt/format.h>

#include "scenario_fixture.h"

namespace scenario_test {
namespace {

using ControlTest = ScenarioFixture;

// The frame numbers and the time below follow from the steps and waits in smoke.jsonl, so a change
// to that script's length has to be carried over here.
TEST_F(ControlTest, ASmokeScriptStepsWaitsRaisesAndStores) {
  ASSERT_TRUE(RunScript("smoke.jsonl")) << session->Error();
  json s = State();
  EXPECT_EQ(s["frame"], 35);
  // At a fixed 60 frames a second, 35 frames make 35 / 60 = about 0.5833 s.
  EXPECT_NEAR(s["time"].get<double>(), 35.0 / 60.0, 1e-6);
  EXPECT_EQ(s["settings"]["Music"], 1);
  // Exactly one drop is asserted first, so the loop below cannot pass by finding nothing to check.
  ASSERT_EQ(CountEvents(s, "ItemDrop"), 1);
  for (const auto& e : s["events"])
    if (e["name"] == "ItemDrop") {
      EXPECT_EQ(e["frame"], 33);
    }
}

// A wait first looks at what is already recorded. With no "since" it accepts the event the command
// before it raised, and with "start" and a limit of 0 it is met from the record without running a
// frame.
TEST_F(ControlTest, WaitsForALogLineOrAnEventWithinTheirFrameLimits) {
  ASSERT_TRUE(RunLines(R"({"cmd":"raise","event":"ItemHold"}
{"cmd":"waitFor","event":"ItemHold"}
{"cmd":"waitFor","event":"ItemHold","since":"start","maxFrames":0})"))
      << session->Error();
  // "now" leaves out the ItemHold raised above, so the wait uses up its 5 frames and fails. Each
  // RunLines call numbers its lines from 1 again, hence "test:1:" in both messages.
  EXPECT_FALSE(RunLines(R"({"cmd":"waitFor","event":"ItemHold","since":"now","maxFrames":5})"));
  EXPECT_EQ(session->Error(), "test:1: waitFor: event ItemHold was not raised within 5 frames");
  EXPECT_FALSE(RunLines(R"({"cmd":"waitFor","log":"Level Started","maxFrames":3})"));
  EXPECT_EQ(session->Error(), "test:1: waitFor: no log line \"Level Started\" within 3 frames");
}

// A wait in seconds counts scaled time, which stands still at scale 0 while frames go on. Only the
// frame limit can end it.
TEST_F(ControlTest, AWaitAtTimeScaleZeroFailsAtItsLimitInsteadOfHanging) {
  engine::Time::SetTimeScale(0.f);
  EXPECT_FALSE(RunLines(R"({"cmd":"wait","seconds":1,"maxFrames":20})"));
  EXPECT_NE(session->Error().find("did not pass within 20 frames"), std::string::npos)
      << session->Error();
  // The scale is set through a static call and not on the session, so it is put back by hand. The
  // checks above are EXPECTs, which carry on after a failure, so this line is still reached.
  engine::Time::SetTimeScale(1.f);
}

struct BadLine {
  const char* line;
  // Null marks the case whose message goes on with a list of events; the loop then compares only
  // its beginning.
  const char* message;  // the expected error after "test:1: "
};

// The cases share one session, so each also shows that the failure before it left the session able
// to take another command.
TEST_F(ControlTest, BadCommandsNameTheirLineAndStopTheRun) {
  // The order matters for pointers: the "drag" and "up" cases expect pointer 0 to be up, so no
  // line before them may leave a finger down, not even the refused "down" with one coordinate. The
  // value 1e20 is beyond the 64-bit integer range (about 9.2e18), so it counts as no integer.
  const BadLine cases[] = {
      {"{\"cmd\": \"step\"", "not valid JSON"},
      {"[1, 2]", "a command is a JSON object, like {\"cmd\": \"step\", \"frames\": 1}"},
      {"{\"frames\": 2}",
       "no \"cmd\" string; verbs: step, wait, waitFor, tap, down, drag, up, raise, set, "
       "screenPoint, key, mouseDown, mouseMove, mouseUp, scroll, dump, quit"},
      {"{\"cmd\": \"jump\"}",
       "unknown command \"jump\"; verbs: step, wait, waitFor, tap, down, drag, up, raise, set, "
       "screenPoint, key, mouseDown, mouseMove, mouseUp, scroll, dump, quit"},
      {"{\"cmd\": \"step\", \"frame\": 2}", "step: unknown field \"frame\""},
      {"{\"cmd\": \"step\", \"frames\": -1}", "\"frames\" must be from 0 to 100000000, not -1"},
      {"{\"cmd\": \"step\", \"frames\": \"2\"}", "\"frames\" must be an integer, not \"2\""},
      {"{\"cmd\": \"wait\"}", "wait: \"seconds\" (a number) is needed"},
      {"{\"cmd\": \"waitFor\", \"event\": \"Nope\"}", nullptr},
      {"{\"cmd\": \"waitFor\"}",
       "waitFor: give exactly one of \"event\", \"log\", \"logContains\", \"shown\", \"hidden\""},
      {"{\"cmd\": \"waitFor\", \"event\": \"ItemHold\", \"since\": \"later\"}",
       "waitFor: \"since\" is \"previous\", \"now\" or \"start\", not \"later\""},
      {"{\"cmd\": \"tap\", \"node\": \"NoSuchButton\"}", "tap: no node named \"NoSuchButton\""},
      {"{\"cmd\": \"tap\"}",
       "tap: give exactly one of \"node\", \"nodeId\", \"screen\", \"world\""},
      {"{\"cmd\": \"down\", \"screen\": [1]}", "\"screen\" must be an array of 2 numbers, not [1]"},
      {"{\"cmd\": \"drag\", \"screen\": [1, 2]}", "drag: pointer 0 is not down"},
      {"{\"cmd\": \"up\"}", "up: pointer 0 is not down"},
      {"{\"cmd\": \"down\", \"screen\": [1, 2], \"pointer\": 99}",
       "\"pointer\" must be from 0 to 15, not 99"},
      {"{\"cmd\": \"raise\", \"event\": 3}", "\"event\" must be a string, not 3"},
      {"{\"cmd\": \"set\", \"key\": \"Score\"}", "set: \"key\" and \"value\" are needed"},
      {"{\"cmd\": \"set\", \"key\": \"Score\", \"value\": 1e20}",
       "\"value\" must be an integer, not 1e+20"},
      {"{\"cmd\": \"dump\"}", "dump: a script dumps to a \"file\" (or use --dump-state)"},
      {"{\"cmd\": \"dump\", \"file\": \"/no/such/folder/state.json\"}",
       "dump: cannot write the state to \"/no/such/folder/state.json\""},
  };
  for (const BadLine& k : cases) {
    SCOPED_TRACE(k.line);
    EXPECT_FALSE(session->RunLine(k.line, 1, "test"));
    if (k.message) {
      // The whole text is compared, so rewording a message or adding a verb to the list means
      // editing the table too.
      EXPECT_EQ(session->Error(), std::string("test:1: ") + k.message);
    } else {
      // rfind with position 0 can only match at the very start, so a result of 0 means "starts
      // with". The rest of the event list is left open and may grow.
      EXPECT_EQ(session->Error().rfind(
                    "test:1: waitFor: unknown event \"Nope\"; events: OnLevelFailedID, ", 0),
                0u)
          << session->Error();
    }
  }
  // The run stops at the first bad line: what follows it is not run.
  EXPECT_FALSE(RunLines(
      "{\"cmd\":\"step\"}\n\n# a comment\n{\"cmd\":\"nope\"}\n{\"cmd\":\"step\",\"frames\":100}"));
  EXPECT_EQ(session->Error().rfind("test:4: unknown command", 0), 0u) << session->Error();
  // Had the last step run, the frame count would be 100 or more.
  EXPECT_LT(State()["frame"].get<int>(), 100);
}

// The first two cases begin with a step that would be valid alone; the whole line must be turned
// down before any part of it acts.
TEST_F(ControlTest, HostileLinesAreRefusedWhole) {
  const int64_t frame = engine::Time::FrameCount();
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the std::string; a plain literal would be cut there and
  // become a valid step. Of the 60000 brackets, 256 levels are accepted and the next one fails, at
  // column 257. The 200 nested brackets stay under that limit, so they parse and fail later as a
  // wrong type, with the quoted value cut to 57 characters and "...".
  const std::pair<std::string, std::string> cases[] = {
      {"{\"cmd\":\"step\",\"frames\":1}\0{\"cmd\":\"quit\"}"s,
       "a command line may not hold a NUL byte"},
      {"{\"cmd\":\"step\"}\0"s, "a command line may not hold a NUL byte"},
      {std::string(60000, '[') + std::string(60000, ']'),
       "not valid JSON: nested deeper than 256 levels at line 1, column 257"},
      {R"({"cmd":"step","frames":)" + std::string(200, '[') + std::string(200, ']') + "}",
       "\"frames\" must be an integer, not " + std::string(57, '[') + "..."},
  };
  for (const auto& [line, message] : cases) {
    EXPECT_FALSE(session->RunLine(line, 1, "test"));
    EXPECT_EQ(session->Error(), "test:1: " + message);
  }
  EXPECT_EQ(engine::Time::FrameCount(), frame) << "nothing of a refused line runs";
}

TEST_F(ControlTest, TheEventRecordKeepsTheNewestAndAWaitOverDroppedOnesFails) {
  // A reference to the session's own record, so the counts read after the loop include the new
  // raises.
  const auto& record = session->Events();
  // Events may have been raised before the test began, so the totals are checked relative to this
  // count.
  const size_t before = record.TotalEvents();
  // Ten more than the record holds: with 4096 kept, that is 4106 raises.
  const size_t raises = app::control::EventRecord::KEPT_EVENTS + 10;
  for (size_t i = 0; i < raises; ++i)
    ASSERT_TRUE(session->RunLine(R"({"cmd":"raise","event":"ItemHold"})", 1, "test"))
        << session->Error();
  EXPECT_EQ(record.Events().size(), app::control::EventRecord::KEPT_EVENTS);
  EXPECT_EQ(record.TotalEvents(), before + raises);
  // Dropped is total less kept: before + 4106 - 4096 = before + 10. The events from before the
  // test are the oldest and go first.
  EXPECT_EQ(record.DroppedEvents(), before + 10);
  // The newest event is still kept, so this wait is met at once, without a frame.
  EXPECT_TRUE(session->RunLine(R"({"cmd":"waitFor","event":"ItemHold","maxFrames":0})", 2, "test"))
      << session->Error();
  // Plenty of ItemHold events are still held, but the oldest are gone, so a wait from "start"
  // reports the gap and does not answer from a partial record.
  EXPECT_FALSE(
      session->RunLine(R"({"cmd":"waitFor","event":"ItemHold","since":"start"})", 3, "test"));
  EXPECT_EQ(session->Error().rfind(
                "test:3: waitFor: the events since \"start\" are no longer kept (only the newest "
                "4096)",
                0),
            0u)
      << session->Error();
}

// Every field of every verb given every kind of JSON value: each line either runs or fails with
// a message naming its line, and the game goes on.
TEST_F(ControlTest, AnyValueInAnyFieldRunsOrFailsCleanly) {
  // Each template is a command with sensible values, and small frame limits keep the waits short.
  // The 34 fields, "cmd" among them, times 15 values give 510 altered lines.
  const json templates[] = {
      {{"cmd", "step"}, {"frames", 1}},
      {{"cmd", "wait"}, {"seconds", 0.05}, {"maxFrames", 10}},
      {{"cmd", "waitFor"}, {"event", "ItemDrop"}, {"maxFrames", 2}, {"since", "now"}},
      {{"cmd", "waitFor"}, {"shown", "Play Button"}, {"maxFrames", 2}},
      {{"cmd", "tap"}, {"node", "Play Button"}, {"pointer", 1}, {"frames", 1}},
      {{"cmd", "down"}, {"world", {0, 0, 0}}, {"pointer", 2}, {"offset", {0, 1, 0}}},
      {{"cmd", "drag"}, {"screen", {10, 10}}, {"pointer", 2}, {"frames", 2}},
      {{"cmd", "up"}, {"nodeId", 1}, {"pointer", 2}},
      {{"cmd", "raise"}, {"event", "ItemHold"}},
      {{"cmd", "set"}, {"key", "Fuzz"}, {"value", 3}},
      {{"cmd", "dump"}, {"file", std::string(SCENARIO_WORK_DIR) + "/fuzz_state.json"}},
  };
  // The mix covers each JSON type, negative, fractional and huge numbers, empty and wrongly sized
  // arrays, and names that are valid for some other field.
  const json values[] = {nullptr,
                         true,
                         -1,
                         0,
                         2,
                         0.5,
                         -1e30,
                         "x",
                         "",
                         json::array(),
                         json::object(),
                         json::array({1, 2}),
                         json::array({1e30, -1e30, 1e30}),
                         "Input Panel",
                         "ItemHold"};
  int line = 0, failed = 0;
  for (const json& t : templates)
    for (const auto& [key, original] : t.items())
      for (const json& v : values) {
        // A fresh copy each time, so exactly one field differs from the template.
        json c = t;
        c[key] = v;
        // Each call gets its own line number, so an error left over from an earlier line cannot
        // pass the prefix check.
        if (!session->RunLine(c.dump(), ++line, "fuzz")) {
          ++failed;
          EXPECT_EQ(session->Error().rfind("fuzz:" + std::to_string(line) + ": ", 0), 0u)
              << session->Error();
        }
        // The result is ignored because this fails whenever pointer 2 is already up. Without it, a
        // "down" that worked would make later ones on that pointer fail for the wrong reason.
        session->RunLine(R"({"cmd":"up","pointer":2})", ++line, "fuzz");  // whatever went down
      }
  // Guards against a session that accepts everything, in which case the message check would never
  // run.
  EXPECT_GT(failed, 0);
  EXPECT_TRUE(RunLines(R"({"cmd":"step","frames":2})")) << session->Error();
}

TEST_F(ControlTest, AFingerCannotGoDownTwice) {
  // Which fingers are down is kept by the session, not by a run, so this one stays down through
  // the separate runs below.
  ASSERT_TRUE(RunLines(R"({"cmd":"down","screen":[10,10]})")) << session->Error();
  EXPECT_FALSE(RunLines(R"({"cmd":"down","screen":[10,10]})"));
  EXPECT_EQ(session->Error(), "test:1: down: pointer 0 is already down");
  // A tap needs a free pointer as well, and with none given it also uses pointer 0.
  EXPECT_FALSE(RunLines(R"({"cmd":"tap","screen":[10,10]})"));
  // The refused commands did not disturb the first finger: it can still be dragged and lifted, and
  // the pointer is then free for a tap.
  ASSERT_TRUE(RunLines(R"({"cmd":"drag","screen":[40,10],"frames":3}
{"cmd":"up"}
{"cmd":"tap","screen":[10,10]})"))
      << session->Error();
}

TEST_F(ControlTest, ScreenPointOfATargetIsWhereATouchWouldLandAndRunsNoFrame) {
  // The button has to be on screen before its point is asked for and tapped.
  ASSERT_TRUE(RunLines(R"({"cmd":"waitFor","shown":"Play Button"})")) << session->Error();
  // Read after the wait, which may run frames, so that only the two lookups lie between the two
  // readings.
  const json before = State()["frame"];
  std::string error;
  auto play = session->ScreenPointOf(json{{"node", "Play Button"}}, error);
  ASSERT_TRUE(play) << error;
  // A target already given in screen coordinates comes back unchanged.
  auto screen = session->ScreenPointOf(json{{"screen", {12, 34}}}, error);
  ASSERT_TRUE(screen) << error;
  EXPECT_EQ(*screen, glm::vec2(12, 34));
  EXPECT_EQ(State()["frame"], before);

  // A finger put down there presses the button.
  ASSERT_TRUE(RunLines(fmt::format(R"({{"cmd":"tap","screen":[{},{}]}}
{{"cmd":"waitFor","event":"OnTapToPlay"}})",
                                   play->x, play->y)))
      << session->Error();

  // In turn: a name that matches nothing, two targets at once, an array where an object is needed,
  // and a JSON null.
  for (const json& bad : {json{{"node", "No Such Node"}}, json{{"screen", {1, 2}}, {"node", "x"}},
                          json::array({1, 2}), json{}}) {
    // Emptied each time, so a message from the case before cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(session->ScreenPointOf(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST_F(ControlTest, TheStateListsSettingsEventsAndTheLog) {
  ASSERT_TRUE(RunLines(R"({"cmd":"set","key":"Score","value":1234}
{"cmd":"step","frames":2})"));
  // Written straight to the engine's log, not by a command, to show that the dump includes the
  // game's own lines.
  engine::Log::Write("a line for the dump");
  json s = State();
  EXPECT_EQ(s["settings"]["Score"], 1234);
  bool found = false;
  // The log holds other lines too, so the text is searched for and no position is assumed.
  for (const auto& l : s["log"]) found = found || l["text"] == "a line for the dump";
  EXPECT_TRUE(found);
  for (const char* key :
       {"frame", "time", "level", "panels", "labels", "items", "containers", "events", "log"})
    EXPECT_TRUE(s.contains(key)) << key;
}

// The play view a bot decides on, checked field by field against the dump it stands in for.
void ExpectViewMatchesDump(const app::control::PlayView& view, const json& s,
                           const std::string& moment) {
  SCOPED_TRACE(moment);
  // The dump writes "no object" as null where the view uses the id -1; this maps one to the other.
  auto id = [](const json& ref) { return ref.is_null() ? int64_t{-1} : ref["id"].get<int64_t>(); };
  auto ids = [&](const json& list) {
    std::vector<int64_t> out;
    for (const auto& ref : list) out.push_back(id(ref));
    return out;
  };
  auto vec = [](const json& v) {
    return glm::vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
  };
  EXPECT_EQ(view.levelRunning, !s["level"]["level"].is_null());
  // With no level running the list may be absent from the dump; the default makes that equal to an
  // empty list in the view.
  EXPECT_EQ(view.unplacedItems, ids(s["level"].value("unplacedItems", json::array())));
  EXPECT_EQ(view.sectionContainers, ids(s["level"].value("containers", json::array())));
  EXPECT_EQ(view.held, id(s["held"]));
  // The loop indexes both lists together, so a size mismatch must stop here. The ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(view.items.size(), s["items"].size());
  // Items are paired by index, not by id, so the view has to list them in the dump's order.
  for (size_t i = 0; i < view.items.size(); ++i) {
    const app::control::ItemView& v = view.items[i];
    const json& j = s["items"][i];
    EXPECT_EQ(v.id, j["id"].get<int64_t>());
    EXPECT_EQ(v.kind, j["kind"]);
    EXPECT_EQ(json::array({v.rows, v.columns}), j["size"]);
    // Exact comparison works because a float widened to a double and read back is the same float.
    EXPECT_EQ(v.position, vec(j["position"]));
    EXPECT_EQ(v.active, j["active"]);
    EXPECT_EQ(v.placed, j["placed"]);
    EXPECT_EQ(v.container, id(j["container"]));
    json cells = json::array();
    for (const glm::ivec2& c : v.cells) cells.push_back(json::array({c.x, c.y}));
    EXPECT_EQ(cells, j["cells"]);
    ASSERT_EQ(v.cellPositions.size(), j["cellPositions"].size());
    for (size_t c = 0; c < v.cellPositions.size(); ++c)
      EXPECT_EQ(v.cellPositions[c], vec(j["cellPositions"][c]));
  }
  ASSERT_EQ(view.containers.size(), s["containers"].size());
  for (size_t i = 0; i < view.containers.size(); ++i) {
    const app::control::ContainerView& v = view.containers[i];
    const json& j = s["containers"][i];
    EXPECT_EQ(v.id, j["id"].get<int64_t>());
    EXPECT_EQ(json::array({v.rows, v.columns}), j["size"]);
    ASSERT_EQ(v.cells.size(), j["cells"].size());
    for (size_t c = 0; c < v.cells.size(); ++c) {
      const json& cell = j["cells"][c];
      EXPECT_EQ(json::array({v.cells[c].location.x, v.cells[c].location.y}), cell["location"]);
      EXPECT_EQ(v.cells[c].position, vec(cell["position"]));
      EXPECT_EQ(v.cells[c].occupant, id(cell["occupant"]));
      // Compares addresses: CellAt has to return this very element, so two cells with one location
      // would fail.
      EXPECT_EQ(&v.cells[c], v.CellAt(v.cells[c].location.x, v.cells[c].location.y));
    }
  }
}

// The bot reads the play view instead of the whole dump: before the level, with the groceries in
// the basket, one held, and one placed, the view says what the dump says.
TEST_F(ControlTest, ThePlayViewSaysWhatTheDumpSays) {
  // One view serves all the reads below, so each read must also clear out what the last one left.
  app::control::PlayView view;
  session->ReadPlayView(view);
  ExpectViewMatchesDump(view, State(), "at start");
  ASSERT_TRUE(RunLines(R"({"cmd": "waitFor", "shown": "Play Button"}
{"cmd": "tap", "node": "Play Button"}
{"cmd": "waitFor", "event": "OnTapToPlay"}
{"cmd": "raise", "event": "OnLevelStartedID"}
{"cmd": "waitFor", "shown": "Input Panel"}
{"cmd": "wait", "seconds": 2.5})"));
  session->ReadPlayView(view);
  ExpectViewMatchesDump(view, State(), "groceries in the basket");
  EXPECT_EQ(session->UnloadPhase(), nullptr) << "a fridge level";
  ASSERT_TRUE(view.levelRunning);
  ASSERT_FALSE(view.unplacedItems.empty());
  ASSERT_FALSE(view.sectionContainers.empty());

  ASSERT_TRUE(RunLines(R"({"cmd": "down", "node": "peas"})"));
  session->ReadPlayView(view);
  ExpectViewMatchesDump(view, State(), "one held");
  const app::control::ItemView* held = view.Item(view.held);
  ASSERT_NE(held, nullptr);
  ASSERT_FALSE(held->cellPositions.empty());
  const app::control::ContainerView* target = view.Container(view.sectionContainers[0]);
  ASSERT_NE(target, nullptr);
  ASSERT_FALSE(target->cells.empty());
  // Moves the item so that its first cell lands on the target cell, keeping the offset between the
  // two. With the item at x = 5, its first cell at 4.5 and the target at 2, the goal is 2 + 5 -
  // 4.5 = 2.5.
  const glm::vec3 goal = target->cells[0].position + held->position - held->cellPositions[0];
  // Copied because the view is refilled after the release, when held no longer names this item.
  const int64_t heldId = view.held;
  // The drag keeps the item's own height and moves it only across; the 40 frames after the release
  // give it time to settle into place.
  ASSERT_TRUE(RunLines(
      json{{"cmd", "drag"}, {"world", {goal.x, held->position.y, goal.z}}, {"frames", 20}}.dump() +
      "\n" + R"({"cmd": "up"}
{"cmd": "step", "frames": 40})"));
  session->ReadPlayView(view);
  ExpectViewMatchesDump(view, State(), "one placed");
  const app::control::ItemView* placed = view.Item(heldId);
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(placed->placed);
  EXPECT_EQ(placed->container, target->id);
  EXPECT_FALSE(placed->cells.empty());

  // A refill keeps what it can of the storage it had.
  const size_t capacity = view.items.capacity();
  session->ReadPlayView(view);
  EXPECT_EQ(view.items.capacity(), capacity);
}

// What a check of the screen needs, read while a grocery is held over the left freezer box: the
// camera, the highlight every cell shows, the controls with their captions, and screen points
// that agree with where the fingers went.
TEST_F(ControlTest, TheStateShowsTheCameraTheHighlightsAndTheControls) {
  std::ostringstream replies;
  // A second session on the same engine, given a stream that collects one JSON reply per command.
  app::control::ControlSession talking(game->GetEngine(), &replies);
  auto run = [&](const std::string& lines) {
    std::istringstream in(lines);
    return talking.Run(in, "test");
  };
  ASSERT_TRUE(run(R"({"cmd": "waitFor", "shown": "Play Button"}
{"cmd": "tap", "node": "Play Button"}
{"cmd": "waitFor", "event": "OnTapToPlay"}
{"cmd": "raise", "event": "OnLevelStartedID"}
{"cmd": "waitFor", "shown": "Input Panel"}
{"cmd": "wait", "seconds": 2.5}
{"cmd": "down", "node": "peas"})"))
      << talking.Error();
  json s = talking.State();
  ASSERT_FALSE(s["held"].is_null());
  // The "held" entry is only a reference, so the full item is looked up by its id. The pointer
  // leads into s and is of no use once s is read anew below.
  const json* held = nullptr;
  for (const auto& i : s["items"])
    if (i["id"] == s["held"]["id"]) held = &i;
  ASSERT_NE(held, nullptr);
  ASSERT_FALSE(s["containers"].empty());
  // Carried so that its first cell comes over the first container's first cell.
  const json& cell = s["containers"][0]["cells"][0]["position"];
  const json& origin = (*held)["position"];
  const json& first = (*held)["cellPositions"][0];
  // The same offset sum as in the play view test, done on the dump's numbers; axis 1 is the height
  // and stays as it is.
  json target = json::array();
  for (int axis = 0; axis < 3; ++axis)
    target.push_back(axis == 1 ? origin[1].get<float>()
                               : cell[axis].get<float>() + origin[axis].get<float>() -
                                     first[axis].get<float>());
  ASSERT_TRUE(run(json{{"cmd", "drag"}, {"world", target}, {"frames", 10}}.dump() + "\n" +
                  json{{"cmd", "screenPoint"}, {"world", target}}.dump() + "\n" +
                  R"({"cmd": "step", "frames": 20})"))
      << talking.Error();
  std::vector<json> lines;
  std::istringstream out(replies.str());
  for (std::string line; std::getline(out, line);) lines.push_back(json::parse(line));
  // Seven commands in the first run and three in the second, one reply for each.
  ASSERT_EQ(lines.size(), 10u);
  // Counted from 0, reply 7 is the drag and reply 8 the screenPoint for the same world target.
  EXPECT_EQ(lines[7]["screen"], lines[8]["screen"]);  // the drag's end and the projected point
  // Read again, because the earlier state dates from before the drag and has no highlights from
  // it.
  s = talking.State();

  ASSERT_TRUE(s["camera"].is_object());
  EXPECT_EQ(s["camera"]["screen"], json::array({1080, 1920}));
  EXPECT_GT(s["camera"]["fieldOfView"].get<float>(), 0.f);
  // A 4 by 4 matrix written out flat.
  EXPECT_EQ(s["camera"]["view"].size(), 16u);

  int highlighted = 0;
  // Each comparison adds 0 or 1, so this counts the cells with a highlight.
  for (const auto& c : s["containers"])
    for (const auto& cell : c["cells"]) highlighted += cell["highlight"] != "none";
  EXPECT_GT(highlighted, 0) << "a grocery held over a container highlights cells";

  // Set only when the button is found; otherwise a missing button would skip its checks and pass
  // unnoticed.
  bool play = false;
  for (const auto& b : s["buttons"])
    if (b["name"] == "Play Button") {
      play = true;
      EXPECT_EQ(b["caption"], "PLAY");
      // The button was tapped long before, so it is hidden by now, yet it is still listed with its
      // caption and rectangle.
      EXPECT_EQ(b["shown"], false);
      EXPECT_EQ(b["rect"].size(), 4u);
    }
  EXPECT_TRUE(play);
}

}  // namespace
}  // namespace scenario_test
