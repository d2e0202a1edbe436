#pragma once
// LevelManager: the persisted progress (which level template comes next, the level number
// shown), the level object built from its template, and the bus events turned into calls on the
// level: prepare, initialise, start, finish a section, pass to the next section or begin the
// ending. It also plays the level music and reports play to the publisher's service layer.
//
// Authored fields (content type "LevelManager"):
//   levelPool           {"levels": [template paths]}   the regular levels in play order
//   levelMusics         [clip names]                    at least one
//   levelMusicSettings  {"volume", "pitch", "doLoop"}   AudioClipSettings of the music
// Stored settings: "LevelIndex" (default 0) and "LevelNumber" (default 1).
//
// Pool entries that only name their file are made when first needed: the current level when it
// is prepared, and the next one ahead while it plays, one step a frame. The manager holds those
// two templates and lets every other go.
//
// Built through the content library, a level that replaces one in play is built over the frames
// after the prepare, a bounded part a frame: its nodes (inactive) in the prepare's frame, then
// its fields, then, a frame later, the old level is destroyed, the new one activated and
// OnLevelPreparedID raised. The old level stays on screen meanwhile. Whatever asks for the
// current level before that (every operation below) has the build finished at once. With no
// level in play (the game's start) the level is built at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/content/registry.h"
#include "game/core/action_data.h"
#include "game/core/audio_source_controller.h"
#include "game/core/mono_singleton.h"
#include "game/level/level.h"
#include "game/level/level_pool.h"

namespace engine {
class ContentLibrary;
}

namespace Managers {

class LevelManager : public Core::MonoSingleton<LevelManager> {
 public:
  static constexpr const char* LEVEL_INDEX_KEY = "LevelIndex";
  static constexpr const char* LEVEL_NUMBER_KEY = "LevelNumber";
  static constexpr int TARGET_FRAME_RATE = 60;

  LevelPool levelPool;
  std::vector<engine::AssetRef<engine::AudioClip>> levelMusics;
  Core::AudioClipSettings levelMusicSettings;

  // Stored progress. The index getter turns a negative stored value into 0 (and stores it); the
  // setter stores the value modulo the pool's length. The number getter turns 0 or below into 1.
  int32_t CurrentLevelIndex() const;
  void SetCurrentLevelIndex(int32_t value);
  int32_t CurrentLevelNumber() const;
  void SetCurrentLevelNumber(int32_t value);
  MonoObjects::Level* CurrentLevel() { return Ready(); }

  // Forwards to the current level (each does nothing without one).
  engine::Node* GetCurrentLevelParent();
  Core::ActionData::LevelData GetCurrentLevelData();  // 0 items without a level
  void ResetItems();
  void ItemPlaced(MonoObjects::Item& item);   // the level's RemoveItem
  void ItemRemoved(MonoObjects::Item& item);  // the level's AddItem
  void HideLastItems();
  void EatItems();
  void CloseFridge();
  void ToggleMusic();  // the music player follows the stored "Music" setting

  Core::AudioSourceController* MusicPlayer() const { return _mainAudioSourceController.Get(); }

  // How a level template becomes a top-level node. The app hands over its content library
  // before the scene loads (levels are then built over frames); tests may set a function of
  // their own, which builds a level at once. Empty: nothing is built.
  using LevelFactory = std::function<engine::Node*(const engine::Template& levelTemplate)>;
  // UseContentLibrary also sets a source that loads a named level in one go through the library;
  // SetLevelSource (after it) puts one that works in steps in its place.
  // Fields a frame of a level built over frames: about a millisecond on a desktop core.
  static constexpr size_t BUILD_STEP_FIELDS = 1000;
  static void UseContentLibrary(engine::ContentLibrary& library);
  static void SetLevelFactory(LevelFactory factory);
  static void SetLevelSource(LevelSource source);

  // Finishes a level being built now (see above); does nothing otherwise.
  void FinishPreparing();
  bool IsPreparing() const { return _preparing != nullptr; }

  // The pool entries whose templates are held now (the current level's, the next one's once
  // made), for tests and benches.
  std::vector<int32_t> HeldLevels() const;

 protected:
  void Awake() override;   // frame rate, bus subscriptions
  void Start() override;   // takes the music player from the pool
  void Update() override;  // one step of the prepared level's build, else of the next one's making

 private:
  void LevelCompleted();
  void PrepareLevel();
  void LevelInit();
  void StartLevel();
  void FailLevel();
  void FinishLevel();
  void NextSection();
  void TapToPlay();
  // The template of entry `index`: authored, held, or made now. Keeps it as the current one.
  std::shared_ptr<const engine::Template> TakeTemplate(int32_t index);
  void MakeAhead(int32_t index);
  void CompletePreparing();  // the old level goes, the new one comes, OnLevelPreparedID
  void DestroyCurrentLevel();
  MonoObjects::Level* Ready();  // the current level, its build finished first

  struct HeldTemplate {
    int32_t index = -1;
    std::shared_ptr<const engine::Template> tpl;
  };
  HeldTemplate _current;
  HeldTemplate _ahead;  // index set as soon as its making starts; tpl once made
  std::unique_ptr<LevelSteps> _aheadMaking;
  std::unique_ptr<LevelBuild> _preparing;  // the prepared level while it is built
  bool _preparingBuilt = false;            // only its activation is left
  std::string _preparingFile;
  std::shared_ptr<const engine::Template> _letGo;  // the previous level's, freed in a later frame

  engine::Ref<Core::AudioSourceController> _mainAudioSourceController;
  engine::Ref<MonoObjects::Level> _currentLevel;
};

}  // namespace Managers
