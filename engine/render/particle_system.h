#pragma once
// ParticleSystem: particles simulated on the CPU in the component's Update, for the backend to
// draw as camera-facing quads. The particle buffer holds `maxParticles` and is allocated when
// that limit changes, never per frame.
//
// Timing: a cycle lasts `duration` seconds of scaled time; bursts fire when the cycle's clock
// passes their time; a looping system starts a new cycle at the end of each, a non-looping one
// stops emitting and stays "playing" until its last particle dies.
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/render/render_membership.h"

namespace engine {

struct MinMaxFloat {  // a constant when min == max, else uniformly random in [min, max]
  float min = 1.f, max = 1.f;
  MinMaxFloat() = default;
  MinMaxFloat(float constant) : min(constant), max(constant) {}
  MinMaxFloat(float lo, float hi) : min(lo), max(hi) {}
  float Evaluate(Random& r) const { return min == max ? min : r.Range(min, max); }
};

struct MinMaxColor {  // a constant when min == max, else a random blend between the two
  Color min = Color::White(), max = Color::White();
  MinMaxColor() = default;
  MinMaxColor(Color constant) : min(constant), max(constant) {}
  MinMaxColor(Color lo, Color hi) : min(lo), max(hi) {}
  Color Evaluate(Random& r) const { return min == max ? min : Color::Lerp(min, max, r.Value()); }
};

struct ParticleBurst {
  float time = 0.f;  // seconds into the cycle
  int32_t count = 10;
};

enum class ParticleShapeType { Sphere, Cone, Box };
enum class ParticleSimulationSpace { Local, World };
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };
enum class ParticleLook { Disc, Square };  // how the backend draws each particle

struct ParticleEmission {
  bool enabled = true;
  float rateOverTime = 10.f;  // particles per second
  std::vector<ParticleBurst> bursts;
  // As in common engines, for a constant rate the "multiplier" is the rate itself: setting it
  // to 104.2 emits 104.2 particles per second.
  float RateOverTimeMultiplier() const { return rateOverTime; }
  void SetRateOverTimeMultiplier(float rate) { rateOverTime = rate; }
};

struct ParticleShape {
  bool enabled = true;
  ParticleShapeType type = ParticleShapeType::Cone;
  float radius = 1.f;    // sphere and cone base
  float angle = 25.f;    // cone half-angle, degrees; the cone opens along local +z
  glm::vec3 scale{1.f};  // scales emission positions (box: the box's size)
};

struct Particle {
  glm::vec3 position{0.f};  // in the simulation space
  glm::vec3 velocity{0.f};
  float age = 0.f, lifetime = 1.f;
  float size = 1.f;
  Color color;
  float rotation = 0.f;         // degrees about the view axis
  float angularVelocity = 0.f;  // degrees per second
};

class ParticleSystem final : public Component {
 public:
  // Main settings.
  float duration = 5.f;
  bool looping = true;
  bool playOnAwake = true;  // plays when enabled
  MinMaxFloat startLifetime{5.f};
  MinMaxFloat startSpeed{5.f};
  MinMaxFloat startSize{1.f};
  MinMaxColor startColor{Color::White()};
  // When not empty, each particle starts in one of these colours, picked at random (confetti),
  // instead of startColor.
  std::vector<Color> colorPalette;
  MinMaxFloat startRotation{0.f};    // degrees
  MinMaxFloat angularVelocity{0.f};  // degrees per second
  ParticleLook look = ParticleLook::Disc;
  float gravityModifier = 0.f;  // times (0, -9.81, 0) world units per second squared
  int32_t maxParticles = 1000;
  ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
  bool useUnscaledTime = false;
  ParticleEmission emission;
  ParticleShape shape;

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Clear(bool withChildren = true);
  void Emit(int32_t count);  // at once, also when not playing
  // Makes the buffer for maxParticles now rather than at the first emission, for a system
  // whose first burst comes in play (it grows again only if maxParticles does).
  void Reserve();
  bool IsPlaying() const { return _playing; }
  bool IsEmitting() const { return _emitting; }
  bool IsAlive() const { return _playing || !_particles.empty(); }
  float Time() const { return _time; }  // seconds into the current cycle

  int32_t ParticleCount() const { return static_cast<int32_t>(_particles.size()); }
  const std::vector<Particle>& Particles() const { return _particles; }
  void SetSeed(uint64_t seed) { _random.Seed(seed); }

  // Steps the simulation; Update calls it with the frame's delta.
  void Simulate(float deltaSeconds);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void EmitOne();
  template <typename Fn>
  void ForSelfAndChildren(bool withChildren, Fn fn);

  RenderMembership _membership;
  std::vector<Particle> _particles;
  Random _random;
  float _time = 0.f;
  float _emitCarry = 0.f;  // fractional particles owed by the rate
  bool _playing = false;
  bool _emitting = false;
  bool _cycleStartPending = false;  // bursts at the cycle's start time have not fired yet
};

}  // namespace engine
