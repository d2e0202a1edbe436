#pragma once
// SPAWNER: keeps releasing copies of character templates from its node at random intervals, a
// crowd for showcase scenes. Before the first frame it hands the animator controller F_anim to
// the first half of the templates and M_anim to the second half (the middle one keeps its own,
// the last is left alone); then, whenever more than randomTime seconds of game time have passed
// since the last release, it copies a random template (never the last) beside its node, turned
// by up to `deviation` degrees, and waits 1, 2 or 3 s for the next. Copies are scene roots and
// live until something else (a DESTROYER) removes them.
//
// Authored fields (content type "SPAWNER"):
//   characters    [#node]                 templates, inactive nodes of the scene
//   F_anim, M_anim  animator controller   content paths
//   deviation     float                   largest turn, degrees either way about the up axis
//   randomTime, timeCounter  float        seconds; both start at 0, so the first copy comes on
//                                         the second frame
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/core.h"
#include "engine/render/animator.h"

namespace engine {
class ContentLibrary;
}

class SPAWNER : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Node>> characters;
  engine::AssetRef<engine::AnimatorController> F_anim;
  engine::AssetRef<engine::AnimatorController> M_anim;
  float randomTime = 0.f;
  float timeCounter = 0.f;
  float deviation = 0.f;

  // Copies are made through the content library, which the app owns for the whole run. Without
  // one the spawner releases nothing (and says so once).
  static void UseContentLibrary(engine::ContentLibrary* library) { _library = library; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Spawn();
  static inline engine::ContentLibrary* _library = nullptr;
  bool _warned = false;
};
