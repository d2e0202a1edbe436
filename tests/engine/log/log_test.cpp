// The engine log's echo: the game's named moments reach stderr only when diagnostics are at
// debug level or lower; they are always kept for the control interface, the newest ones in a ring.
#include "engine/log/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LogTest, NamedMomentsAreEchoedOnlyAtDebugLevel) {
  struct Case {
    engine::LogLevel level;
    bool echoed;
  };
  const Case cases[] = {{engine::LogLevel::Trace, true},
                        {engine::LogLevel::Debug, true},
                        {engine::LogLevel::Info, false},
                        {engine::LogLevel::Warning, false},
                        {engine::LogLevel::Off, false}};
  engine::Log::SetEcho(true);
  for (const Case& c : cases) {
    engine::Log::Clear();
    engine::Log::SetLevel(c.level);
    testing::internal::CaptureStderr();
    engine::Log::Write("Level Started");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err == "Level Started\n", c.echoed) << static_cast<int>(c.level) << ": " << err;
    EXPECT_TRUE(engine::Log::Contains("Level Started"));
  }
  engine::Log::SetEcho(false);
  engine::Log::SetLevel(engine::LogLevel::Warning);
}

TEST(LogTest, TheRingKeepsTheNewestLinesOldestFirstAndCountsAll) {
  engine::Log::Clear();
  constexpr size_t extra = 10;
  const size_t written = engine::LogLines::SLOTS + extra;
  // Some texts longer than a slot's room: they still read back whole.
  auto text = [](size_t i) {
    return "line " + std::to_string(i) + (i % 7 == 0 ? std::string(100, 'x') : std::string());
  };
  for (size_t i = 0; i < written; ++i) engine::Log::Write(text(i));
  const engine::LogLines& lines = engine::Log::Lines();
  ASSERT_EQ(lines.size(), engine::LogLines::SLOTS);
  EXPECT_EQ(engine::Log::TotalLines(), static_cast<int64_t>(written));
  EXPECT_EQ(lines[0].text, text(extra));
  EXPECT_EQ(lines.back().text, text(written - 1));
  size_t i = extra;
  for (const engine::LogLine& line : lines) EXPECT_EQ(line.text, text(i++));
  EXPECT_EQ(i, written);
  EXPECT_FALSE(engine::Log::Contains(text(extra - 1)));
  EXPECT_TRUE(engine::Log::Contains(text(extra)));

  engine::Log::Clear();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.begin(), lines.end());
  engine::Log::Write("after a clear");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "after a clear");
  engine::Log::Clear();
}

}  // namespace
