/*
 * Runs a particle effect on the CPU. Update hands the frame's delta to Simulate, which ages and
 * moves the live particles, then advances the cycle clock and emits new ones from bursts and the
 * rate. Emission ends in EmitOne, which draws a start state from the system's own random stream
 * and drops the particle when the buffer is full. Ageing ignores the playing and emitting flags,
 * so particles left by a plain Stop live out their time.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "engine/core/node.h"
#include "engine/time/time.h"

namespace engine {

namespace {
constexpr glm::vec3 GRAVITY{0.f, -9.81f, 0.f};
constexpr float MIN_DURATION = 0.05f;  // keeps a zero duration from spinning the cycle loop
}  // namespace

template <typename Fn>
void ParticleSystem::ForSelfAndChildren(bool withChildren, Fn fn) {
  if (!withChildren) {
    fn(*this);
    return;
  }
  GetNode().ForEachComponentInChildren<ParticleSystem>(fn, true);
}

void ParticleSystem::Awake() {
  // Seeded per instance, not from the global stream, so adding effects never shifts the game's
  // random sequence. The buffer is reserved at the first emission: fields are set after Awake.
  _random.Seed(0x5EED0000ull + static_cast<uint64_t>(GetInstanceID()));
}

void ParticleSystem::OnEnable() {
  _membership.Join(*this, RenderKind::ParticleSystem);
  if (playOnAwake) Play(false);
}

// An inactive system shows nothing; clearing it lets a pooled copy start fresh next time.
void ParticleSystem::OnDisable() {
  _membership.Leave();
  Stop(false, ParticleStopBehavior::StopEmittingAndClear);
}

// The clamp to zero comes first because a negative limit cast to size_t would become huge.
// Lowering the limit below the live count drops the particles at the end of the buffer.
void ParticleSystem::Reserve() {
  maxParticles = std::max(maxParticles, 0);
  if (_particles.capacity() < static_cast<size_t>(maxParticles))
    _particles.reserve(static_cast<size_t>(maxParticles));
  if (_particles.size() > static_cast<size_t>(maxParticles))
    _particles.resize(static_cast<size_t>(maxParticles));
}

// A system that is still emitting is left alone, so a repeated call does not restart it. One that
// has stopped emitting begins a new cycle and keeps its old particles.
void ParticleSystem::Play(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
    if (s._playing && s._emitting) return;
    s._playing = true;
    s._emitting = true;
    s._time = 0.f;
    s._emitCarry = 0.f;
    s._cycleStartPending = true;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  ForSelfAndChildren(withChildren, [behavior](ParticleSystem& s) {
    s._playing = false;
    s._emitting = false;
    s._time = 0.f;
    s._emitCarry = 0.f;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) s._particles.clear();
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& s) { s._particles.clear(); });
}

void ParticleSystem::Emit(int32_t count) {
  Reserve();
  for (int32_t i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  if (_particles.size() >= static_cast<size_t>(maxParticles)) return;
  glm::vec3 pos(0.f), dir(0.f, 0.f, 1.f);
  if (shape.enabled) {
    switch (shape.type) {
      case ParticleShapeType::Sphere: {
        pos = _random.InsideUnitSphere() * shape.radius;
        float len = glm::length(pos);
        dir = len > 1e-6f ? pos / len : _random.OnUnitSphere();
        break;
      }
      case ParticleShapeType::Cone: {
        float a = _random.Range(0.f, 6.2831853f);
        float rr = std::sqrt(_random.Value());  // uniform over the disc
        glm::vec2 radial(std::cos(a), std::sin(a));
        pos = glm::vec3(radial * rr * shape.radius, 0.f);
        // The same rr sets offset and tilt, so paths fan out from the axis: with angle 25, rr 0
        // goes straight along +z, rr 0.5 tilts 12.5 degrees and the rim the full 25.
        float tilt = glm::radians(std::clamp(shape.angle, 0.f, 90.f)) * rr;
        dir = glm::vec3(radial * std::sin(tilt), std::cos(tilt));
        break;
      }
      case ParticleShapeType::Box:
        pos = {_random.Range(-0.5f, 0.5f), _random.Range(-0.5f, 0.5f), _random.Range(-0.5f, 0.5f)};
        break;
    }
    pos *= shape.scale;
  }
  Particle p;
  float speed = startSpeed.Evaluate(_random);
  if (simulationSpace == ParticleSimulationSpace::World) {
    const Node& n = GetNode();
    // The node's transform is applied once, at birth, so moving the node later does not carry the
    // particle along.
    p.position = n.TransformPoint(pos);
    p.velocity = n.TransformDirection(dir) * speed;
  } else {
    p.position = pos;
    p.velocity = dir * speed;
  }
  p.lifetime = std::max(startLifetime.Evaluate(_random), 1e-4f);
  p.size = startSize.Evaluate(_random);
  if (colorPalette.empty()) {
    p.color = startColor.Evaluate(_random);
  } else {
    const float pick = _random.Range(0.f, static_cast<float>(colorPalette.size()));
    // With three colours a pick of 2.7 gives index 2; the min covers a pick of exactly 3.
    p.color = colorPalette[std::min(static_cast<size_t>(pick), colorPalette.size() - 1)];
  }
  p.rotation = startRotation.Evaluate(_random);
  p.angularVelocity = angularVelocity.Evaluate(_random);
  _particles.push_back(p);
}

void ParticleSystem::Update() {
  Simulate(useUnscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime());
}

void ParticleSystem::Simulate(float dt) {
  if (dt < 0.f) dt = 0.f;
  Reserve();

  // Age and move what is alive; the dead are swapped out (order does not matter to drawing).
  glm::vec3 gravity = GRAVITY * gravityModifier;
  // Local particles live in the node's frame, so gravity is turned into that frame to keep pulling
  // down the world however the node is rotated.
  if (simulationSpace == ParticleSimulationSpace::Local && gravityModifier != 0.f)
    gravity = GetNode().InverseTransformDirection(gravity);
  for (size_t i = 0; i < _particles.size();) {
    Particle& p = _particles[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The last particle takes this slot and i stays put, so the moved one is still aged in this
      // pass.
      p = _particles.back();
      _particles.pop_back();
      continue;
    }
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
    ++i;
  }

  if (_emitting) {
    float cycle = std::max(duration, MIN_DURATION);
    float remaining = dt;
    // Each pass covers one stretch of a cycle: when looping with duration 5, _time 4 and dt 7, the
    // passes take 1, 5 and 1 seconds and leave _time at 1.
    while (true) {
      float start = _time;
      float step = std::min(remaining, cycle - start);
      float end = start + step;
      if (emission.enabled) {
        // The window excludes its start, so a burst on the border of two steps fires once. At a
        // cycle's start it is included, or bursts at time 0 would be lost.
        for (const auto& b : emission.bursts)
          if ((_cycleStartPending ? b.time >= start : b.time > start) && b.time <= end)
            Emit(b.count);
        _emitCarry += std::max(emission.rateOverTime, 0.f) * step;
        // A hair of slack so ten steps of a tenth make one, despite float rounding.
        auto n = static_cast<int32_t>(std::floor(_emitCarry + 1e-4f));
        if (n > 0) {
          // At rate 10 and steps of 0.25 s, the carry reaches 2.5, emits 2 and keeps 0.5, then
          // reaches 3 and emits 3.
          _emitCarry -= static_cast<float>(n);
          Emit(n);
        }
      }
      _cycleStartPending = false;
      remaining -= step;
      _time = end;
      if (_time < cycle) break;
      if (!looping) {
        _emitting = false;
        break;
      }
      _time = 0.f;
      _cycleStartPending = true;
      if (remaining <= 0.f) break;  // the new cycle's time-0 bursts fire on the next step
    }
  }
  if (_playing && !_emitting && _particles.empty()) _playing = false;
}

}  // namespace engine
