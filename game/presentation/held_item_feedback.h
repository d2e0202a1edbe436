#pragma once
// HeldItemFeedback: what the player sees and hears around a hold, beside the rules of holding and
// placing. While a grocery is held what it shows (every child but its cells: the model, its look)
// is lifted above its cells, so the cells it would land on, under the pointer, stay in sight
// with their fit highlight; on release it comes down again. A grocery put away pops once it has
// settled; a release that is refused (the grocery goes back where it was picked up) sounds and
// shakes.
//
// It watches the player controller once a frame instead of subscribing to it: a hold is a state,
// so a missed notification can never leave a model lifted.
#include <array>
#include <glm/vec3.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/core/audio_source_controller.h"

namespace MonoObjects {
class Item;
}

namespace Controllers {

class HeldItemFeedback final : public engine::Component {
 public:
  float liftHeight = 1.2f;    // world units the held model rises above its cells
  float liftSeconds = 0.1f;   // up at a pick-up
  float lowerSeconds = 0.1f;  // down at a release
  float popScale = 0.18f;     // punch of the model's scale once a placed grocery has settled
  float popSeconds = 0.25f;
  float shakeDistance = 0.25f;  // sideways punch of a refused release
  float shakeSeconds = 0.3f;
  engine::AssetRef<engine::AudioClip> refusedSound;
  Core::AudioClipSettings refusedSettings;

  // What the last release turned out to be (for tests and tools).
  enum class Outcome { None, Placed, Refused, Other };
  Outcome LastOutcome() const { return _lastOutcome; }

 protected:
  void LateUpdate() override;

 private:
  void Lift(MonoObjects::Item& item);
  void Released(MonoObjects::Item& item);
  void Lower();

  engine::Ref<MonoObjects::Item> _held;
  float _heldTravel = 0.f;  // farthest it was carried from where it was picked up   // farthest it
                            // was carried from there
  // What is lifted of the held grocery, with its local height before the lift; fixed room, so
  // a pick-up allocates nothing.
  struct Lifted {
    engine::Ref<engine::Node> node;
    float baseY = 0.f;
  };
  std::array<Lifted, 6> _lifted{};
  size_t _liftedCount = 0;
  engine::Ref<MonoObjects::Item> _settling;  // placed, still moving into its cells
  Outcome _lastOutcome = Outcome::None;
};

}  // namespace Controllers
