// The frames of a pick-up, a drag and a drop allocate nothing once the process is warm. A whole
// level is played twice with the level bot, each time in a new game (the first play fills what
// the process keeps from one game to the next: routine frames, Bullet's memory, shared waits),
// and every heap allocation the frames of the second play make is counted by what the player did
// in them, with the phases the game benchmark reports. The section's finishing drop and the
// level's completion build and show things; the benchmark measures them, this test does not.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/control/control_session.h"
#include "app/control/frame_phases.h"
#include "app/control/level_run.h"
#include "app/game_setup.h"
#include "app/options.h"
#include "bench/common/allocation_counter.h"
#include "engine/log/log.h"
#include "engine/time/time.h"

namespace {

using Phases = app::control::FramePhases;

// Counts the allocations of each frame by phase and remembers the first frames that made any.
class PhaseCounter final : public app::control::FrameWatcher {
 public:
  explicit PhaseCounter(const app::control::EventRecord& events) : phases(events) {}
  Phases phases;
  std::array<size_t, Phases::PHASES> frames{}, allocations{};

  void BeforeFrame() override {
    phases.Begin();
    _before = bench::Allocations();
  }
  void AfterFrame(double) override {
    const size_t made = bench::Allocations() - _before;  // what follows runs between frames
    const Phases::Phase phase = phases.End();
    ++frames[phase];
    allocations[phase] += made;
    if (made > 0 && _listed[phase]++ < 8)
      _offenders[phase] +=
          " frame " + std::to_string(engine::Time::FrameCount()) + ": " + std::to_string(made);
  }
  const std::string& Offenders(Phases::Phase phase) const { return _offenders[phase]; }

 private:
  size_t _before = 0;
  std::array<int, Phases::PHASES> _listed{};
  std::array<std::string, Phases::PHASES> _offenders;
};

class FrameAllocationsTest : public ::testing::TestWithParam<int> {};

TEST_P(FrameAllocationsTest, PickUpDragAndDropAllocateNothingOnceWarm) {
  engine::Log::SetEcho(false);
  const std::string content = std::string(COLDCELLS_SOURCE_DIR) + "/content";
  for (int play = 1; play <= 2; ++play) {
    SCOPED_TRACE("play " + std::to_string(play));
    app::AppOptions options;
    options.headless = true;
    options.contentDir = content;
    const std::filesystem::path data =
        std::filesystem::path(FRAMES_WORK_DIR) / ("level" + std::to_string(GetParam()));
    std::filesystem::remove_all(data);
    options.dataDir = data.string();
    app::GameSetup game(options);
    app::control::ControlSession session(game.GetEngine());
    ASSERT_TRUE(game.LoadMainScene());
    PhaseCounter counter(session.Events());
    session.SetFrameWatcher(&counter);
    std::string error;
    ASSERT_TRUE(app::control::PlayLevel(session, content, GetParam(), &counter.phases, error))
        << error;
    session.SetFrameWatcher(nullptr);
    if (play == 1) continue;
    for (Phases::Phase phase : {Phases::PICK_UP, Phases::DRAG, Phases::DROP}) {
      EXPECT_GT(counter.frames[phase], 0u) << Phases::NAMES[phase];
      EXPECT_EQ(counter.allocations[phase], 0u)
          << Phases::NAMES[phase] << " frames allocated:" << counter.Offenders(phase);
    }
    EXPECT_GT(counter.frames[Phases::SECTION_FINISH], 0u);
  }
}

// level_01, and level_08 with the most groceries and drags.
INSTANTIATE_TEST_SUITE_P(Levels, FrameAllocationsTest, ::testing::Values(0, 9),
                         [](const auto& info) { return "Index" + std::to_string(info.param); });

}  // namespace
