/*
 * Tells the content registry which chore components exist and which of their members content may
 * fill in. Each type is added under a text name and its fields are bound by member pointer;
 * runtime state such as timers, tweened nodes and subscriptions is not listed.
 */
#include "game/chores/register_chores.h"

#include "engine/content/registry.h"
#include "game/chores/chores.h"

// The strings are the names content uses, so renaming a C++ member leaves content valid as long as
// its string stays the same.
void RegisterChoreTypes(engine::TypeRegistry& r) {
  using namespace Halvex;
  r.AddComponent<AutoTrigger>("AutoTrigger");
  r.AddComponent<EffectLifetime>("EffectLifetime").Field("seconds", &EffectLifetime::seconds);
  r.AddComponent<HandHint>("HandHint")
      .Field("animator", &HandHint::animator)
      .Field("hand", &HandHint::hand)
      .Field("swipe", &HandHint::swipe);
  r.AddComponent<CleanupLevel>("CleanupLevel")
      .Field("spongeTemplate", &CleanupLevel::spongeTemplate)
      .Field("_fxClean", &CleanupLevel::_fxClean)
      .Field("_fxSuccess", &CleanupLevel::_fxSuccess);
  r.AddComponent<SpecialLevel>("SpecialLevel")
      .Field("_animHand", &SpecialLevel::_animHand)
      .Field("_fxSuccess", &SpecialLevel::_fxSuccess)
      .Field("_fxStore", &SpecialLevel::_fxStore)
      .Field("_boxContainer", &SpecialLevel::_boxContainer);
  r.AddComponent<UnloadLevelStarter>("UnloadLevelStarter")
      .Field("specialLevel", &UnloadLevelStarter::specialLevel);
  // The registered name differs from the class name, Item, which is short and lives in the Garage
  // namespace.
  r.AddComponent<Garage::Item>("GarageItem")
      .Field("OutOfBox", &Garage::Item::OutOfBox)
      .Field("IsOnAnotherItem", &Garage::Item::IsOnAnotherItem)
      .Field("IsGrabbed", &Garage::Item::IsGrabbed);
  r.AddComponent<Garage::GarageLevel>("GarageLevel")
      .Field("_mask", &Garage::GarageLevel::_mask)
      .Field("_itemMask", &Garage::GarageLevel::_itemMask)
      .Field("_container", &Garage::GarageLevel::_container)
      .Field("_itemBox", &Garage::GarageLevel::_itemBox)
      .Field("_itemContainer", &Garage::GarageLevel::_itemContainer)
      .Field("_camPos", &Garage::GarageLevel::_camPos)
      .Field("_fadeMat", &Garage::GarageLevel::_fadeMat)
      .Field("_fadeMatRed", &Garage::GarageLevel::_fadeMatRed);
}
