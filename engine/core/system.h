#pragma once
// An engine system (physics, tweens, input, audio, drawing) plugs into the frame loop at fixed
// stages. Systems are owned by the Engine and run in the order they were added.
namespace engine {

enum class FrameStage {
  Input,        // platform events into input state, pointer events to the user interface
  PhysicsStep,  // once per fixed step, after FixedUpdate and physics-step routines
  Tweens,       // after Update and frame routines
  Render,       // after LateUpdate: drawing, screen capture, audio mixing
};

class System {
 public:
  virtual ~System() = default;
  virtual void Run(FrameStage stage, float fixedDeltaSeconds) = 0;
};

}  // namespace engine
