/*
 * Checks when coroutines started on a component run, wait and end. Host holds small routines that
 * report through a list or a counter owned by the test, and the tests step the engine a known
 * number of frames and compare. A frame lasts 1/60 s, so waits in seconds turn into exact frame
 * counts. The last tests place the waits for end of frame and physics step among FixedUpdate and
 * LateUpdate.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/core.h"

namespace {

using engine::Component;
using engine::Engine;
using engine::Routine;
using engine::Time;

class Host : public Component {
 public:
  std::vector<int64_t> frames;  // frames in which a step ran

  // Logs before it waits, so the first entry is made inside StartRoutine. It never returns; it
  // ends with its host.
  Routine EveryFrame() {
    for (;;) {
      frames.push_back(Time::FrameCount());
      co_await engine::NextFrame{};
    }
  }
  // The counter is written when the wait is over, so it must outlive the routine. With real set,
  // the wait ignores the time scale.
  Routine After(float seconds, bool real, int* fired) {
    if (real)
      co_await engine::WaitRealSeconds{seconds};
    else
      co_await engine::WaitSeconds{seconds};
    ++*fired;
  }
  Routine Child(std::vector<int>* log) {
    log->push_back(2);
    co_await engine::NextFrame{};
    log->push_back(3);
  }
  // The numbers give the expected order: 1 here, 2 and 3 on either side of the child's wait, and 4
  // once the child has finished.
  Routine Parent(std::vector<int>* log) {
    log->push_back(1);
    co_await Child(log);
    log->push_back(4);
  }
  Routine Immediate(std::vector<int>* log) {
    log->push_back(1);
    // Makes the function a coroutine although it never waits.
    co_return;
  }
  Routine ParentOfImmediate(std::vector<int>* log) {
    co_await Immediate(log);
    log->push_back(2);
  }
  // Works only when started under the name "self". The stop does not cut the running step short;
  // the routine is just not resumed after its next wait.
  Routine StopsItself(int* after) {
    StopRoutine("self");
    co_await engine::NextFrame{};
    ++*after;
  }
};

// Each member is initialized from the one above it, so their order matters.
class RoutineTest : public ::testing::Test {
 protected:
  Engine engine;
  engine::Node& node = engine.GetScene().CreateNode("host");
  Host& host = node.AddComponent<Host>();
};

TEST_F(RoutineTest, RunsAtOnceToFirstWaitThenOncePerFrame) {
  host.StartRoutine(host.EveryFrame());
  EXPECT_EQ(host.frames, (std::vector<int64_t>{0}));
  engine.Frames(3);
  EXPECT_EQ(host.frames, (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST_F(RoutineTest, SecondsWaitCountsFramesExactly) {
  int fired = 0;
  host.StartRoutine(host.After(0.5f, false, &fired));
  engine.Frames(29);
  EXPECT_EQ(fired, 0);
  engine.Frame();  // 30 frames at 1/60 s
  EXPECT_EQ(fired, 1);
  // 0.1 s is 6 frames: nothing after 5, done on the sixth.
  host.StartRoutine(host.After(0.1f, false, &fired));
  engine.Frames(5);
  EXPECT_EQ(fired, 1);
  engine.Frame();
  EXPECT_EQ(fired, 2);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaitsOnly) {
  int scaled = 0, real = 0;
  host.StartRoutine(host.After(0.2f, false, &scaled));
  host.StartRoutine(host.After(0.2f, true, &real));
  Time::SetTimeScale(0.f);
  // 60 frames are far more than the 12 that 0.2 s needs, so the real wait ends. The scaled one
  // makes no progress and still needs its full 12 frames afterwards.
  engine.Frames(60);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(real, 1);
  Time::SetTimeScale(1.f);
  engine.Frames(12);
  EXPECT_EQ(scaled, 1);
}

TEST_F(RoutineTest, StopByNameStopsEveryCopy) {
  int fired = 0;
  host.StartRoutine(host.After(0.1f, false, &fired), "Look");
  host.StartRoutine(host.After(0.1f, false, &fired), "Look");
  host.StartRoutine(host.After(0.1f, false, &fired), "Other");
  EXPECT_EQ(engine.Routines().CountNamed(&host, "Look"), 2u);
  host.StopRoutine("Look");
  engine.Frames(10);
  // Only "Other" is left to fire; 10 frames cover its 6.
  EXPECT_EQ(fired, 1);
}

TEST_F(RoutineTest, DeactivationAndDestructionEndRoutines) {
  int fired = 0;
  host.StartRoutine(host.After(0.1f, false, &fired));
  // Going inactive ends the routine for good, whereas disabling only the component, as a later
  // test shows, lets it run on.
  node.SetActive(false);
  node.SetActive(true);  // reactivating does not bring it back
  engine.Frames(10);
  EXPECT_EQ(fired, 0);
  host.StartRoutine(host.After(0.1f, false, &fired));
  engine.GetScene().Destroy(node);
  engine.Frames(10);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(engine.Routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, DisablingTheComponentKeepsRoutinesRunning) {
  int fired = 0;
  host.StartRoutine(host.After(0.1f, false, &fired));
  host.SetEnabled(false);
  engine.Frames(10);
  EXPECT_EQ(fired, 1);
}

TEST_F(RoutineTest, StartOnInactiveNodeDoesNothing) {
  int fired = 0;
  node.SetActive(false);
  // The wait is 0 s, so a routine that had been started would have fired within the three frames
  // below.
  EXPECT_FALSE(host.StartRoutine(host.After(0.f, false, &fired)).IsValid());
  node.SetActive(true);
  engine.Frames(3);
  EXPECT_EQ(fired, 0);
}

TEST_F(RoutineTest, AwaitingAChildResumesAfterIt) {
  std::vector<int> log;
  host.StartRoutine(host.Parent(&log));
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  engine.Frame();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
  std::vector<int> log2;
  host.StartRoutine(host.ParentOfImmediate(&log2));
  EXPECT_EQ(log2, (std::vector<int>{1, 2}));
  // With no wait in either routine, both finish inside StartRoutine and no frame is needed.
  EXPECT_EQ(engine.Routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, StoppingItselfEndsAtTheNextWait) {
  int after = 0;
  host.StartRoutine(host.StopsItself(&after), "self");
  engine.Frames(3);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(engine.Routines().RunningCount(), 0u);
}

class FrameStages : public Component {
 public:
  std::vector<std::string> log;
  Routine EndOfFrameThenPhysics() {
    co_await engine::EndOfFrame{};
    log.push_back("end");
    co_await engine::NextPhysicsStep{};
    log.push_back("physics");
  }

 protected:
  void FixedUpdate() override { log.push_back("fixed"); }
  void LateUpdate() override { log.push_back("late"); }
};

TEST(RoutineStages, EndOfFrameAfterLateUpdateAndPhysicsAfterFixedUpdate) {
  Engine engine;
  auto& c = engine.GetScene().CreateNode("n").AddComponent<FrameStages>();
  engine.Frame();
  // Leaves out the first frame, so the log begins with the frame in which the routine waits. Frame
  // one gives fixed, late, end; frame two gives fixed, physics, late.
  c.log.clear();
  c.StartRoutine(c.EndOfFrameThenPhysics());
  engine.Frames(2);
  EXPECT_EQ(c.log, (std::vector<std::string>{"fixed", "late", "end", "fixed", "physics", "late"}));
}

TEST(RoutineStages, PhysicsStepsStopAtTimeScaleZero) {
  Engine engine;
  auto& c = engine.GetScene().CreateNode("n").AddComponent<FrameStages>();
  Time::SetTimeScale(0.f);
  engine.Frames(5);
  EXPECT_EQ(std::count(c.log.begin(), c.log.end(), "fixed"), 0);
  EXPECT_EQ(std::count(c.log.begin(), c.log.end(), "late"), 5);
  Time::SetTimeScale(1.f);
  engine.Frames(5);
  // One step for each of the 5 new frames: the frozen time is not caught up.
  EXPECT_EQ(std::count(c.log.begin(), c.log.end(), "fixed"), 5);
}

}  // namespace
