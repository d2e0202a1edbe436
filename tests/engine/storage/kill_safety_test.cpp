#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "engine/storage/settings_store.h"
#include "temp_folder.h"

namespace engine {
namespace {

// A child saves as fast as it can and is killed at random moments; whatever the moment, the file
// on disk must be a complete save, and counts never go backwards. Written behind, the child
// flushes after every change, as a frame does, so its writer thread is killed mid-write too.
void KillDuringSaves(bool writeBehind) {
  test::TempFolder temp;
  const std::filesystem::path file = temp.Path() / SettingsStore::FILE_NAME;
  SettingsStore::Open(temp.Path()).SetInt("Count", 0);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMicroseconds(0, 5000);

  int32_t lastCount = 0;
  int killedWithProgress = 0;
  constexpr int KILLS = 40;
  for (int kill = 0; kill < KILLS; ++kill) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SettingsStore store = SettingsStore::Open(temp.Path());
      store.SetWriteBehind(writeBehind);
      for (int32_t count = store.GetInt("Count") + 1;; ++count) {
        store.SetInt("Count", count);
        store.SetInt("Padding", count * 7);  // more bytes per save, more chances to tear
        store.Flush();
      }
    }
    // Killed only once it has saved something since the last kill (or after two seconds), so a
    // loaded machine that is slow to start the child cannot make the test fail by luck; the
    // random delay after that still lands the kill anywhere in a save.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < giveUp) {
      nlohmann::json now = nlohmann::json::parse(test::ReadText(file), nullptr, false);
      if (!now.is_discarded() && now["ints"]["Count"].get<int32_t>() > lastCount) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own";

    const std::string text = test::ReadText(file);
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << "kill " << kill << " left: " << text;
    const int32_t count = document["ints"]["Count"].get<int32_t>();
    ASSERT_GE(count, lastCount);
    if (count > lastCount) ++killedWithProgress;
    lastCount = count;
  }
  EXPECT_GT(killedWithProgress, KILLS / 4) << "children rarely got to save before the kill";

  ::testing::internal::CaptureStderr();
  SettingsStore store = SettingsStore::Open(temp.Path());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(store.GetInt("Count"), lastCount);
  EXPECT_TRUE(test::EntriesStartingWith(temp.Path(), "settings.json.tmp").empty());
}

TEST(SettingsStoreKillSafety, FileAlwaysParsesAfterSigkillDuringSaves) { KillDuringSaves(false); }

TEST(SettingsStoreKillSafety, FileAlwaysParsesAfterSigkillDuringSavesWrittenBehind) {
  KillDuringSaves(true);
}

}  // namespace
}  // namespace engine
