/*
 * Binds the level flow's C++ types to the names by which content files refer to them. One call
 * fills the registry it is given and keeps no state of its own. Each entry pairs an authored name
 * with a member pointer, so a member can be renamed in C++ while its string, and the files using
 * it, stay as they are.
 */
#include "game/level/register_level.h"

#include "engine/content/registry.h"
#include "game/grid/basket.h"
#include "game/level/level_flow.h"

void RegisterLevelTypes(engine::TypeRegistry& r) {
  using namespace MonoObjects;
  using Controllers::FridgeController;
  using Managers::GameManager;
  using Managers::LevelManager;
  using Managers::LevelPool;

  // Files give a section by name, not by number, so a new enumerator needs its own pair here
  // before content can use it.
  r.AddEnum<FridgeSection>("FridgeSection", {{"Freezer", FridgeSection::Freezer},
                                             {"Center", FridgeSection::Center},
                                             {"Double", FridgeSection::Double}});
  r.AddRecord<LevelPool>("LevelPool").Field("levels", &LevelPool::levels);

  r.AddComponent<GameManager>("GameManager");
  r.AddComponent<LevelManager>("LevelManager")
      .Field("levelPool", &LevelManager::levelPool)
      .Field("levelMusics", &LevelManager::levelMusics)
      .Field("levelMusicSettings", &LevelManager::levelMusicSettings);

  // Required() marks the field just before it, here basket and then _fridgeController. A field
  // added between one of them and its Required() would take the mark over.
  r.AddComponent<Level>("Level")
      .Field("itemEatInterval", &Level::itemEatInterval)
      .Field("itemEatRate", &Level::itemEatRate)
      .Field("_confetti", &Level::_confetti)
      .Field("moveArea", &Level::moveArea)
      .Field("basket", &Level::basket)
      .Required()
      .Field("basketStartPoint", &Level::basketStartPoint)
      .Field("_fridgeController", &Level::_fridgeController)
      .Required();

  r.AddComponent<FridgeController>("FridgeController").Field("fridge", &FridgeController::fridge);

  // CheckSectionParents reads containerParents and itemParents by section index and wants at least
  // SECTION_COUNT entries in both.
  r.AddComponent<FridgeData>("FridgeData")
      .Field("openCloseDuration", &FridgeData::openCloseDuration)
      .Field("hingeRotation", &FridgeData::hingeRotation)
      .Field("freezer", &FridgeData::freezer)
      .Field("freezerDrawer", &FridgeData::freezerDrawer)
      .Field("centerDrawer", &FridgeData::centerDrawer)
      .Field("doubleDrawerL", &FridgeData::doubleDrawerL)
      .Field("doubleDrawerR", &FridgeData::doubleDrawerR)
      .Field("hingeL", &FridgeData::hingeL)
      .Field("hingeR", &FridgeData::hingeR)
      .Field("openFreezer", &FridgeData::openFreezer)
      .Field("openFreezerDrawer", &FridgeData::openFreezerDrawer)
      .Field("openCenterDrawer", &FridgeData::openCenterDrawer)
      .Field("openDoubleDrawerL", &FridgeData::openDoubleDrawerL)
      .Field("openDoubleDrawerR", &FridgeData::openDoubleDrawerR)
      .Field("cameraParents", &FridgeData::cameraParents)
      .Field("basketParents", &FridgeData::basketParents)
      .Field("containerParents", &FridgeData::containerParents)
      .Field("containerOpen", &FridgeData::containerOpen)
      .Field("moveAreaParents", &FridgeData::moveAreaParents)
      .Field("itemParents", &FridgeData::itemParents);
}
