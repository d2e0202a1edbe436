#pragma once
// Frame timing shared by the whole engine: one frame loop, one clock, read everywhere.
#include <cstdint>
#include <memory>

namespace engine {

// Where real time comes from. The frame loop asks it once per frame.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double NextFrameSeconds() = 0;  // real seconds since the previous call
};

// Exactly 1/rate seconds per frame: tests and headless runs replay bit for bit.
class DeterministicClock final : public Clock {
 public:
  explicit DeterministicClock(double framesPerSecond = 60.0) : _step(1.0 / framesPerSecond) {}
  double NextFrameSeconds() override { return _step; }

 private:
  double _step;
};

// Wall-clock time (steady clock), for windowed play.
class RealClock final : public Clock {
 public:
  RealClock();
  double NextFrameSeconds() override;

 private:
  int64_t _last;
};

// The timing values of the current frame. Written only by the frame loop.
class Time {
 public:
  static float DeltaTime() { return static_cast<float>(_s.delta); }  // scaled
  static float UnscaledDeltaTime() { return static_cast<float>(_s.unscaledDelta); }
  static float FixedDeltaTime() { return static_cast<float>(_s.fixedDelta); }
  static double GameTime() { return _s.gameTime; }       // scaled seconds since start
  static double RealTime() { return _s.realTime; }       // unscaled seconds since start
  static double FixedTime() { return _s.fixedTime; }     // scaled time of the last physics step
  static int64_t FrameCount() { return _s.frameCount; }  // frames begun since start
  static float TimeScale() { return _s.timeScale; }
  static void SetTimeScale(float scale) { _s.timeScale = scale < 0.f ? 0.f : scale; }
  static int TargetFrameRate() { return _s.targetFrameRate; }
  static void SetTargetFrameRate(int fps) { _s.targetFrameRate = fps; }
  static bool InFixedStep() { return _s.inFixedStep; }

  // Frame-loop side.
  struct State {
    double delta = 0, unscaledDelta = 0, fixedDelta = 1.0 / 60.0;
    double gameTime = 0, realTime = 0, fixedTime = 0;
    int64_t frameCount = 0;
    float timeScale = 1.f;
    int targetFrameRate = 60;
    bool inFixedStep = false;
  };
  static State& Mutable() { return _s; }
  static void Reset() { _s = State{}; }

 private:
  static State _s;
};

}  // namespace engine
