/*
 * Describes the grid's enums, records and components to the type registry, pairing each name with
 * the member it fills. RegisterGridTypes is the single entry point: it registers the enums and the
 * sound settings record first, then the components, several of which have fields of those types.
 * Container and Item share the Cellular fields through one helper and add their own after it. The
 * strings are the keys under which content refers to these members, so renaming one breaks content
 * that uses the old key, while renaming a C++ member does not.
 */
#include "game/grid/register_grid.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/physics/physics.h"
#include "game/core/audio_source_controller.h"
#include "game/grid/grid.h"

namespace {

using namespace MonoObjects;

// A template because the builder is typed on the concrete component, while the member pointers
// belong to the Cellular base. Returning the builder lets the caller chain its own fields after
// the shared ones.
template <typename T>
engine::FieldsBuilder<T>& CellularFields(engine::FieldsBuilder<T>& b) {
  return b.Field("cellularCollider", &Cellular::cellularCollider)
      .Field("cellSize", &Cellular::cellSize)
      .Field("rows", &Cellular::rows)
      .Field("columns", &Cellular::columns)
      .Field("cells", &Cellular::cells)
      .Field("cellTemplate", &Cellular::cellTemplate)
      .Field("cellColor", &Cellular::cellColor)
      .Field("cellParent", &Cellular::cellParent);
}

void RegisterEase(engine::TypeRegistry& r) {
  // The enum may already be in the registry, for instance when another module registered it;
  // leaving early avoids adding it twice.
  if (r.FindEnum(typeid(engine::Ease))) return;
  std::vector<std::pair<std::string, engine::Ease>> eases;
  // Walks the values 0 to EASE_COUNT - 1, so the enumerators must be contiguous from 0 for each to
  // get its name.
  for (int i = 0; i < engine::EASE_COUNT; ++i) {
    auto e = static_cast<engine::Ease>(i);
    eases.emplace_back(std::string(engine::EaseName(e)), e);
  }
  r.AddEnum<engine::Ease>("Ease", std::move(eases));
}

}  // namespace

void RegisterGridTypes(engine::TypeRegistry& r) {
  RegisterEase(r);
  r.AddEnum<ColliderType>("ColliderType", {{"BoxCollider", ColliderType::BoxCollider},
                                           {"CapsuleCollider", ColliderType::CapsuleCollider},
                                           {"SphereCollider", ColliderType::SphereCollider},
                                           {"MeshCollider", ColliderType::MeshCollider}});
  r.AddRecord<Core::AudioClipSettings>("AudioClipSettings")
      .Field("volume", &Core::AudioClipSettings::volume)
      .Field("pitch", &Core::AudioClipSettings::pitch)
      .Field("doLoop", &Core::AudioClipSettings::doLoop);

  // `location` holds integers but is exchanged as a float vector. The setter's conversion
  // truncates toward zero: (1, 2) comes back unchanged, while 1.9 would become 1.
  r.AddComponent<Cell>("Cell")
      .Property(
          "location", [](const Cell& c) { return glm::vec2(c.location); },
          [](Cell& c, glm::vec2 v) { c.location = glm::ivec2(v); })
      .Field("localPosition", &Cell::localPosition)
      .Field("cellular", &Cell::cellular)
      .Field("colorName", &Cell::colorName)
      .Field("meshRenderer", &Cell::meshRenderer)
      .Field("highlightPlaceColor", &Cell::highlightPlaceColor)
      .Field("highlightCantPlaceColor", &Cell::highlightCantPlaceColor)
      .Field("color", &Cell::color);

  // The builder gets a name because CellularFields takes a non-const reference, which a temporary
  // cannot bind to.
  auto container = r.AddComponent<Container>("Container");
  CellularFields(container)
      .Field("container", &Container::container)
      .Field("height", &Container::height);

  r.AddComponent<ContainerTrim>("ContainerTrim")
      .Field("floor", &ContainerTrim::floor)
      .Field("material", &ContainerTrim::material)
      .Field("frontMaterial", &ContainerTrim::frontMaterial)
      .Field("top", &ContainerTrim::top)
      .Field("bottom", &ContainerTrim::bottom)
      .Field("thickness", &ContainerTrim::thickness)
      .Field("wallShade", &ContainerTrim::wallShade)
      .Field("lipLighten", &ContainerTrim::lipLighten)
      .Field("frontLighten", &ContainerTrim::frontLighten);

  auto item = r.AddComponent<Item>("Item");
  // Only authored values are listed. What a hold or release works out, such as `containerCells`,
  // `basket`, `playerData` and `hasPlaceToFit`, is left out and starts from its default in every
  // loaded item.
  CellularFields(item)
      .Field("itemId", &Item::id)  // "id" is the file format's own key
      .Field("soundEffect", &Item::soundEffect)
      .Field("placementDelay", &Item::placementDelay)
      .Field("soundEffectSettings", &Item::soundEffectSettings)
      .Field("placeEase", &Item::placeEase)
      .Field("placeSpeed", &Item::placeSpeed)
      .Field("directions", &Item::directions)
      .Field("typeOfCollider", &Item::typeOfCollider)
      .Field("_rigidbody", &Item::_rigidbody)
      .Field("modelParent", &Item::modelParent);

  // The same link that ItemHandle::Init sets when Item::CreateGrid builds the model, here open to
  // content as well.
  r.AddComponent<ItemHandle>("ItemHandle").Field("item", &ItemHandle::item);

  r.AddComponent<ContainerParticle>("ContainerParticle")
      .Field("particleSystem", &ContainerParticle::particleSystem)
      .Field("baseRateOverTime", &ContainerParticle::baseRateOverTime)
      .Field("sizeWeight", &ContainerParticle::sizeWeight);

  r.AddComponent<Basket>("Basket")
      .Field("points", &Basket::points)
      .Field("fireworks", &Basket::fireworks)
      .Field("lastPointIndex", &Basket::lastPointIndex);
  // Registered without fields: content can attach it but has nothing to set on it.
  r.AddComponent<BasketCollider>("BasketCollider");

  r.AddComponent<Core::AudioSourceController>("AudioSourceController")
      .Field("source", &Core::AudioSourceController::source);
}
