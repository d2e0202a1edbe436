#pragma once
// CleanupLevel: the scrubbing phase of the unload level. Dirty spots pop up at the section's
// containers, a sponge follows the finger a little above it, and every spot the sponge passes
// over shrinks away; when the last one is gone OnComplete is raised.
//
// Authored (content type "CleanupLevel"), on its own node below the unload level's node:
//   spongeTemplate  template   the sponge, made on the first StartLevel and kept
//   _fxClean        template   effect where a spot is wiped
//   _fxSuccess      template   effect when every spot is gone
// The node's first child holds the spots: each spot is a child of it with a trigger collider on
// the layer "Default" (0). A spot that can still be wiped is tagged "Spot", a wiped one
// "Untagged"; a spot is gone when its node is inactive.
#include <glm/vec3.hpp>

#include "engine/content/registry.h"
#include "engine/content/template.h"
#include "engine/core/core.h"
#include "game/core/hx_behaviour.h"

namespace Halvex {

class CleanupLevel : public HXBehaviour {
 public:
  static constexpr const char* SPOT_TAG = "Spot";
  static constexpr const char* WIPED_TAG = "Untagged";
  static constexpr int DEFAULT_LAYER = 0;
  static constexpr float RAY_LENGTH = 100.f;
  static constexpr int FINGER_LIFT_DIVISOR = 15;  // the sponge works screen height / 15 up
  static constexpr float POP_SECONDS = 0.5f;
  static constexpr float WIPE_SECONDS = 0.5f;
  static constexpr float SPONGE_GROW_SECONDS = 0.3f;
  static constexpr float SUCCESS_HEIGHT = 5.f;

  engine::AssetRef<engine::Template> spongeTemplate;
  engine::AssetRef<engine::Template> _fxClean;
  engine::AssetRef<engine::Template> _fxSuccess;
  engine::Event<> OnComplete;  // the last spot is gone

  void SetPosition(const glm::vec3& position);  // moves every spot (their parent) there
  void PopSpots();                              // shows every spot with a pop-in, tagged "Spot"
  void StartLevel();                            // scrubbing on; the sponge grows in

  engine::Node* SpotsParent() const { return container.Get(); }
  engine::Node* Sponge() const { return _sponge.Get(); }
  bool IsScrubbing() const { return _scrubbing; }

 protected:
  void Start() override;
  void Update() override;  // the scrubbing step, while it is on

 private:
  void Wipe(engine::Node& spot, const glm::vec3& hitPoint);
  void CheckCleanDone();
  engine::Node* Container();

  engine::Ref<engine::Node> container;
  engine::Ref<engine::Node> _sponge;
  bool _scrubbing = false;
};

}  // namespace Halvex
