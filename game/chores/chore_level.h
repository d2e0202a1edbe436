#pragma once
// SpecialLevel: turns the fridge level it sits in into an unload level. Every section runs in
// three phases: the section's groceries drop into a box at the section's containers and the
// player unloads them into the basket; then the spots that popped up there are scrubbed away
// (CleanupLevel); then the box goes and the groceries are loaded as in a normal level. A hand
// hint shows the gesture of each phase ("Unload", "Clean", "Load").
//
// Nothing happens until PlayLevel is called; an unload level's authored data calls it
// (UnloadLevelStarter). Authored (content type "SpecialLevel"), on a node below the level with a
// CleanupLevel below it:
//   _animHand      Animator   the hand hint; its node is shown and hidden with it
//   _fxSuccess     template   effect when a phase is completed
//   _fxStore       template   effect where a grocery went into the basket
//   _boxContainer  node       the box the groceries are dropped into
#include <cstdint>
#include <string_view>

#include "engine/content/registry.h"
#include "engine/content/template.h"
#include "engine/core/core.h"
#include "engine/render/animator.h"
#include "game/core/hx_behaviour.h"

namespace MonoObjects {
class Item;
class Level;
}  // namespace MonoObjects
namespace Controllers {
class FridgeController;
}

namespace Halvex {

class CleanupLevel;

class SpecialLevel : public HXBehaviour {
 public:
  // Height above the phase anchor at which groceries drop and the hand hint is shown.
  static constexpr float HEIGHT_OFFSET = 5.f;
  static constexpr float DROP_DELAY_SECONDS = 1.f;
  static constexpr float DROP_INTERVAL_SECONDS = 0.1f;
  static constexpr float SPOTS_LIFT = 0.5f;
  static constexpr float SPOTS_DELAY_SECONDS = 1.f;
  static constexpr float COLUMN_SPACING = 2.f;
  static constexpr float ROW_SPACING = 0.5f;
  static constexpr float HAND_FIRST_SECONDS = 1.f;  // the hint cannot be dismissed before
  static constexpr float HAND_MAX_SECONDS = 10.f;   // then it goes at a touch or after this
  static constexpr float HAND_SHRINK_SECONDS = 0.2f;
  static constexpr const char* DROP_ROUTINE = "DropItemsProcess";
  static constexpr const char* CHECK_TOUCH_ROUTINE = "CheckTouch";

  enum class Phase { Idle, Unload, Clean, Load };

  engine::Ref<engine::Animator> _animHand;
  engine::AssetRef<engine::Template> _fxSuccess;
  engine::AssetRef<engine::Template> _fxStore;
  engine::Ref<engine::Node> _boxContainer;

  void PlayLevel();           // makes the level above an unload level
  void StartUnloadLevel();    // the input rules of the unload phase
  void StartOriginalLevel();  // the cleanup is done: load as in a normal level
  void DropItems();           // a section's set-up began: drop its groceries into the box
  void CheckAllItemsUnloaded(MonoObjects::Item& item);  // a grocery went back among the unplaced
  void ShowAnim(std::string_view trigger);

  // Where the n groceries of a section are laid out above the anchor, as offsets (x, z) in the
  // anchor's world axes: n / 8 columns to the left, rows 0.5 apart from z = -1.
  static glm::vec3 DropOffset(int32_t index, int32_t count);

  Phase CurrentPhase() const { return _phase; }
  int32_t CurrentItemCount() const { return _currentItemCount; }
  engine::Node* CurrentStepPoint() const { return _currentStepPoint.Get(); }
  MonoObjects::Level* GetLevel() const { return _level.Get(); }
  CleanupLevel* GetCleanupLevel() const { return _cleanupLevel.Get(); }

 protected:
  void OnDestroy() override;

 private:
  engine::Routine DropItemsProcess();
  engine::Routine CheckTouch();
  static void SetInputRules(bool normal);
  void MakeEffect(const engine::AssetRef<engine::Template>& tpl, const glm::vec3& position,
                  float scaleFactor);

  engine::Ref<MonoObjects::Level> _level;
  engine::Ref<CleanupLevel> _cleanupLevel;
  engine::Ref<Controllers::FridgeController> _fridgeController;
  engine::Ref<engine::Node> _currentStepPoint;
  int32_t _currentItemCount = 0;
  Phase _phase = Phase::Idle;
  bool _playing = false;
};

// Calls PlayLevel on its SpecialLevel before the level's first frame: the authored mark of an
// unload level (the level expansion adds it for a level file with "unload").
class UnloadLevelStarter : public engine::Component {
 public:
  engine::Ref<SpecialLevel> specialLevel;

 protected:
  void Start() override;
};

}  // namespace Halvex
