/*
 * Records the node's scale once at Awake, then replays the growth towards it at each enable.
 */
#include "game/presentation/pop_in.h"

#include "engine/core/node.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

namespace MonoObjects {

void PopIn::Awake() { _scale = GetNode().LocalScale(); }

void PopIn::OnEnable() {
  engine::Node& node = GetNode();
  // Drops an unfinished pop, which would otherwise compete over the scale.
  engine::TweenManager::Current().Kill(node, false);
  node.SetLocalScale(_scale * fromScale);
  engine::Tween::Scale(node, _scale, durationSeconds)
      .SetDelay(delaySeconds)
      .SetEase(engine::Ease::OutBack)
      .SetId(node);
}

}  // namespace MonoObjects
