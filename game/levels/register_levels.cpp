#include "game/levels/register_levels.h"

#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "game/levels/layer_rules.h"
#include "game/levels/level_template.h"

void RegisterLevelsTypes(engine::TypeRegistry& r) {
  r.AddRecord<Levels::LayerPair>("LayerPair")
      .Field("layerA", &Levels::LayerPair::layerA)
      .Field("layerB", &Levels::LayerPair::layerB);
  r.AddComponent<Levels::PhysicsLayerRules>("PhysicsLayerRules")
      .Field("ignored", &Levels::PhysicsLayerRules::ignored);
  r.AddAssetLoader<engine::Template>(
      "Template",
      [](const engine::AssetRequest& q) -> engine::Expected<std::shared_ptr<engine::Template>> {
        auto t = Levels::IsLevelPath(q.path) ? Levels::LoadLevelTemplate(q.library, q.path)
                                             : q.library.LoadTemplate(q.path);
        if (!t) return engine::Unexpected{t.Error()};
        return std::const_pointer_cast<engine::Template>(*t);
      });
  // A level is large once expanded: the pool names its files and the level manager makes each
  // when it is needed.
  r.LoadWhenUsed<engine::Template>(Levels::IsLevelPath);
  Levels::RegisterLevelPieces(r);
}
