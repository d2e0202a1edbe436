/*
 * Binds the names used in content files to C++ types and their members through one registry. The
 * Ease enum comes first, then the records, then the components whose fields use them. The strings
 * are the content-side names and are independent of the member names, so changing one breaks
 * content that uses it, while renaming a member does not.
 */
#include "game/core/register_core.h"

#include "engine/content/registry.h"
#include "game/core/action_manager.h"
#include "game/core/mono_pooled.h"
#include "game/core/object_pool_manager.h"
#include "game/core/path.h"
#include "game/core/player_data.h"
#include "game/core/tween_data.h"

void RegisterGameCoreTypes(engine::TypeRegistry& r) {
  // Skipped when the enum is already there, so it is not added twice.
  if (!r.FindEnum(typeid(engine::Ease))) {
    std::vector<std::pair<std::string, engine::Ease>> eases;
    // Walks the underlying integers with both ends included, which relies on the Ease values being
    // contiguous from Linear to InOutElastic; a value added outside that range would not be
    // registered.
    for (int i = static_cast<int>(engine::Ease::Linear);
         i <= static_cast<int>(engine::Ease::InOutElastic); ++i) {
      auto e = static_cast<engine::Ease>(i);
      eases.emplace_back(std::string(engine::EaseName(e)), e);
    }
    r.AddEnum<engine::Ease>("Ease", std::move(eases));
  }
  // The content name is "template", a C++ keyword, hence the different member name templateObject.
  r.AddRecord<Core::MonoPooledData>("MonoPooledData")
      .Field("_name", &Core::MonoPooledData::_name)
      .Field("template", &Core::MonoPooledData::templateObject)
      .Field("count", &Core::MonoPooledData::count);
  r.AddRecord<Utils::Path>("Path").Field("points", &Utils::Path::points);
  r.AddRecord<Utils::TweenData>("TweenData")
      .Field("duration", &Utils::TweenData::duration)
      .Field("ease", &Utils::TweenData::ease);
  r.AddComponent<Managers::ActionManager>("ActionManager");
  r.AddComponent<Managers::ObjectPoolManager>("ObjectPoolManager")
      .Field("pooledObjects", &Managers::ObjectPoolManager::pooledObjects);
  r.AddComponent<Core::PlayerData>("PlayerData")
      .Field("dragSpeed", &Core::PlayerData::dragSpeed)
      .Field("placeSpeed", &Core::PlayerData::placeSpeed)
      .Field("itemLayerMask", &Core::PlayerData::itemLayerMask)
      .Field("movableLayerMask", &Core::PlayerData::movableLayerMask)
      .Field("freeFormLayerMask", &Core::PlayerData::freeFormLayerMask)
      .Field("containerLayerMask", &Core::PlayerData::containerLayerMask)
      .Field("containerCellLayerMask", &Core::PlayerData::containerCellLayerMask)
      .Field("doPhysicsOnPlace", &Core::PlayerData::doPhysicsOnPlace)
      .Field("moveEase", &Core::PlayerData::moveEase)
      .Field("highlightInterval", &Core::PlayerData::highlightInterval)
      .Field("sensitivity", &Core::PlayerData::sensitivity);
}
