// The engine log's echo: the game's named moments reach stderr only when diagnostics are at
// debug level or lower; they are always kept for the control interface.
#include "engine/log/log.h"

#include <gtest/gtest.h>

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

}  // namespace
