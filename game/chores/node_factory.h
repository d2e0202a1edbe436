#pragma once
// NodeFactory: how the chore levels make nodes while the game runs (effects, the sponge, the
// garage's ghost). The app hands over its content library before the scene loads; tests hand
// over theirs. Without one nothing is made and the callers carry on without the node.
#include "engine/content/content.h"
#include "engine/core/core.h"

namespace Halvex {

class NodeFactory {
 public:
  // The library outlives every scene it builds: the app owns it for the whole run.
  static void UseContentLibrary(engine::ContentLibrary* library);
  // An instance of `tpl` under `parent`; null (and an error line) when it cannot be made.
  static engine::Node* Instantiate(const engine::AssetRef<engine::Template>& tpl,
                                   engine::Node& parent);
  // A copy of a live node and its subtree under `parent`; null when it cannot be made.
  static engine::Node* Copy(const engine::Node& source, engine::Node& parent);
};

}  // namespace Halvex
