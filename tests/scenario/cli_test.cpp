// The executable under control: a script run end to end with its state dump, stdio replies, and
// the exit codes of a bad script.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "scenario_fixture.h"

namespace scenario_test {
namespace {

// The tests start the built executable through a shell, both as the game and as its level tool,
// and judge it by what a caller sees: exit code, printed text and files left behind. RunGame
// writes the input to a file, runs the command to its end and returns code and output in a
// GameRun; ReadJson then loads a state dump where the test asked for one. No game object lives in
// this process, so whatever passes from one run to the next does so through files. Tests may run
// in parallel, so files and data folders carry names of their own.
struct GameRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// The command line is built only from fixed paths of this build, never from outside input.
GameRun RunGame(const std::string& arguments, const std::string& input = "") {
  namespace fs = std::filesystem;
  // The stream below does not create folders, and its failure to open would go unnoticed.
  fs::create_directories(SCENARIO_WORK_DIR);
  // One input file per test: ctest runs them in parallel.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // A second run in the same test overwrites this file, which is fine because RunGame returns only
  // after the first has ended.
  std::string inputFile = std::string(SCENARIO_WORK_DIR) + "/" + info->name() + ".input.jsonl";
  {
    // The inner scope closes the stream, so the input is on disk before the shell opens it.
    std::ofstream in(inputFile);
    in << input;
  }
  // Quotes keep paths with spaces whole, while the arguments are left for the shell to split, so
  // callers quote their own paths. The final redirection puts stderr into the same pipe.
  std::string command =
      std::string("'") + COLDCELLS_BINARY + "' " + arguments + " < '" + inputFile + "' 2>&1";
  GameRun run;
  // If the shell cannot be started, the run keeps its exit code of -1.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  // Reading to the end comes before pclose: a child with more output than the pipe holds would
  // otherwise block.
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // pclose returns a wait status, not an exit code. WEXITSTATUS means something only after a
  // normal exit; otherwise the run reports -1, which no process can return as its code.
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Parsing without exceptions turns a missing or malformed file into a discarded value, which fails
// the test with the path named instead of throwing.
json ReadJson(const std::string& path) {
  std::ifstream in(path);
  json j = json::parse(in, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << path;
  return j;
}

// Each call asks for a fresh folder, so the tag must differ between tests that may run at the same
// time.
std::string DataDirArg(const std::string& tag) { return "--data-dir '" + FreshDataDir(tag) + "'"; }

TEST(CliTest, AScriptRunsHeadlessAndLeavesItsStateAtExit) {
  std::string dump = std::string(SCENARIO_WORK_DIR) + "/smoke_state.json";
  // A dump left by an earlier run would let a game that writes nothing pass.
  std::filesystem::remove(dump);
  GameRun run = RunGame("--headless " + DataDirArg("cli.smoke") + " --script '" +
                        ScenarioPath("smoke.jsonl") + "' --dump-state '" + dump + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  json s = ReadJson(dump);
  // The frame count follows from the steps in smoke.jsonl, so a change to that script's length
  // must be matched here.
  EXPECT_EQ(s["frame"], 35);
  EXPECT_EQ(s["settings"]["Music"], 1);
}

TEST(CliTest, AFirstDragThroughTheRealGameIsInTheDump) {
  std::string dump = std::string(SCENARIO_WORK_DIR) + "/first_drag_state.json";
  std::filesystem::remove(dump);
  GameRun run = RunGame("--headless " + DataDirArg("cli.first_drag") + " --script '" +
                        ScenarioPath("first_drag.jsonl") + "' --dump-state '" + dump + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  json s = ReadJson(dump);
  std::vector<std::string> names;
  for (const auto& e : s["events"]) names.push_back(e["name"]);
  const std::vector<std::string> expected{"PrepareLevelID",   "OnLevelPreparedID", "OnTapToPlay",
                                          "OnLevelStartedID", "ItemHold",          "ItemDrop"};
  // The whole list is compared, so an additional event or a changed order fails as well as a
  // lacking one.
  EXPECT_EQ(names, expected);
  for (const auto& p : s["panels"]) {
    if (p["name"] == "GamePanel") {
      EXPECT_TRUE(p["shown"]);
    }
    if (p["name"] == "TapToPlayPanel") {
      EXPECT_FALSE(p["shown"]);
    }
  }
  EXPECT_EQ(s["level"]["section"], 1);
  EXPECT_EQ(s["level"]["number"], 1);
  EXPECT_EQ(s["held"], nullptr);
  // The level's cost is charged at the tap: five per grocery of the level.
  EXPECT_EQ(s["ui"]["levelScore"], 1000 - 5 * s["level"]["allItemCount"].get<int>());
  EXPECT_EQ(s["settings"]["Score"], 1000);
}

TEST(CliTest, StdioRepliesOneLinePerCommand) {
  // The bogus command after quit must never be read: it would add a fourth reply and turn the exit
  // code into 1.
  GameRun run = RunGame("--headless --control stdio " + DataDirArg("cli.stdio"),
                        "{\"cmd\":\"step\",\"frames\":4}\n{\"cmd\":\"dump\"}\n{\"cmd\":\"quit\"}\n{"
                        "\"cmd\":\"bogus\"}\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::istringstream lines(run.output);
  std::string line;
  std::vector<json> replies;
  while (std::getline(lines, line)) replies.push_back(json::parse(line, nullptr, false));
  ASSERT_EQ(replies.size(), 3u) << run.output;
  EXPECT_EQ(replies[0]["ok"], true);
  EXPECT_EQ(replies[0]["frame"], 4);
  EXPECT_EQ(replies[1]["state"]["frame"], 4);
  // The third reply belongs to quit itself, so even the command that ends the session is answered.
  EXPECT_EQ(replies[2]["line"], 3);
}

TEST(CliTest, StdioAnswersABadCommandAndGoesOn) {
  GameRun run = RunGame("--headless --control stdio " + DataDirArg("cli.stdio.bad"),
                        "{\"cmd\":\"bogus\"}\n{\"cmd\":\"step\",\"frames\":2}\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;  // the session went on, yet it had a failure
  EXPECT_NE(run.output.find("\"ok\":false"), std::string::npos) << run.output;
  // The match is on exact text; the JSON library writes object keys in alphabetical order, hence
  // frame, line, ok.
  EXPECT_NE(run.output.find("{\"frame\":2,\"line\":2,\"ok\":true}"), std::string::npos)
      << run.output;
}

TEST(CliTest, ScreenSetsTheHeadlessScreenAndRefusesBadSizes) {
  std::string dump = std::string(SCENARIO_WORK_DIR) + "/screen_state.json";
  GameRun run = RunGame("--headless --screen 800x800 --frames 1 " + DataDirArg("cli.screen") +
                        " --dump-state '" + dump + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadJson(dump)["camera"]["screen"], json::array({800, 800}));
  // The sizes cover a lone number, a zero side, a side left out on either end, a negative one, one
  // far too large and a third factor.
  for (const char* bad : {"800", "0x10", "10x", "x10", "-5x10", "99999x10", "10x10x10"})
    EXPECT_NE(RunGame(std::string("--headless --frames 1 --screen ") + bad).exitCode, 0) << bad;
}

TEST(CliTest, ABadScriptLineFailsTheRunWithItsLineNamed) {
  std::string script = std::string(SCENARIO_WORK_DIR) + "/bad.jsonl";
  std::string dump = std::string(SCENARIO_WORK_DIR) + "/bad_state.json";
  {
    // Closed by the scope before the game reads it.
    std::ofstream out(script);
    out << "{\"cmd\":\"step\",\"frames\":2}\n{\"cmd\":\"tap\",\"node\":\"NoSuchButton\"}\n";
  }
  GameRun run = RunGame("--headless " + DataDirArg("cli.bad") + " --script '" + script +
                        "' --dump-state '" + dump + "'");
  EXPECT_EQ(run.exitCode, 1);
  // Messages give script path, line and command, so the failing second line appears as \":2:
  // tap:\".
  EXPECT_NE(run.output.find(script + ":2: tap: no node named \"NoSuchButton\""), std::string::npos)
      << run.output;
  EXPECT_EQ(ReadJson(dump)["frame"], 2);  // the state up to the failure is still written
}

TEST(CliTest, ControlNeedsHeadlessAndOneSource) {
  // Code 2 is for options that do not go together: control without --headless, then two command
  // sources at once.
  EXPECT_EQ(RunGame("--control stdio").exitCode, 2);
  EXPECT_EQ(
      RunGame("--headless --control stdio --script '" + ScenarioPath("smoke.jsonl") + "'").exitCode,
      2);
  EXPECT_NE(RunGame("--headless --script /no/such/script.jsonl").exitCode, 0);
}

TEST(CliTest, UsageErrorsExitTwo) {
  // The second number is 2^32 + 1, which would become a plausible 1 if cut to 32 bits.
  const char* cases[] = {
      "--headless --frames 2147483648",  // used to wrap to a negative int and report success
      "--headless --frames 4294967297",
      "--headless --frames -1",
      "--headless --content /no/such/folder",
      "--headless --script /",  // a folder
      "--headless --no-such-option",
  };
  for (const char* arguments : cases) {
    GameRun run = RunGame(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.output;
    // The exit code alone is not enough: the output must not claim a run either.
    EXPECT_EQ(run.output.find("ran "), std::string::npos) << arguments << "\n" << run.output;
  }
  EXPECT_EQ(RunGame("--help").exitCode, 0);
}

TEST(CliTest, TheLevelToolGeneratesProvedLevelsAndNeverReplacesAFile) {
  namespace fs = std::filesystem;
  const std::string out = std::string(SCENARIO_WORK_DIR) + "/generated";
  // The tool refuses to write over existing files, so leftovers of an earlier run would fail the
  // first generate.
  fs::remove_all(out);
  const std::string tool =
      "levels --content '" + std::string(COLDCELLS_SOURCE_DIR) + "/content' generate ";
  GameRun run = RunGame(tool + "--seed 5 --count 2 --difficulty 4 --out '" + out + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("generated_02.json"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("three stars in every section"), std::string::npos) << run.output;
  std::ifstream first(out + "/generated_01.json");
  // The additional parentheses keep this from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  // A generated file carries the arguments it was made with, so the level can be made again.
  EXPECT_NE(text.find("--seed 5 --difficulty 4"), std::string::npos) << text;

  // Again into the same folder: refused, and the file stays as it was.
  run = RunGame(tool + "--seed 6 --count 2 --out '" + out + "'");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("exists; nothing was written"), std::string::npos) << run.output;
  std::ifstream again(out + "/generated_01.json");
  EXPECT_EQ(text,
            std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()));

  // A request that cannot be met writes nothing.
  run = RunGame(tool + "--seed 5 --count 1 --containers 3 --must-mix 1 --out '" + out + "/none'");
  // A well-formed request that cannot be met exits with 1; the count of 0 further down is a usage
  // error and exits with 2.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("allow at most 0 of them to mix kinds"), std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(out + "/none/generated_01.json"));

  run = RunGame(tool + "--seed 5 --count 0");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("--count: expected a whole number from 1 to 100"), std::string::npos)
      << run.output;
}

TEST(CliTest, GeneratedLevelsAddedToThePoolPassTheCheck) {
  namespace fs = std::filesystem;
  const fs::path content = fs::path(SCENARIO_WORK_DIR) / "content-add";
  fs::remove_all(content);
  // The --add option edits the scene file, so the test works on a copy and leaves the source
  // content alone.
  fs::copy(fs::path(COLDCELLS_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
  const std::string tool = "levels --content '" + content.string() + "' ";
  GameRun run =
      RunGame(tool + "generate --seed 3 --count 2 --difficulty 6 --prefix extra_ --out '" +
              (content / "levels").string() + "' --add");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("2 levels added at the end of the level pool"), std::string::npos)
      << run.output;
  std::ifstream scene(content / "scenes" / "main.json");
  const json main = json::parse(scene, nullptr, false);
  ASSERT_FALSE(main.is_discarded());
  // The pool is found by component type, so renaming or moving its node does not matter.
  json pool;
  for (const auto& node : main["nodes"])
    for (const auto& component : node.value("components", json::array()))
      if (component.value("type", "") == "LevelManager") pool = component["levelPool"]["levels"];
  // Checked before the indexing below, since size() is unsigned and subtracting 2 from a smaller
  // pool would wrap around.
  ASSERT_GE(pool.size(), 2u);
  EXPECT_EQ(pool[pool.size() - 2], "levels/extra_01.json");
  EXPECT_EQ(pool[pool.size() - 1], "levels/extra_02.json");

  run = RunGame(tool + "check levels/extra_01.json levels/extra_02.json");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("2 of 2 levels reach three stars"), std::string::npos) << run.output;

  // Outside the content's level folder the pool could not name them.
  run = RunGame(tool + "generate --seed 4 --count 1 --out '" + content.string() + "' --add");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("--add needs --out"), std::string::npos) << run.output;
  // Reached only if no ASSERT stopped the test; the removal at the top clears what a failed run
  // leaves.
  fs::remove_all(content);
}

// A level is made only when it is played, so a broken level file no longer stops the game from
// starting; the level tool's check of everything still finds it, pool entries in subfolders too.
TEST(CliTest, ABrokenLevelOfThePoolIsFoundByTheCheckNotAtStart) {
  namespace fs = std::filesystem;
  const fs::path content = fs::path(SCENARIO_WORK_DIR) / "content-broken";
  fs::remove_all(content);
  fs::copy(fs::path(COLDCELLS_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
  // Replaces the first match only. The ASSERT catches content whose wording has changed, which
  // would otherwise be tested unbroken; it leaves just the lambda, so the test itself goes on.
  auto rewrite = [](const fs::path& file, const std::string& from, const std::string& to) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
  };
  fs::create_directories(content / "levels" / "more");
  // The broken level is a copy in a subfolder, so the check must follow the pool's entries to find
  // it rather than list the level folder alone.
  fs::copy_file(content / "levels" / "level_01.json", content / "levels" / "more" / "late.json");
  rewrite(content / "levels" / "more" / "late.json", R"("kind": "peas")", R"("kind": "banana")");
  rewrite(content / "scenes" / "main.json", R"("levels/level_03.json")",
          R"("levels/more/late.json")");
  const std::string contentArg = "--content '" + content.string() + "' ";

  // Five frames are enough to load the scene, with the broken level in the pool but not played.
  GameRun run = RunGame("--headless --frames 5 " + contentArg + DataDirArg("cli.broken"));
  EXPECT_EQ(run.exitCode, 0) << run.output;

  run = RunGame("levels " + contentArg + "check");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The path counts from 0: the rewrite hit the first grocery of the first section.
  EXPECT_NE(run.output.find("levels/more/late.json: BROKEN: levels/more/late.json: "
                            "/sections/0/groceries/0/kind: expected a kind of the grocery "
                            "catalogue"),
            std::string::npos)
      << run.output;
  // One broken level must not end the check; the others are still listed.
  EXPECT_NE(run.output.find("levels/level_02.json \""), std::string::npos) << run.output;

  // A pool entry naming no file is still refused when the scene loads.
  rewrite(content / "scenes" / "main.json", R"("levels/more/late.json")", R"("levels/gone.json")");
  run = RunGame("--headless --frames 1 " + contentArg + DataDirArg("cli.gone"));
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("\"levels/gone.json\": no such file"), std::string::npos) << run.output;
  fs::remove_all(content);
}

}  // namespace
}  // namespace scenario_test
