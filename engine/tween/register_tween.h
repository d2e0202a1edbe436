#pragma once
// Makes the tween module's enums loadable from content (authored easing curves and loop types).
// Header-only so that the tween library itself does not depend on the content loader; the code
// that owns the registry (which links cc_content) calls it.
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"

namespace engine {

inline void RegisterTweenTypes(TypeRegistry& r) {
  std::vector<std::pair<std::string, Ease>> eases;
  for (int i = 0; i < EASE_COUNT; ++i) {
    Ease e = static_cast<Ease>(i);
    eases.emplace_back(std::string(EaseName(e)), e);
  }
  r.AddEnum<Ease>("Ease", std::move(eases));
  r.AddEnum<LoopType>("LoopType", {{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}});
  r.AddEnum<PathType>("PathType",
                      {{"Linear", PathType::Linear}, {"CatmullRom", PathType::CatmullRom}});
}

}  // namespace engine
