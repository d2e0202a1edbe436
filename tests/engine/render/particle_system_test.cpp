/*
 * Runs particle systems frame by frame and counts what they hold, covering emission by rate and
 * burst, stopping, the particle cap, shapes, gravity and activation. Most tests take a silent
 * system from the fixture, switch on the one feature they need, call Play and advance the engine;
 * others add particles directly with Emit. The counts rest on a step of 1/60 s, so 30 frames make
 * half a second. Time scale is static state, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine {
namespace {

class ParticleTest : public ::testing::Test {
 protected:
  // Gives a system that emits nothing until told to. The 10 s lifetime outlasts the longest run
  // here, 120 frames or 2 s, so unless a test shortens it the particle count equals the number
  // emitted.
  ParticleSystem& Make(Node* parent = nullptr) {
    Node& n = engine.GetScene().CreateNode("fx", parent);
    auto& ps = n.AddComponent<ParticleSystem>();
    ps.playOnAwake = false;
    ps.startLifetime = 10.f;
    ps.emission.rateOverTime = 0.f;
    return ps;
  }
  Engine engine;
};

TEST_F(ParticleTest, RateOverTimeEmitsRateTimesSeconds) {
  struct Case {
    float rate;
    int frames;
    int expect;
  } cases[] = {{10, 60, 10}, {10, 6, 1}, {104.2f, 60, 104}, {0, 120, 0}, {60, 1, 1}};
  // Systems from earlier cases stay in the scene and keep running, but each count is read from the
  // case's own system. A fraction of a particle is not emitted: 104.2 per second over one second
  // gives 104.
  for (const auto& c : cases) {
    auto& ps = Make();
    ps.emission.rateOverTime = c.rate;
    ps.Play();
    engine.Frames(c.frames);
    EXPECT_EQ(ps.ParticleCount(), c.expect) << c.rate << "/s for " << c.frames << " frames";
  }
}

TEST_F(ParticleTest, RateMultiplierIsTheRateAndZeroStopsEmission) {
  auto& ps = Make();
  ps.emission.rateOverTime = 50;
  ps.emission.SetRateOverTimeMultiplier(0);
  ps.Play();
  engine.Frames(60);
  EXPECT_EQ(ps.ParticleCount(), 0);
  // The multiplier replaces the rate and doesn't scale it: 30 here means 30 per second, not 50 *
  // 30. Nothing is saved up during the silent second either, so the next 60 frames give exactly
  // 30.
  ps.emission.SetRateOverTimeMultiplier(30);
  EXPECT_EQ(ps.emission.rateOverTime, 30.f);
  engine.Frames(60);
  EXPECT_EQ(ps.ParticleCount(), 30);
}

TEST_F(ParticleTest, BurstFiresOncePerCycleAtItsTime) {
  auto& ps = Make();
  ps.duration = 1.f;
  ps.looping = true;
  ps.emission.bursts = {{0.f, 5}, {0.5f, 3}};
  ps.Play();
  engine.Frame();
  EXPECT_EQ(ps.ParticleCount(), 5);
  engine.Frames(29);  // 0.5 s
  EXPECT_EQ(ps.ParticleCount(), 8);
  engine.Frames(30);  // the cycle ends; the next one's time-0 burst comes with its first step
  engine.Frame();
  EXPECT_EQ(ps.ParticleCount(), 13);
}

TEST_F(ParticleTest, NonLoopingSystemStopsEmittingAndEndsWhenParticlesDie) {
  auto& ps = Make();
  ps.duration = 0.5f;
  ps.looping = false;
  ps.startLifetime = 0.25f;
  ps.emission.bursts = {{0.f, 4}};
  ps.emission.rateOverTime = 20;
  ps.Play();
  // 30 frames use up the 0.5 s duration. Emission is over, but the system counts as playing while
  // its last particles live; they last 0.25 s, or 15 frames, so the 20 frames below outlive them.
  engine.Frames(30);
  EXPECT_FALSE(ps.IsEmitting());
  EXPECT_TRUE(ps.IsPlaying());
  engine.Frames(20);
  EXPECT_EQ(ps.ParticleCount(), 0);
  EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(ParticleTest, StopKeepsParticlesUnlessCleared) {
  auto& ps = Make();
  ps.emission.bursts = {{0.f, 6}};
  ps.Play();
  engine.Frame();
  ps.Stop();
  EXPECT_FALSE(ps.IsPlaying());
  EXPECT_TRUE(ps.IsAlive());
  engine.Frames(5);
  EXPECT_EQ(ps.ParticleCount(), 6);  // no new ones, the old ones live on
  // The first argument includes child systems; the second removes live particles at once, without
  // waiting for a frame.
  ps.Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps.ParticleCount(), 0);
  EXPECT_FALSE(ps.IsAlive());
}

TEST_F(ParticleTest, MaxParticlesCapsTheBufferWithoutGrowingIt) {
  auto& ps = Make();
  ps.maxParticles = 25;
  ps.emission.rateOverTime = 600;
  ps.emission.bursts = {{0.f, 100}};
  ps.Play();
  engine.Frame();
  // Taken after the burst of 100 has already filled the 25 places, so the 300 particles the rate
  // asks for over the next 30 frames meet a full buffer.
  const Particle* storage = ps.Particles().data();
  engine.Frames(30);
  EXPECT_EQ(ps.ParticleCount(), 25);
  EXPECT_EQ(ps.Particles().data(), storage);  // preallocated, never reallocated
  EXPECT_EQ(ps.Particles().capacity(), 25u);
}

TEST_F(ParticleTest, PlayWithChildrenStartsDescendants) {
  auto& parent = Make();
  auto& child = Make(&parent.GetNode());
  auto& loner = Make(&parent.GetNode());
  parent.Play();
  EXPECT_TRUE(child.IsPlaying());
  EXPECT_TRUE(loner.IsPlaying());
  // Passing false limits the call to this system, so the child plays on until the plain Stop below
  // reaches it.
  parent.Stop(false);
  EXPECT_TRUE(child.IsPlaying());
  parent.Stop();
  EXPECT_FALSE(child.IsPlaying());
  parent.Play(false);
  EXPECT_FALSE(child.IsPlaying());
}

TEST_F(ParticleTest, ShapeScaleFlattensEmissionPositions) {
  auto& ps = Make();
  ps.shape.type = ParticleShapeType::Sphere;
  ps.shape.radius = 1.f;
  ps.shape.scale = {3, 2, 0};
  ps.startSpeed = 0.f;
  // Emit places particles without a simulation step, so the positions are those the shape chose.
  // Radius 1 scaled by {3, 2, 0} bounds them by 3 and 2 and flattens z to exactly 0; the lower
  // limits after the loop show that 200 samples really spread out.
  ps.Emit(200);
  float maxX = 0, maxY = 0;
  for (const auto& p : ps.Particles()) {
    EXPECT_EQ(p.position.z, 0.f);
    EXPECT_LE(std::abs(p.position.x), 3.f);
    EXPECT_LE(std::abs(p.position.y), 2.f);
    maxX = std::max(maxX, std::abs(p.position.x));
    maxY = std::max(maxY, std::abs(p.position.y));
  }
  EXPECT_GT(maxX, 2.f);
  EXPECT_GT(maxY, 1.f);
}

TEST_F(ParticleTest, WorldSpaceParticlesStayWhereEmittedAndGravityPulls) {
  auto& ps = Make();
  ps.simulationSpace = ParticleSimulationSpace::World;
  ps.shape.enabled = false;
  ps.startSpeed = 0.f;
  ps.gravityModifier = 1.f;
  ps.GetNode().SetPosition({5, 0, 0});
  ps.Emit(1);
  ps.GetNode().SetPosition({-5, 0, 0});
  // The bound depends on the step: under a gravity of 9.81, a single 0.5 s step that updates speed
  // before position gives -2.45, while many short steps would end near -1.23.
  ps.Simulate(0.5f);
  ASSERT_EQ(ps.ParticleCount(), 1);
  EXPECT_FLOAT_EQ(ps.Particles()[0].position.x, 5.f);
  EXPECT_LT(ps.Particles()[0].position.y, -2.f);
}

TEST_F(ParticleTest, TimeScaleZeroFreezesTheSystem) {
  auto& ps = Make();
  ps.emission.rateOverTime = 60;
  ps.Play();
  Time::SetTimeScale(0.f);
  engine.Frames(30);
  EXPECT_EQ(ps.ParticleCount(), 0);
  // The checks above don't end the test on failure, so this line is reached and later tests run at
  // normal speed.
  Time::SetTimeScale(1.f);
}

TEST_F(ParticleTest, PlayOnAwakeStartsWhenEnabledAndDeactivationClears) {
  Node& n = engine.GetScene().CreateNode("pooled");
  // The node must be inactive before the component is added, or playOnAwake, left at its default
  // here, could start the system before its burst is set.
  n.SetActive(false);
  auto& ps = n.AddComponent<ParticleSystem>();
  ps.emission.bursts = {{0.f, 3}};
  EXPECT_FALSE(ps.IsPlaying());
  n.SetActive(true);
  EXPECT_TRUE(ps.IsPlaying());
  engine.Frame();
  EXPECT_EQ(ps.ParticleCount(), 3);
  n.SetActive(false);
  EXPECT_EQ(ps.ParticleCount(), 0);
}

}  // namespace
}  // namespace engine
