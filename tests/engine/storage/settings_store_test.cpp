/*
 * Checks a store of named 32-bit integers kept as one JSON file. Opening reads the file, sets a
 * damaged one aside, and falls back to memory when the folder or file cannot be used. By default a
 * change is saved before the call returns; written behind, changes wait for Flush, Save or the
 * destructor. The tests prepare the disk by hand, open a store, then compare its values, the files
 * and the text on stderr, since a problem should be told once and normal use should print nothing.
 * Each CaptureStderr needs its GetCapturedStderr before the next one, as gtest allows one capture
 * at a time.
 */
#include "engine/storage/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "temp_folder.h"

namespace engine {
namespace {

using test::EntriesStartingWith;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// gtest builds a new fixture for each test, so each has its own folder. Stores local to a test
// body are destroyed before that folder, which matters because a store written behind still saves
// in its destructor.
class SettingsStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return _temp.Path() / SettingsStore::FILE_NAME; }
  const std::filesystem::path& Folder() const { return _temp.Path(); }

  // Opens the store while capturing what it printed.
  SettingsStore OpenCapturing(std::string& printed, std::filesystem::path folder = {}) {
    ::testing::internal::CaptureStderr();
    // An empty argument stands for the test's own folder, so a test that wants to open an empty
    // path has to call SettingsStore::Open itself. The capture covers the opening alone; what the
    // store prints later is not in the returned text.
    SettingsStore store = SettingsStore::Open(folder.empty() ? Folder() : folder);
    printed = ::testing::internal::GetCapturedStderr();
    return store;
  }

 private:
  TempFolder _temp;
};

TEST_F(SettingsStoreTest, ValuesSurviveReopen) {
  {
    // The inner scope destroys this store before the second one opens, so the values read below
    // can only come from the file.
    SettingsStore store = SettingsStore::Open(Folder());
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.FilePath(), File());
    store.SetInt("LevelIndex", 3);
    store.SetInt("Min", INT32_MIN);
    store.SetInt("Max", INT32_MAX);
    // The two escaped bytes are one UTF-8 character; the key has to come back byte for byte.
    store.SetInt("with space \xc3\xa9", -1);
  }
  std::string printed;
  SettingsStore again = OpenCapturing(printed);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(again.GetInt("LevelIndex"), 3);
  EXPECT_EQ(again.GetInt("Min"), INT32_MIN);
  EXPECT_EQ(again.GetInt("Max"), INT32_MAX);
  EXPECT_EQ(again.GetInt("with space \xc3\xa9"), -1);
  EXPECT_EQ(again.Ints().size(), 4u);
}

TEST_F(SettingsStoreTest, HasGetSetDeleteFollowStoredState) {
  SettingsStore store = SettingsStore::Open(Folder());
  EXPECT_FALSE(store.Has("Score"));
  EXPECT_EQ(store.GetInt("Score"), 0);
  EXPECT_EQ(store.GetInt("Score", 1000), 1000);

  store.SetInt("Score", 0);  // a stored zero is not the same as absent
  EXPECT_TRUE(store.Has("Score"));
  EXPECT_EQ(store.GetInt("Score", 1000), 0);
  store.SetInt("Score", 250);
  EXPECT_EQ(store.GetInt("Score", 1000), 250);

  store.DeleteKey("Score");
  // Deleting a key that was never stored is allowed and changes nothing.
  store.DeleteKey("NeverSet");
  EXPECT_FALSE(store.Has("Score"));
  EXPECT_EQ(store.GetInt("Score", 1000), 1000);

  store.SetInt("A", 1);
  store.SetInt("B", 2);
  store.DeleteAll();
  EXPECT_TRUE(store.Ints().empty());
  // A second store reads the file while the first is still open, which shows that DeleteAll
  // reached the disk and not just memory.
  EXPECT_FALSE(SettingsStore::Open(Folder()).Has("A"));
}

TEST_F(SettingsStoreTest, EveryChangeIsOnDiskWithoutSave) {
  SettingsStore store = SettingsStore::Open(Folder());
  store.SetInt("LevelIndex", 3);
  store.SetInt("Music", 1);
  // Read while the store is still alive, so neither Save nor the destructor can have written it.
  // Comparing parsed values leaves key order and white space out of the check.
  auto onDisk = nlohmann::json::parse(ReadText(File()));
  EXPECT_EQ(onDisk, nlohmann::json::parse(R"({"version":1,"ints":{"LevelIndex":3,"Music":1}})"));
  EXPECT_NE(ReadText(File()).find('\n'), std::string::npos) << "kept readable, one entry a line";

  store.DeleteKey("Music");
  EXPECT_FALSE(nlohmann::json::parse(ReadText(File()))["ints"].contains("Music"));
  store.DeleteAll();
  EXPECT_TRUE(nlohmann::json::parse(ReadText(File()))["ints"].empty());
  EXPECT_TRUE(store.Save());
}

TEST_F(SettingsStoreTest, MissingFolderIsCreatedAndMissingFileIsEmptyWithoutMessage) {
  std::string printed;
  // Two levels are missing, so the parent has to be created as well. A first start is normal and
  // must print nothing.
  SettingsStore store = OpenCapturing(printed, Folder() / "a" / "b");
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(store.Ints().empty());
  EXPECT_TRUE(store.IsPersistent());
  EXPECT_TRUE(std::filesystem::is_directory(Folder() / "a" / "b"));
}

TEST_F(SettingsStoreTest, AcceptedFilesLoad) {
  struct Case {
    const char* name;
    const char* text;
    // The comparator is part of the map type, so it has to match that of Ints() for the two to be
    // compared.
    std::map<std::string, int32_t, std::less<>> expected;
  };
  const Case cases[] = {
      {"empty ints", R"({"version":1,"ints":{}})", {}},
      {"unknown fields are ignored", R"({"version":1,"extra":[1,2],"ints":{"A":1}})", {{"A", 1}}},
      {"limits",
       R"({"version":1,"ints":{"Hi":2147483647,"Lo":-2147483648}})",
       {{"Hi", INT32_MAX}, {"Lo", INT32_MIN}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(File(), c.text);
    std::string printed;
    SettingsStore store = OpenCapturing(printed);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(store.Ints(), c.expected);
    // Compares the exact text: even a rewrite with equal values but other spacing would fail here.
    EXPECT_EQ(ReadText(File()), c.text) << "opening alone never rewrites the file";
  }
}

TEST_F(SettingsStoreTest, DamagedFileIsSetAsideReportedAndDefaultsUsed) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  // part of the message
  };
  // The integer cases sit one step outside the range: 2147483648 is INT32_MAX + 1 and -2147483649
  // is INT32_MIN - 1. The oversized file is only spaces, so the expected "larger than" shows that
  // the size is reported and not the syntax error such text would give when parsed.
  const Case cases[] = {
      {"bad json", R"({"version":1,"ints":{"A":1,}})", "syntax error"},
      {"truncated", R"({"version":1,"ints":{"LevelIn)", "syntax error"},
      {"empty file", "", "syntax error"},
      {"not an object", "[1,2,3]", "top level is array"},
      {"string value", R"({"version":1,"ints":{"A":"3"}})", "\"ints\".\"A\" is string"},
      {"bool value", R"({"version":1,"ints":{"A":true}})", "\"ints\".\"A\" is boolean"},
      {"fraction", R"({"version":1,"ints":{"A":1.5}})", "\"ints\".\"A\" is 1.5"},
      {"above int32", R"({"version":1,"ints":{"A":2147483648}})", "expected a 32-bit integer"},
      {"below int32", R"({"version":1,"ints":{"A":-2147483649}})", "expected a 32-bit integer"},
      {"huge number", R"({"version":1,"ints":{"A":99999999999999999999999}})", "32-bit"},
      {"ints not object", R"({"version":1,"ints":[]})", "\"ints\" is array"},
      {"ints missing", R"({"version":1})", "\"ints\" is missing"},
      {"version missing", R"({"ints":{}})", "\"version\" is missing"},
      {"version wrong type", R"({"version":"1","ints":{}})", "\"version\" is \"1\""},
      {"too large", std::string(SettingsStore::MAX_FILE_BYTES + 1, ' '), "larger than"},
      // Deep enough to overflow the stack in anything that walks the value recursively.
      {"deep nesting",
       R"({"version":1,"ints":{"A":)" + std::string(60000, '[') + std::string(60000, ']') + "}}",
       "nested deeper than"},
      {"deep version",
       R"({"version":)" + std::string(200, '[') + std::string(200, ']') + R"(,"ints":{}})",
       "\"version\" is [[[["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before left a set-aside file and a new settings file. Without a fresh folder the
    // count of exactly one set-aside file would fail from the second case on.
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    WriteText(File(), c.text);

    std::string printed;
    SettingsStore store = OpenCapturing(printed);

    auto aside = EntriesStartingWith(Folder(), "settings.json.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadText(aside[0]), c.text) << "contents kept for inspection";
    EXPECT_FALSE(std::filesystem::exists(File()));
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    // The message must also stay on one line, whatever the damaged text contains.
    EXPECT_EQ(printed.rfind("coldcells: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find(File().string()), std::string::npos) << printed;
    EXPECT_NE(printed.find(aside[0].string()), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;

    EXPECT_TRUE(store.Ints().empty());
    EXPECT_EQ(store.GetInt("LevelNumber", 1), 1);
    EXPECT_TRUE(store.IsPersistent());
    // Setting the file aside frees its name, so the next change starts a new settings file that a
    // later opening accepts.
    store.SetInt("LevelNumber", 2);
    EXPECT_EQ(SettingsStore::Open(Folder()).GetInt("LevelNumber"), 2);
  }
}

TEST_F(SettingsStoreTest, SecondDamagedFileDoesNotReplaceTheFirst) {
  std::string printed;
  WriteText(File(), "first{");
  // The returned store is dropped at once; opening alone moves the file away, so the next
  // WriteText creates a new file and does not overwrite the first.
  OpenCapturing(printed);
  WriteText(File(), "second{");
  OpenCapturing(printed);

  auto aside = EntriesStartingWith(Folder(), "settings.json.damaged-");
  ASSERT_EQ(aside.size(), 2u);
  // A set, because it does not matter which of the two files is listed first.
  std::set<std::string> contents{ReadText(aside[0]), ReadText(aside[1])};
  EXPECT_EQ(contents, (std::set<std::string>{"first{", "second{"}));
}

TEST_F(SettingsStoreTest, LeftoverTemporaryFromKilledSaveIsRemovedAndSaveKept) {
  SettingsStore::Open(Folder()).SetInt("LevelIndex", 4);
  const std::string saved = ReadText(File());
  // The JSON is cut off in the middle of a key. Had it been taken for the settings file, the store
  // would have lost LevelIndex or reported damage.
  WriteText(Folder() / "settings.json.tmp-99999", R"({"version":1,"ints":{"Lev)");

  std::string printed;
  SettingsStore store = OpenCapturing(printed);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(store.GetInt("LevelIndex"), 4);
  EXPECT_EQ(ReadText(File()), saved);
  EXPECT_TRUE(EntriesStartingWith(Folder(), "settings.json.tmp").empty());
  EXPECT_TRUE(EntriesStartingWith(Folder(), "settings.json.damaged").empty());
}

TEST_F(SettingsStoreTest, NewerFormatIsReadButNeverOverwritten) {
  // The "floats" part is what a save by this store would lose, since it holds integers only. That
  // is why a newer version is read but the store counts as not persistent.
  const std::string newer = R"({"version":2,"ints":{"LevelIndex":7},"floats":{"x":0.5}})";
  WriteText(File(), newer);
  std::string printed;
  SettingsStore store = OpenCapturing(printed);
  EXPECT_NE(printed.find("version 2"), std::string::npos) << printed;
  EXPECT_EQ(store.GetInt("LevelIndex"), 7);
  EXPECT_FALSE(store.IsPersistent());
  // The change is kept in memory for this run, while Save returns false and the file keeps its
  // exact text.
  store.SetInt("LevelIndex", 8);
  EXPECT_EQ(store.GetInt("LevelIndex"), 8);
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(ReadText(File()), newer);
}

TEST_F(SettingsStoreTest, FifoIsLeftAloneWithoutHangingTheOpen) {
  // Opening a FIFO for reading normally blocks until some process opens it for writing.
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  // A reader blocked in open() would hang the test; a writer opened later releases it so the
  // test fails on the time taken instead.
  std::atomic<bool> opened{false};
  std::thread rescuer([&] {
    // Waits up to 300 * 10 ms = 3 s, longer than the 2 s allowed below, so an opening that needed
    // rescuing fails the time check.
    for (int i = 0; i < 300 && !opened; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // With O_NONBLOCK, opening for writing fails at once if no reader is there, so this thread
    // cannot hang in its turn.
    if (!opened) ::close(::open(File().c_str(), O_WRONLY | O_NONBLOCK));
  });
  const auto start = std::chrono::steady_clock::now();
  std::string printed;
  SettingsStore store = OpenCapturing(printed);
  // Set before the join, so the thread leaves its loop at the next check and does not wait out its
  // three seconds.
  opened = true;
  rescuer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(printed.find("not a regular file"), std::string::npos) << printed;
  EXPECT_FALSE(store.IsPersistent());
  store.SetInt("A", 1);
  EXPECT_EQ(store.GetInt("A"), 1);
  struct stat info {};
  ASSERT_EQ(::stat(File().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left where it was";
  EXPECT_TRUE(EntriesStartingWith(Folder(), "settings.json.damaged").empty());
}

TEST_F(SettingsStoreTest, ChangeThatWouldOutgrowTheReadLimitIsRefused) {
  // Each entry takes over 102400 bytes, so twenty need more than 2 MB. The bounds on stored hold
  // for a limit between roughly 0.6 MB and 2 MB, so the test need not know the exact figure.
  const std::string longKey(100 * 1024, 'k');
  int stored = 0;
  {
    SettingsStore store = SettingsStore::Open(Folder());
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) {
      if (!store.SetInt(longKey + std::to_string(i), i)) break;
      ++stored;
    }
    std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_GT(stored, 5);
    ASSERT_LT(stored, 20) << "some change must have been refused";
    EXPECT_NE(printed.find("refused"), std::string::npos) << printed;
    // A refused change must leave memory as it was too; otherwise the next save would again try to
    // write a file that is too large.
    EXPECT_EQ(store.Ints().size(), static_cast<size_t>(stored)) << "a refused key is not kept";
    // One refusal must not block later changes: going from 0 to 77 adds a single digit, and the
    // store stays persistent.
    EXPECT_TRUE(store.SetInt(longKey + "0", 77)) << "changing a stored value still works";
    EXPECT_TRUE(store.IsPersistent());
  }
  EXPECT_LE(std::filesystem::file_size(File()), SettingsStore::MAX_FILE_BYTES);
  std::string printed;
  SettingsStore again = OpenCapturing(printed);
  EXPECT_EQ(printed, "") << "a file the store wrote is never set aside";
  EXPECT_EQ(again.Ints().size(), static_cast<size_t>(stored));
  EXPECT_EQ(again.GetInt(longKey + "0"), 77);
}

TEST_F(SettingsStoreTest, UnreadableFileIsLeftAloneAndStoreWorksInMemory) {
  // Reading a folder as a file fails for root as well, which taking away read permission would not
  // achieve.
  std::filesystem::create_directory(File());  // a folder where the file should be
  std::string printed;
  SettingsStore store = OpenCapturing(printed);
  EXPECT_NE(printed.find("cannot read"), std::string::npos) << printed;
  EXPECT_FALSE(store.IsPersistent());
  store.SetInt("A", 1);
  EXPECT_EQ(store.GetInt("A"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(File()));
}

TEST_F(SettingsStoreTest, FolderThatCannotBeCreatedKeepsWorkingInMemory) {
  WriteText(Folder() / "blocker", "");  // a file where a folder is needed, even for root
  const std::filesystem::path folder = Folder() / "blocker" / "coldcells";
  std::string printed;
  SettingsStore store = OpenCapturing(printed, folder);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find(folder.string()), std::string::npos) << printed;
  EXPECT_NE(printed.find("in memory"), std::string::npos) << printed;
  EXPECT_FALSE(store.IsPersistent());
  // There is no usable folder, so there is no file path to give either; callers have to expect an
  // empty one.
  EXPECT_TRUE(store.FilePath().empty());

  ::testing::internal::CaptureStderr();
  store.SetInt("LevelIndex", 2);
  store.DeleteKey("LevelIndex");
  store.SetInt("Music", 1);
  // Save reports failure by its result alone, as the message at opening has already told the user.
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "reported once, at open";
  EXPECT_EQ(store.GetInt("Music"), 1);
  EXPECT_FALSE(store.Has("LevelIndex"));
}

TEST_F(SettingsStoreTest, ReadOnlyFolderKeepsValuesInMemory) {
  // Saved before the permissions change; the store is a temporary and gone by the next statement.
  SettingsStore::Open(Folder()).SetInt("LevelIndex", 5);
  namespace fs = std::filesystem;
  // The execute bits stay, because without them the file in the folder could not be reached for
  // reading. The file itself stays writable for its owner, so it is the folder that prevents
  // saving: a save needs to create its temporary file there.
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
  fs::permissions(Folder(), readOnly);
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  auto valuesKeptInMemory = [&](const SettingsStore& store) {
    return store.GetInt("LevelIndex") == 5 && !store.IsPersistent();
  };
  // The other branch runs inside EXPECT_EXIT, in a child process, so giving up root does not
  // affect later tests. The group is changed first because that still needs root's rights. Exit
  // code 2 means that root could not be given up, 1 that the store did not behave as expected.
  if (::geteuid() != 0) {
    std::string printed;
    SettingsStore store = OpenCapturing(printed);
    EXPECT_NE(printed.find("not writable"), std::string::npos) << printed;
    EXPECT_TRUE(valuesKeptInMemory(store));
  } else {
    // Root ignores folder permissions, so the store is opened by a child that gave root up.
    EXPECT_EXIT(
        {
          if (::setegid(65534) != 0 || ::seteuid(65534) != 0) std::_Exit(2);
          SettingsStore store = SettingsStore::Open(Folder());
          std::_Exit(valuesKeptInMemory(store) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "not writable");
  }
  // Without write permission the files in the folder could not be deleted afterwards, unless by
  // root.
  fs::permissions(Folder(), fs::perms::owner_all);
}

TEST_F(SettingsStoreTest, FailedSaveIsReportedOnceAndRetriedOnNextChange) {
  // A subfolder, so that it can be removed beneath the open store while the fixture's own folder
  // stays.
  SettingsStore store = SettingsStore::Open(Folder() / "data");
  std::filesystem::remove_all(Folder() / "data");

  ::testing::internal::CaptureStderr();
  store.SetInt("A", 1);
  store.SetInt("B", 2);
  std::string printed = ::testing::internal::GetCapturedStderr();
  // Two changes failed, yet there is one line: a repeated failure stays quiet until a save has
  // worked again.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("cannot save"), std::string::npos) << printed;
  EXPECT_FALSE(store.IsPersistent());

  std::filesystem::create_directories(Folder() / "data");
  ::testing::internal::CaptureStderr();
  // A save writes all values, not just the latest change, so this one also brings A and B to the
  // disk. IsPersistent turns true again with it.
  store.SetInt("C", 3);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(store.IsPersistent());
  auto ints = nlohmann::json::parse(ReadText(Folder() / "data" / "settings.json"))["ints"];
  EXPECT_EQ(ints, nlohmann::json::parse(R"({"A":1,"B":2,"C":3})"));
}

TEST_F(SettingsStoreTest, WrittenBehindChangesReachTheDiskAtFlushAndAtExit) {
  auto onDisk = [&] { return nlohmann::json::parse(ReadText(File()))["ints"]; };
  {
    SettingsStore store = SettingsStore::Open(Folder());
    store.SetInt("A", 1);  // written through
    store.SetWriteBehind(true);
    store.SetInt("A", 2);
    store.SetInt("B", 3);
    EXPECT_EQ(store.GetInt("A"), 2);
    // Reads the file before the flush: it must still hold the value from before write-behind was
    // turned on.
    EXPECT_EQ(onDisk(), nlohmann::json::parse(R"({"A":1})")) << "written before the flush";
    store.Flush();
    ASSERT_TRUE(store.Save());  // waits for the writer, then writes the same values
    EXPECT_EQ(onDisk(), nlohmann::json::parse(R"({"A":2,"B":3})"));
    // Many flushes in a row: the last values win.
    for (int i = 0; i < 200; ++i) {
      // Flush is called without waiting for the write in between, so values may be skipped on
      // disk. The last one, 199, must not be lost or overtaken by an older one.
      store.SetInt("A", i);
      store.Flush();
    }
    store.DeleteKey("B");
    store.SetInt("C", 7);  // handed over by the destructor, which waits for the write
  }
  // The store is destroyed at the end of the scope above, so both the deletion of B and the new C
  // must be in the file by now.
  EXPECT_EQ(onDisk(), nlohmann::json::parse(R"({"A":199,"C":7})"));
  EXPECT_TRUE(EntriesStartingWith(Folder(), "settings.json.tmp").empty());

  // A store moved over another: the other's pending change reaches its file first.
  {
    SettingsStore a = SettingsStore::Open(Folder());
    a.SetWriteBehind(true);
    a.SetInt("A", 500);
    // No flush came before, so 500 exists only in memory here. The assignment has to finish the
    // write before it returns, since the file is read right after it.
    a = SettingsStore::InMemory();
    EXPECT_EQ(onDisk()["A"], 500);
  }
}

// The writer thread gets a copy of the values in room kept from one write to the next: what it
// writes must be the text a write-through save makes, also for fewer keys than the last write.
TEST_F(SettingsStoreTest, WrittenBehindTextIsTheWrittenThroughText) {
  // The last round's key holds a control character and a byte that is not valid UTF-8, which need
  // special treatment in JSON text. The empty round checks that nothing of the round before is
  // left in the copy.
  const std::vector<std::vector<std::pair<std::string, int32_t>>> rounds = {
      {{"a long key that does not fit a short string", 1}, {"B", -2}, {"C", INT32_MAX}},
      {{"B", 5}},  // fewer keys than the copy already holds
      {},
      {{"\x01 control and \xff stray byte", INT32_MIN}, {"Z", 0}},
  };
  // A folder of its own keeps the two stores from writing the same file.
  const std::filesystem::path behindFolder = Folder() / "behind";
  SettingsStore behind = SettingsStore::Open(behindFolder);
  int saves = 0;
  behind.SetSavedListener([&] { ++saves; });
  behind.SetWriteBehind(true);
  for (size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE(r);
    SettingsStore through = SettingsStore::Open(Folder());
    through.DeleteAll();
    for (const auto& [key, value] : rounds[r]) through.SetInt(key, value);

    behind.DeleteAll();
    for (const auto& [key, value] : rounds[r]) behind.SetInt(key, value);
    // Taken before the flush, since that flush may already announce a finished write. Later
    // flushes are what raise the count, so the loop below has to keep calling Flush; sleeping
    // alone would never end it early.
    const int before = saves;
    behind.Flush();
    // The writer is left running between rounds; its outcome is taken at a later flush.
    for (int i = 0; i < 10000 && saves == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      behind.Flush();
    }
    ASSERT_GT(saves, before) << "the write did not end";
    // Compared as text and not as parsed JSON, so spacing, key order and escapes have to agree as
    // well.
    EXPECT_EQ(ReadText(behindFolder / SettingsStore::FILE_NAME), ReadText(File()));
  }
}

TEST_F(SettingsStoreTest, WrittenBehindFailureIsReportedOnceAtAFlushAndRetried) {
  SettingsStore store = SettingsStore::Open(Folder() / "data");
  store.SetWriteBehind(true);
  // Removed after opening, so the store starts out persistent and the first failure happens on the
  // writer thread.
  std::filesystem::remove_all(Folder() / "data");
  ::testing::internal::CaptureStderr();
  store.SetInt("A", 1);
  store.Flush();
  store.SetInt("B", 2);
  store.Flush();
  // Save waits for the writer and tries again itself. Together with the flushes around it this
  // gives several failures, which must still add up to one printed line.
  EXPECT_FALSE(store.Save());
  store.Flush();
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("cannot save"), std::string::npos) << printed;
  EXPECT_FALSE(store.IsPersistent());

  std::filesystem::create_directories(Folder() / "data");
  ::testing::internal::CaptureStderr();
  store.SetInt("C", 3);
  store.Flush();
  EXPECT_TRUE(store.Save());
  printed = ::testing::internal::GetCapturedStderr();
  // After a reported failure the first success is reported too, so the user knows that the values
  // are on disk after all.
  EXPECT_NE(printed.find("saved to"), std::string::npos) << printed;
  EXPECT_TRUE(store.IsPersistent());
  auto ints = nlohmann::json::parse(ReadText(Folder() / "data" / "settings.json"))["ints"];
  EXPECT_EQ(ints, nlohmann::json::parse(R"({"A":1,"B":2,"C":3})"));
}

TEST_F(SettingsStoreTest, SavedListenerHearsEverySaveThatReachedTheDiskOnly) {
  SettingsStore store = SettingsStore::Open(Folder() / "data");
  int saved = 0;
  store.SetSavedListener([&] { ++saved; });
  store.SetInt("A", 1);
  store.SetInt("A", 1);  // unchanged: no save
  store.DeleteKey("A");
  // Two saves: the first SetInt and the DeleteKey. Setting the same value again must not count.
  EXPECT_EQ(saved, 2);

  std::filesystem::remove_all(Folder() / "data");
  ::testing::internal::CaptureStderr();
  store.SetInt("B", 2);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(saved, 2) << "a failed save is not announced";

  // Written behind, a save is heard at the flush that finds it done (or at Save).
  std::filesystem::create_directories(Folder() / "data");
  store.SetWriteBehind(true);
  store.SetInt("D", 4);
  EXPECT_EQ(saved, 2) << "only marked, not yet written";
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(store.Save());
  ::testing::internal::GetCapturedStderr();
  // A lower bound, as the test does not fix how many writes Save needs to bring D to the disk.
  EXPECT_GE(saved, 3);

  const int before = saved;
  SettingsStore memory = SettingsStore::InMemory();
  // Shares the counter with the first store, so a save announced by either one would show up in
  // the comparison with before.
  memory.SetSavedListener([&] { ++saved; });
  memory.SetInt("C", 3);
  EXPECT_EQ(saved, before) << "a memory-only store saves nothing";
}

TEST_F(SettingsStoreTest, NoFolderGivesMemoryOnlyStore) {
  ::testing::internal::CaptureStderr();
  // An empty path is a problem worth a message, while InMemory asks for the same kind of store on
  // purpose and stays quiet.
  SettingsStore store = SettingsStore::Open({});
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(store.IsPersistent());

  ::testing::internal::CaptureStderr();
  SettingsStore quiet = SettingsStore::InMemory();
  quiet.SetInt("A", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(quiet.GetInt("A"), 1);
  EXPECT_FALSE(quiet.IsPersistent());
}

}  // namespace
}  // namespace engine
