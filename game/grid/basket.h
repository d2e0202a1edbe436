#pragma once
// Basket: where a section's items wait and where items go back. Items spawn at drop points
// taken in turn and fall in; an item sent back slides into the basket's plane and drops. The
// basket moves between sections and fires a series of fireworks. BasketCollider is a separate
// trigger volume that puts fallen items back where they were created.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/particle_system.h"

namespace engine {
class Collider;
}

namespace MonoObjects {

class Item;

class Basket : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Node>> points;               // drop points; at least one
  std::vector<engine::Ref<engine::ParticleSystem>> fireworks;  // fired in order
  int32_t lastPointIndex = 0;                                  // the drop point used last

  static constexpr float FIREWORKS_DELAY = 2.f;
  static constexpr float FIREWORKS_INTERVAL = 0.5f;

  int32_t GetPointIndex();  // moves on: lastPointIndex + 1, modulo the number of points
  void Spawn(Item& item);   // active at the next drop point, then falls in
  void Take(Item& item, float duration);  // slides along z into the basket's plane, then falls
  void Move(engine::Node& point, float duration);  // to the point's position and rotation
  void Fireworks();

 private:
  engine::Routine FireworksRoutine();
};

class BasketCollider : public engine::Component {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace MonoObjects
