// Routines that await tweens: chains keep their time, kills resume, gone owners never resume.
#include "engine/tween/tween_await.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "engine/core/core.h"
#include "engine/tween/tween.h"

namespace engine {
namespace {

// Frames of uneven, unrelated lengths, so no step ends on a frame boundary by luck.
class UnevenClock final : public Clock {
 public:
  double NextFrameSeconds() override {
    static constexpr double STEPS[] = {0.0131, 0.0297, 0.0071, 0.0413, 0.0189};
    return STEPS[_next++ % std::size(STEPS)];
  }

 private:
  size_t _next = 0;
};

EngineConfig UnevenFrames() {
  EngineConfig config;
  config.clock = std::make_unique<UnevenClock>();
  return config;
}

struct StepEnd {
  double at;  // game time of the frame the step ended in
  float leftover;
};

class Chain : public Component {
 public:
  std::vector<StepEnd> ends;
  int resumed = 0;

  // Each step is a fresh tween made after the previous one ended.
  Routine Run(Node& node, std::vector<float> durations) {
    for (float d : durations) {
      const float leftover = co_await Tween::MoveX(node, node.Position().x + 1.f, d);
      ends.push_back({Time::GameTime(), leftover});
    }
  }
  Routine AwaitOne(TweenHandle tween) {
    ends.push_back({Time::GameTime(), co_await tween});
    ++resumed;
  }
  // Counts into the caller's number, which outlives this component.
  static Routine CountResume(TweenHandle tween, int* resumes) {
    co_await tween;
    ++*resumes;
  }
};

class TweenAwaitTest : public ::testing::Test {
 protected:
  Engine engine{UnevenFrames()};
  TweenManager& tweens = engine.AddSystem(std::make_unique<TweenManager>());
  Node& node = engine.GetScene().CreateNode("mover");
  Chain& chain = node.AddComponent<Chain>();
};

TEST_F(TweenAwaitTest, AChainOfTweensEndsAtTheSumOfTheirDurations) {
  // Steps longer and shorter than a frame; the 4 ms ones end inside the time another left over.
  const std::vector<float> durations = {0.1f, 0.25f, 0.004f, 0.05f, 0.33f, 0.004f, 0.2f};
  chain.StartRoutine(chain.Run(node, durations));
  double sum = 0;
  for (int f = 0; f < 200 && chain.ends.size() < durations.size(); ++f) engine.Frame();
  ASSERT_EQ(chain.ends.size(), durations.size());
  for (size_t i = 0; i < durations.size(); ++i) {
    sum += durations[i];
    SCOPED_TRACE(i);
    // Each step ends in the first frame at or past the running sum; what it ran past is carried.
    EXPECT_NEAR(chain.ends[i].at - chain.ends[i].leftover, sum, 1e-4);
    EXPECT_GE(chain.ends[i].leftover, 0.f);
    EXPECT_LT(chain.ends[i].leftover, 0.0413f + 1e-4f);
  }
  EXPECT_NEAR(node.Position().x, static_cast<float>(durations.size()), 1e-5f);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenAwaitTest, KilledOrAlreadyEndedTweensResumeTheRoutineWithNoLeftover) {
  struct Case {
    const char* name;
    bool complete;     // kill with completion
    bool endedBefore;  // the tween is over before it is awaited
    float expectedX;
  };
  const Case cases[] = {
      {"killed", false, false, -1.f},  // stays partway
      {"completed by a kill", true, false, 5.f},
      {"ended before the wait", true, true, 5.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node.SetPosition({0, 0, 0});
    chain.ends.clear();
    chain.resumed = 0;
    TweenHandle move = Tween::MoveX(node, 5.f, 1.f).SetEase(Ease::Linear);
    if (c.endedBefore) move.Kill(c.complete);
    chain.StartRoutine(chain.AwaitOne(move));
    engine.Frames(3);
    EXPECT_EQ(chain.resumed, c.endedBefore ? 1 : 0);
    if (!c.endedBefore) move.Kill(c.complete);
    ASSERT_EQ(chain.resumed, 1);
    EXPECT_EQ(chain.ends[0].leftover, 0.f);
    if (c.expectedX >= 0.f) {
      EXPECT_FLOAT_EQ(node.Position().x, c.expectedX);
    } else {
      EXPECT_GT(node.Position().x, 0.f);
      EXPECT_LT(node.Position().x, 5.f);
    }
  }
}

TEST_F(TweenAwaitTest, ARoutineWhoseOwnerIsDestroyedNeverResumes) {
  Node& other = engine.GetScene().CreateNode("other");
  Chain& owner = other.AddComponent<Chain>();
  int resumes = 0;
  TweenHandle move = Tween::MoveX(node, 5.f, 0.2f);
  owner.StartRoutine(Chain::CountResume(move, &resumes));
  engine.Frame();
  engine.GetScene().Destroy(other);
  engine.Frames(30);  // the tween ends on its own meanwhile
  EXPECT_FALSE(move.IsValid());
  EXPECT_EQ(resumes, 0);
  EXPECT_EQ(engine.Routines().RunningCount(), 0u);
  // And a routine waiting on a node that is destroyed resumes (its tween stops quietly).
  Node& doomed = engine.GetScene().CreateNode("doomed");
  chain.StartRoutine(chain.AwaitOne(Tween::MoveX(doomed, 5.f, 1.f)));
  engine.GetScene().Destroy(doomed);
  engine.Frames(2);
  EXPECT_EQ(chain.resumed, 1);
}

}  // namespace
}  // namespace engine
