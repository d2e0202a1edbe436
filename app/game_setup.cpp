#include "app/game_setup.h"

#include <fmt/format.h>

#include <cstdio>

#include "engine/audio/audio.h"
#include "engine/gl/renderer_kind.h"
#include "engine/log/log.h"
#include "engine/runtime/runtime.h"
#include "game/bonus/register_bonus.h"
#include "game/chores/node_factory.h"
#include "game/chores/register_chores.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/audio_source_controller.h"
#include "game/core/game_sounds.h"
#include "game/core/object_pool_manager.h"
#include "game/core/player_prefs.h"
#include "game/core/register_core.h"
#include "game/grid/register_grid.h"
#include "game/input/register_input.h"
#include "game/kitchen/register_kitchen.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/register_level.h"
#include "game/levels/level_template.h"
#include "game/levels/register_levels.h"
#include "game/presentation/register_presentation.h"
#include "game/presentation/ui_manager.h"
#include "game/services/services.h"
#include "game/tools/tools.h"

namespace app {

namespace {

// Hands the frame's settings changes to the store's writer thread once, after the frame's
// drawing: a frame that changes several settings costs one snapshot and never waits on the disk.
class SettingsFlush final : public engine::System {
 public:
  explicit SettingsFlush(engine::SettingsStore& store) : _store(store) {}
  void Run(engine::FrameStage stage, float) override {
    if (stage == engine::FrameStage::Render) _store.Flush();
  }

 private:
  engine::SettingsStore& _store;  // GameSetup's, declared before (so outliving) the engine
};

}  // namespace

engine::GLBackendOptions RenderSettingsFor(std::string_view glRenderer) {
  engine::GLBackendOptions options;
  if (engine::IsSoftwareRenderer(glRenderer)) {
    // Multisampling costs more than it gives on the CPU, and a quarter of the shadow texels
    // still give soft, steady shadows at a phone's distance. The scene's lighting is most of a
    // frame's work there, so a large screen has its scene drawn at the default window's size
    // (its interface stays sharp), and each of its pixels is shaded once, after a depth pre-pass.
    options.samples = 0;
    options.shadowMapSize = 512;
    options.maxScenePixels = 540 * 960;
    options.lowCostShading = true;
    options.depthPrePass = true;
    options.plainSurfacesApart = true;
  }
  return options;
}

GameSetup::GameSetup(const AppOptions& options)
    : _settings(engine::SettingsStore::Open(engine::ResolveDataFolder(options.dataDir))),
      _scenePath(fmt::format("scenes/{}.json", options.scene)) {
  Core::PlayerPrefs::SetStore(&_settings);
  _settings.SetWriteBehind(true);  // the store's destructor finishes the last write
  _engine = std::make_unique<engine::Engine>();
  _engine->AddSystem(std::make_unique<SettingsFlush>(_settings));
  engine::RuntimeOptions runtime;
  runtime.sound = options.headless ? engine::SoundOutput::Silent : engine::SoundOutput::Device;
  engine::InstallEngineSystems(*_engine, runtime);
  auto* audio = _engine->Get<engine::AudioSystem>();
  Core::MakeGameSounds(audio->Clips(), audio->Backend().Audible());

  _content = std::make_unique<engine::ContentLibrary>(options.contentDir);
  engine::RegisterEngineTypes(_content->Types());
  RegisterGameCoreTypes(_content->Types());
  RegisterGridTypes(_content->Types());
  RegisterInputTypes(_content->Types());
  RegisterPresentationTypes(_content->Types());
  RegisterLevelTypes(_content->Types());
  RegisterLevelsTypes(_content->Types());
  RegisterKitchenTypes(_content->Types());
  RegisterToolsTypes(_content->Types());
  RegisterBonusTypes(_content->Types());
  Managers::GameManager::SetBonusMenuOption(options.bonusMenu);
  RegisterChoreTypes(_content->Types());
  Managers::ObjectPoolManager::UseContentLibrary(*_content);
  Managers::LevelManager::UseContentLibrary(*_content);
  // The library lives as long as this set-up, and the scene goes before it.
  Managers::LevelManager::SetLevelSource([library = _content.get()](const std::string& path) {
    return std::unique_ptr<Managers::LevelSteps>(
        std::make_unique<Levels::LevelMaking>(*library, path));
  });
  SPAWNER::UseContentLibrary(_content.get());
  Controllers::ScreenShotController::SetAvailable(options.devTools);
  Halvex::PointGizmo::SetDrawMarkers(options.gizmos);
  Halvex::NodeFactory::UseContentLibrary(_content.get());

  Halvex::ServiceOptions services;
  Halvex::ParseAdsMode(options.ads, services.ads);
  services.samples = options.samples;
  Halvex::HXManager& hx = Halvex::HXManager::Create(_engine->GetScene(), services);
  hx.settingManager->SetActions(SettingActions());
}

// What the settings panel's switches and its reset do in this game.
Halvex::SettingActions GameSetup::SettingActions() {
  using Core::AudioSourceController;
  using Core::PlayerPrefs;
  Core::AudioSourceController::SetEffectsMuted(
      PlayerPrefs::GetInt(AudioSourceController::SOUND_KEY, 1) == 0);
  Halvex::SettingActions a;
  a.version = COLDCELLS_VERSION;
  a.musicOn = [] { return PlayerPrefs::GetInt(AudioSourceController::MUSIC_KEY, 0) != 0; };
  a.setMusic = [](bool on) {
    // Through the top bar's switch when there is one (on means muted there), so the two agree.
    auto* ui = Managers::UIManager::Instance();
    if (auto* toggle = ui ? ui->musicToggle.Get() : nullptr)
      toggle->SetIsOn(!on);
    else
      PlayerPrefs::SetInt(AudioSourceController::MUSIC_KEY, on ? 1 : 0);
  };
  a.effectsOn = [] { return !AudioSourceController::EffectsMuted(); };
  a.setEffects = [](bool on) {
    AudioSourceController::SetEffectsMuted(!on);
    PlayerPrefs::SetInt(AudioSourceController::SOUND_KEY, on ? 1 : 0);
  };
  a.resetProgress = [] {
    for (const char* key : {"LevelIndex", "LevelNumber", "NEW_LEVEL_INDEX", "Score"})
      PlayerPrefs::DeleteKey(key);
    // The level in play gives way to the first one, from its start screen.
    if (auto* bus = Managers::ActionManager::Instance())
      bus->TriggerAction(Core::ActionIDHolder::PrepareLevelID());
  };
  return a;
}

GameSetup::~GameSetup() {
  _engine.reset();  // components go before the library and the store they use
  SPAWNER::UseContentLibrary(nullptr);
  Halvex::NodeFactory::UseContentLibrary(nullptr);
  _content.reset();
  Core::PlayerPrefs::SetStore(nullptr);
}

bool GameSetup::LoadMainScene() {
  auto loaded = _content->LoadScene(_scenePath, _engine->GetScene());
  if (!loaded) {
    fmt::print(stderr, "coldcells: cannot load the scene {}: {}\n", _scenePath, loaded.Error());
    return false;
  }
  return true;
}

}  // namespace app
