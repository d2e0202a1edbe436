// The game under control, killed with SIGKILL at random moments while it saves as fast as it
// can: every time, the settings file parses, holds every value whose "set" was acknowledged,
// and the next start of the real executable is clean.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "engine/audio/audio_clip.h"
#include "game/core/game_sounds.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

struct Child {
  pid_t pid = -1;
  FILE* in = nullptr;   // its standard input
  FILE* out = nullptr;  // its standard output
};

// Forks a child whose standard input and output are pipes to this process, and runs `body` in
// it; the child ends when `body` returns.
template <typename Body>
Child Spawn(Body body) {
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return {};
  std::fflush(nullptr);  // nothing buffered here may be written twice
  std::cout.flush();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(toChild[0]);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::close(fromChild[1]);
    body();
    std::cout.flush();
    ::_exit(0);  // not back into the test runner of the parent
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  return {pid, ::fdopen(toChild[1], "w"), ::fdopen(fromChild[0], "r")};
}

// `coldcells --headless --control stdio --data-dir DIR` itself.
Child StartExecutable(const std::string& dataDir) {
  return Spawn([&] {
    ::execl(COLDCELLS_BINARY, COLDCELLS_BINARY, "--headless", "--control", "stdio", "--data-dir",
            dataDir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  });
}

// What that executable does under stdio control, in a fork of this process: the game set up
// headless on `dataDir`, a scene loaded, the session reading stdin and replying on stdout. It
// starts in milliseconds where the executable takes a second or more (the music it synthesises
// and the whole main scene), so a run can afford hundreds of kills.
Child StartForked(const std::string& contentDir, const std::string& dataDir) {
  return Spawn([&] {
    engine::Log::SetEcho(false);
    app::AppOptions options;
    options.headless = true;
    options.contentDir = contentDir;
    options.dataDir = dataDir;
    app::GameSetup game(options);
    if (!game.LoadMainScene()) ::_exit(3);
    app::control::ControlSession session(game.GetEngine(), &std::cout);
    session.SetKeepGoing(true);
    session.Run(std::cin, "stdin");
  });
}

json ReadSettings(const std::filesystem::path& file) {
  std::ifstream in(file);
  return json::parse(in, nullptr, false);
}

TEST(KillDuringSave, EveryAcknowledgedValueSurvivesSigkill) {
  namespace fs = std::filesystem;
  const fs::path dataDir = FreshDataDir("kill-during-save");
  const fs::path file = dataDir / "settings.json";
  // The game's own types and services over a one-node scene: what a start costs beyond the
  // store is not what this test is about.
  const fs::path contentDir = FreshDataDir("kill-during-save-content");
  fs::create_directories(contentDir / "scenes");
  std::ofstream(contentDir / "scenes" / "main.json") << R"({"nodes": [{"name": "Empty"}]})";
  // Made once here, so that no child spends its start on them; unheard, so no thread is left
  // half-way through the music in a fork.
  engine::AudioClipLibrary sounds;
  Core::MakeGameSounds(sounds, false);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMicroseconds(0, 40000);

  int32_t acknowledged = 0;  // the last "Count" the game said it stored
  int kills = 0, killsWithProgress = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kills < 300 && std::chrono::steady_clock::now() < deadline) {
    Child child = StartForked(contentDir.string(), dataDir.string());
    ASSERT_GT(child.pid, 0);
    // A writer in the child's place: sets as fast as the replies come, until the kill.
    const auto killAt =
        std::chrono::steady_clock::now() + std::chrono::microseconds(delayMicroseconds(random));
    int32_t next = acknowledged + 1;
    int32_t lastAcknowledged = acknowledged;
    char reply[4096];
    bool started = false;
    while (std::chrono::steady_clock::now() < killAt || !started) {
      std::fprintf(child.in, "{\"cmd\":\"set\",\"key\":\"Count\",\"value\":%d}\n", next);
      std::fflush(child.in);
      if (!std::fgets(reply, sizeof reply, child.out)) break;
      started = true;
      ASSERT_NE(std::string(reply).find("\"ok\":true"), std::string::npos) << reply;
      lastAcknowledged = next++;
    }
    ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    std::fclose(child.in);
    std::fclose(child.out);
    ++kills;

    json settings = ReadSettings(file);
    ASSERT_FALSE(settings.is_discarded()) << "kill " << kills << " left a damaged file";
    const int32_t stored = settings["ints"]["Count"].get<int32_t>();
    ASSERT_GE(stored, lastAcknowledged) << "an acknowledged value was lost at kill " << kills;
    ASSERT_LE(stored, lastAcknowledged + 1) << "a value never sent is on disk";
    if (stored > acknowledged) ++killsWithProgress;
    acknowledged = stored;
  }
  RecordProperty("kills", kills);
  std::printf("%d kills, %d after progress\n", kills, killsWithProgress);
  // A start takes tens of milliseconds on a loaded 2-core machine; what every kill must keep is
  // checked inside the loop.
  EXPECT_GE(kills, 100) << "too few kills within the time bound";
  EXPECT_GT(killsWithProgress, kills / 2);

  // The next start of the executable itself is clean: no message about the file, nothing set
  // aside or left over.
  Child child = StartExecutable(dataDir.string());
  std::fprintf(child.in, "{\"cmd\":\"quit\"}\n");
  std::fflush(child.in);
  char reply[256];
  while (std::fgets(reply, sizeof reply, child.out)) {
  }
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  std::fclose(child.in);
  std::fclose(child.out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const auto& entry : fs::directory_iterator(dataDir))
    EXPECT_EQ(entry.path().filename(), "settings.json") << entry.path();
  EXPECT_EQ(ReadSettings(file)["ints"]["Count"], acknowledged);
}

}  // namespace
}  // namespace scenario_test
