#pragma once
// Item: one grocery. Its cells are its footprint (rows x columns under the item). While held it
// probes the container cells beneath its cells and shows whether it would fit; when released it
// goes back to the basket, falls, is placed where it is or nudged by one cell into the first
// neighbouring place that fits, is placed when it lands, or goes back to where it was picked up.
//
// Node tree: the item's node carries Item and the Rigidbody; `modelParent` is a direct child,
// its first child is the model with the collider and the ItemHandle; cells hang below the item.
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/content/registry.h"
#include "engine/tween/ease.h"
#include "game/core/audio_source_controller.h"
#include "game/grid/cellular.h"
#include "game/grid/item_handle.h"

namespace engine {
class Rigidbody;
struct Collision;
}  // namespace engine

namespace Core {
class PlayerData;
}

namespace MonoObjects {

class Basket;
class Cell;
class Container;

class Item final : public Cellular {
 public:
  using CellList = std::vector<engine::Ref<Cell>>;

  CellList highlightedCells;         // every container cell highlighted during this hold
  CellList currentHighlightedCells;  // under the item at the last highlight pass
  std::string id;                    // the kind of grocery
  engine::AssetRef<engine::AudioClip> soundEffect;  // played when it settles on a container
  float placementDelay = 0.f;                       // fraction of the glide at which it settles
  Core::AudioClipSettings soundEffectSettings;
  engine::Ease placeEase = engine::Ease::OutQuad;
  float placeSpeed = 0.f;   // glide speed, world units per second
  CellList containerCells;  // found under the cells by the latest release probe
  std::vector<glm::vec3> directions{
      // nudge offsets in cells, tried in this order
      {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
  ColliderType typeOfCollider = ColliderType::BoxCollider;
  engine::Ref<engine::Rigidbody> _rigidbody;
  engine::Ref<engine::Node> modelParent;     // its first child is the model
  CellList oldContainerCells;                // at a hold: own cells that were linked (where it was)
  glm::vec3 oldPlace{0.f};                   // where it was picked up
  engine::Ref<Core::PlayerData> playerData;  // handed over at each hold
  engine::Ref<Basket> basket;                // found by a basket probe; cleared when sent back
  engine::Ref<Container> container;          // of the latest placement
  glm::vec3 startingPoint{0.f};              // world position at creation
  bool hasPlaceToFit = false;                // a placement waits for the next collision

  static constexpr const char* HIGHLIGHT_ROUTINE = "HighlightCor";
  static constexpr float BASKET_RETURN_SECONDS = 0.1f;

  // Switching: cells and collider together.
  void DeActivate() override;
  void Activate() override;
  bool IsActive() const;  // the collider is switched on
  void InitialItem();     // kinematic and switched off (items that start inside the fridge)
  void ResetItem();       // back to startingPoint (position only)
  void BackToBasket();    // simulated: falls and rolls

  // Authoring time: builds the collider of `typeOfCollider` on the model and its ItemHandle.
  void CreateGrid() override;

  // Picked up: frees its cells and starts the live highlight.
  void Hold(Core::PlayerData& _playerData);
  // Room for a hold that passes over `containerCells` cells (its section's): highlighting never
  // grows highlightedCells in play.
  void ReserveHighlights(size_t containerCells) { highlightedCells.reserve(containerCells); }
  // Let go. True when it rests on a container now or will once it lands; false when it went to
  // the basket, fell freely or fell back where it was picked up. `speed` is not used.
  bool TryToPlace(float speed, bool canDropInCell);
  // Off any container and into the basket.
  void ReturnToBasket(Basket& basket, float duration);
  void MoveWithTween(const glm::vec3& worldPos, float speed, engine::Ease ease,
                     std::function<void()> onMoveFinished,
                     float desiredOnMoveFinishedCallTime) override;

  Basket* GetBasket() const;  // the `basket` field
  bool IsPlaced() const { return _isPlaced; }
  void SetIsPlaced(bool placed) { _isPlaced = placed; }
  bool StopMove() const { return _stopMove; }
  void SetStopMove(bool stop) { _stopMove = stop; }

  // One pass of the highlight routine (the routine runs it every highlightInterval seconds).
  void HighlightPass();

  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  void Awake() override;

 private:
  bool TryGetCell(uint32_t layerMask, const Cell& itemCell, Cell*& found) const;
  bool TryGetBasket(uint32_t layerMask, const Cell& itemCell, Basket*& found) const;
  bool IsPlaceFree(const CellList& cellsUnder, const CellList& holdingCells) const;
  engine::Routine HighlightCor();
  void Highlight(bool isPlaceFree);
  void RemoveHighlights();                     // every cell highlighted since the hold
  void LeaveContainerCells(bool forgetLinks);  // see item.cpp
  void ProbePass();
  bool Place(const CellList& placeCells, float speed);  // false when a listener sent it away
  bool Cancel();
  void Drop();
  void SetKinematic(bool kinematic);
  void PlaySettleSound();
  static void RemoveFrom(Container& c, Item& item);

  CellList itemHoldingCellsForHighlight;  // the occupied ones among currentHighlightedCells
  CellList itemHoldingCells;              // the occupied ones among containerCells
  bool _isPlaced = false;
  bool _stopMove = false;
};

}  // namespace MonoObjects
