// The presentation templates under content/templates/ui load with every authored field wired,
// and the loaded user interface plays a level's money flow and drives the music through the
// level manager's music player.
#include "engine/content/content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/runtime/runtime.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"
#include "game/core/core.h"
#include "game/core/player_prefs.h"
#include "game/core/register_core.h"
#include "game/grid/register_grid.h"
#include "game/input/player_input_controller.h"
#include "game/input/register_input.h"
#include "game/level/level_manager.h"
#include "game/level/register_level.h"
#include "game/presentation/presentation.h"
#include "game/services/hx_manager.h"
#include "game/tools/register_tools.h"

namespace presentation_test {
namespace {

using Core::ActionIDHolder;

// Works on the real templates instead of nodes built in code. The library is declared after the
// engine, so it is destroyed first, while the engine whose scene it filled still exists.
class ContentTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  std::unique_ptr<engine::ContentLibrary> library;
  Managers::ActionManager* bus = nullptr;

  void SetUp() override {
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    engine::Time::SetTimeScale(1.f);
    // Preferences are reached through static calls and outlive a test. Emptying them here keeps a
    // score or music setting saved by one test from becoming the starting state of the next.
    Core::PlayerPrefs::SetStore(nullptr);
    Core::PlayerPrefs::ResetMemoryStore();
    engine::InstallEngineSystems(engine);
    library =
        std::make_unique<engine::ContentLibrary>(std::string(COLDCELLS_SOURCE_DIR) + "/content");
    // The library has to know the types a template names before that template is loaded, so the
    // registrations come ahead of any call to Load.
    engine::RegisterEngineTypes(library->Types());
    RegisterGameCoreTypes(library->Types());
    RegisterGridTypes(library->Types());
    RegisterLevelTypes(library->Types());
    RegisterInputTypes(library->Types());
    RegisterPresentationTypes(library->Types());
    RegisterToolsTypes(library->Types());  // the camera carries the screenshot tool
    engine::Scene& scene = engine.GetScene();
    // The bus and the services are in place before a test loads the user interface. The scene owns
    // the node; this pointer only serves to raise events.
    bus = &scene.CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
    Halvex::HXManager::Create(scene);
  }
  void TearDown() override {
    // The nodes go first, and a frame runs, before the static state is cleared. The fader instance
    // and the pool's clone function belong to no single engine, so left in place they would carry
    // over into the next test, which has a new scene and a new library.
    engine.GetScene().DestroyAll();
    engine.Frame();
    Halvex::ScreenFader::ResetInstance();
    Managers::ObjectPoolManager::SetCloneFunction({});
  }

  // The path is relative to the content directory given to the library. The checks are EXPECT
  // because the ASSERT macros return void and cannot stand in a function that returns a node.
  engine::Node& Load(const std::string& path, engine::Node* parent = nullptr) {
    auto tpl = library->LoadTemplate(path);
    EXPECT_TRUE(tpl) << tpl.Error();
    auto made = library->Instantiate(**tpl, engine.GetScene(), parent);
    EXPECT_TRUE(made) << made.Error();
    return *made;
  }

  // Builds a pool of sound players from the authored template. The prototype hangs under an
  // inactive node, so it is only a source for copies and not a live player. The pool's own node is
  // inactive while its rows are filled in and is switched on last, so that the pool finds its row
  // when it wakes.
  void MakeSoundPool() {
    engine::Node& prototypes = engine.GetScene().CreateNode("Prototypes");
    prototypes.SetActive(false);
    auto& sound = Load("templates/sound_player.json", &prototypes);
    Managers::ObjectPoolManager::UseContentLibrary(*library);
    engine::Node& node = engine.GetScene().CreateNode("ObjectPoolManager");
    node.SetActive(false);
    auto& pool = node.AddComponent<Managers::ObjectPoolManager>();
    Core::MonoPooledData row;
    row.templateObject =
        engine::Ref<Core::MonoPooled>(sound.GetComponent<Core::AudioSourceController>());
    // Four players are enough for the tests here, which expect at most two reward sounds to be out
    // of the pool at once.
    row.count = 4;
    pool.pooledObjects = {row};
    node.SetActive(true);
  }
};

TEST_F(ContentTest, GameUITemplateWiresEveryAuthoredField) {
  engine::Node& root = Load("templates/ui/game_ui.json");
  auto* ui = root.GetComponent<Managers::UIManager>();
  ASSERT_NE(ui, nullptr);
  // A reference counts as true only when it has a target, so a field the template leaves unwired
  // fails in this group of checks.
  EXPECT_TRUE(ui->_playButton && ui->_nextButton && ui->_settingsButton &&
              ui->_moneyMultiplierButton);
  EXPECT_TRUE(ui->_moneyText && ui->totalScore && ui->totalScoreIcon && ui->earnedScore &&
              ui->expanseScore);
  EXPECT_TRUE(ui->TapToPlayPanel && ui->GamePanel && ui->SectionCompletePanel &&
              ui->LevelCompletePanel && ui->LevelFailedPanel);
  EXPECT_TRUE(ui->popUpStarCanvas && ui->_progressStageObject && ui->musicToggle &&
              ui->scoreCenterPivot);
  EXPECT_TRUE(ui->inGameInputController);
  ASSERT_EQ(ui->levelInfoTexts.size(), 1u);
  EXPECT_EQ(ui->popUpStarCanvas.Get()->stars.size(), 3u);
  EXPECT_EQ(ui->_progressStageObject.Get()->stageComponents.size(), 4u);
  // These are the authored values. The fixture built in code uses 0.3 s and OutQuad instead, so
  // retuning the template affects this test and not the timing checks of the other one.
  EXPECT_FLOAT_EQ(ui->panelAnimationData.duration, 0.35f);
  EXPECT_EQ(ui->panelAnimationData.ease, engine::Ease::OutBack);
  EXPECT_TRUE(ui->musicToggle.Get()->IsOn());  // fresh install: music muted
  // The caption is written by the manager and not only authored, so a frame runs first to let it
  // start.
  engine.Frame();
  EXPECT_EQ(ui->_moneyText.Get()->text, "X2");
}

// Every label authored anywhere in the content takes one of the few sizes of the type scale, so
// sizes mean roles (caption, body, button, title) across every screen.
TEST(ContentTypeScale, EveryAuthoredTextTakesASizeOfTheScale) {
  int texts = 0;
  // A std::function, because a lambda held in auto could not call itself by name. The path grows
  // on the way down, so a label that is second in an array under the key "a" is reported as
  // "/a/1".
  std::function<void(const nlohmann::json&, const std::string&, const std::string&)> walk =
      [&](const nlohmann::json& j, const std::string& file, const std::string& path) {
        if (j.is_object()) {
          // A text without a font size of its own is passed over: it is neither counted nor
          // checked.
          if (j.value("type", "") == "Text" && j.contains("fontSize")) {
            ++texts;
            const int size = j["fontSize"].get<int>();
            const auto& sizes = engine::TypeScale::SIZES;
            EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end())
                << file << ": " << path << " \"" << j.value("text", "") << "\" at " << size;
          }
          for (const auto& [key, value] : j.items()) walk(value, file, path + "/" + key);
        } else if (j.is_array()) {
          for (size_t i = 0; i < j.size(); ++i) walk(j[i], file, path + "/" + std::to_string(i));
        }
      };
  const std::filesystem::path root = std::filesystem::path(COLDCELLS_SOURCE_DIR) / "content";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    // With exceptions turned off, a malformed file gives a discarded value instead of a throw, so
    // the assertion below can name the file.
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << entry.path();
    walk(j, entry.path().lexically_relative(root).string(), "");
  }
  // Keeps the test from passing on nothing: had the walk found no labels, not one size check would
  // have run. At least 21 are needed.
  EXPECT_GT(texts, 20);
}

// Follows one level's money: 1000 at first, less 8 items at 5 each makes 960, plus a reward of 25
// makes 985, which is what completion stores.
TEST_F(ContentTest, LoadedUIPlaysTheMoneyOfALevel) {
  engine::Node& root = Load("templates/ui/game_ui.json");
  auto* ui = root.GetComponent<Managers::UIManager>();
  engine.Frame();
  bus->TriggerAction(ActionIDHolder::PrepareLevelID());
  EXPECT_TRUE(ui->TapToPlayPanel.Get()->ActiveSelf());
  EXPECT_EQ(ui->totalScore.Get()->text, "1000");
  Core::ActionData::LevelData level(8);
  bus->TriggerAction(ActionIDHolder::OnTapToPlay(), &level);
  // 200 frames of 1/60 s are about 3.3 s, longer than the two seconds the cost takes to count
  // down.
  engine.Frames(200);
  EXPECT_EQ(ui->totalScore.Get()->text, "960");
  bus->TriggerAction(ActionIDHolder::OnLevelStartedID());
  EXPECT_TRUE(ui->GamePanel.Get()->ActiveSelf());
  Core::ActionData::SectionObjectiveFinishData done(3, 25);
  bus->TriggerAction(ActionIDHolder::OnSectionObjectiveFinish(), &done);
  EXPECT_TRUE(ui->SectionCompletePanel.Get()->ActiveSelf());
  // Four seconds. The total changes only about 3 s after the section finishes, so a shorter wait
  // would still read 960.
  engine.Frames(240);
  EXPECT_EQ(ui->totalScore.Get()->text, "985");
  bus->TriggerAction(ActionIDHolder::OnLevelCompleted());
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Score"), 985);
}

TEST_F(ContentTest, MusicToggleMutesAndUnmutesTheLevelMusicWithoutARestart) {
  // The pool, the level manager and the user interface all exist before the first frame, and the
  // music player is asked for only after it.
  MakeSoundPool();
  auto& levels =
      engine.GetScene().CreateNode("LevelManager").AddComponent<Managers::LevelManager>();
  engine::Node& root = Load("templates/ui/game_ui.json");
  auto* ui = root.GetComponent<Managers::UIManager>();
  engine.Frame();
  Core::AudioSourceController* music = levels.MusicPlayer();
  ASSERT_NE(music, nullptr);
  auto* audio = engine.Get<engine::AudioSystem>();
  ASSERT_NE(audio, nullptr);
  engine::AudioClipPtr clip = audio->Clips().Add("test music", engine::Synth::Blip(440.f, 2.f));
  // The loop is asked to play at 0.7 while the music is still muted from the empty preferences, so
  // the source stays at 0. The wanted volume has to be remembered, because unmuting below brings
  // back 0.7 with no second PlayLoop.
  music->PlayLoop(clip, {0.7f, 1.f, true});
  EXPECT_FLOAT_EQ(music->source.Get()->volume, 0.f);

  engine::Toggle* toggle = ui->musicToggle.Get();
  // The toggle means "muted", so its state and the stored value are opposites: off stores 1 and on
  // stores 0.
  toggle->SetIsOn(false);  // the player switches the music on
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Music"), 1);
  EXPECT_FLOAT_EQ(music->source.Get()->volume, 0.7f);
  // The same clip is still on the source, so only the volume has changed.
  EXPECT_EQ(music->source.Get()->clip, clip);
  toggle->SetIsOn(true);
  EXPECT_EQ(Core::PlayerPrefs::GetInt("Music"), 0);
  EXPECT_FLOAT_EQ(music->source.Get()->volume, 0.f);
}

TEST_F(ContentTest, TapHandsTheInGamePanelToThePlayerInput) {
  auto& input = engine.GetScene()
                    .CreateNode("PlayerInputController")
                    .AddComponent<Controllers::PlayerInputController>();
  engine::Node& root = Load("templates/ui/game_ui.json");
  auto* ui = root.GetComponent<Managers::UIManager>();
  engine.Frame();
  // Empty until the tap, which shows that the event makes the link and not the loading of the
  // template.
  EXPECT_EQ(input._inGameEventController.Get(), nullptr);
  Core::ActionData::LevelData level(1);
  bus->TriggerAction(ActionIDHolder::OnTapToPlay(), &level);
  EXPECT_EQ(input._inGameEventController.Get(), ui->inGameInputController.Get());
}

// Counts sounds by what they take out of the pool: each one playing leaves one idle player fewer.
// The waits add up to 57, 63, 159 and 165 frames, which brackets both moments to within a tenth of
// a second.
TEST_F(ContentTest, RewardSoundsPlayWhenTheLabelPopsUpAndWhenItLands) {
  MakeSoundPool();
  engine::Node& root = Load("templates/ui/game_ui.json");
  auto* ui = root.GetComponent<Managers::UIManager>();
  auto* audio = engine.Get<engine::AudioSystem>();
  ui->earnSound = engine::AssetRef<engine::AudioClip>(
      "earn", audio->Clips().Add("earn", engine::Synth::Blip(600.f, 3.f)));
  ui->spendSound = engine::AssetRef<engine::AudioClip>(
      "spend", audio->Clips().Add("spend", engine::Synth::Blip(300.f, 3.f)));
  engine.Frame();
  auto* pool = Managers::ObjectPoolManager::Instance();
  ASSERT_NE(pool, nullptr);
  // Read after the first frame and used as the baseline, so the checks measure only what the
  // reward takes.
  const size_t idle = pool->IdleCount<Core::AudioSourceController>();
  ui->WinLevelScore(3, 10);
  engine.Frames(57);  // 0.95 s
  EXPECT_EQ(pool->IdleCount<Core::AudioSourceController>(), idle);
  engine.Frames(6);  // 1.05 s: the earn sound
  EXPECT_EQ(pool->IdleCount<Core::AudioSourceController>(), idle - 1);
  engine.Frames(96);  // 2.65 s
  EXPECT_EQ(pool->IdleCount<Core::AudioSourceController>(), idle - 1);
  // The count drops by two only if the earn sound's player is still out, about 1.7 s after it was
  // taken, so the test clips must not be shortened below that.
  engine.Frames(6);  // 2.75 s: landed on the total, the spend sound
  EXPECT_EQ(pool->IdleCount<Core::AudioSourceController>(), idle - 2);
}

TEST_F(ContentTest, SectionFinishWithoutARecordPlaysNoSound) {
  MakeSoundPool();
  engine::Node& root = Load("templates/ui/game_ui.json");
  auto* ui = root.GetComponent<Managers::UIManager>();
  auto* audio = engine.Get<engine::AudioSystem>();
  // The clip is set on purpose. Without it the silence checked below would prove nothing about the
  // missing record.
  ui->earnSound = engine::AssetRef<engine::AudioClip>(
      "earn", audio->Clips().Add("earn", engine::Synth::Blip(600.f, 3.f)));
  engine.Frame();
  auto* pool = Managers::ObjectPoolManager::Instance();
  const size_t idle = pool->IdleCount<Core::AudioSourceController>();
  ui->PassLevel();
  // Four seconds, which runs past both moments at which a granted reward would have made a sound.
  engine.Frames(240);
  EXPECT_EQ(pool->IdleCount<Core::AudioSourceController>(), idle);
  EXPECT_TRUE(ui->SectionCompletePanel.Get()->ActiveSelf());
}

TEST_F(ContentTest, FaderAndCameraRigTemplatesLoad) {
  engine::Node& fader = Load("templates/ui/screen_fader.json");
  engine.Frame();
  auto* f = fader.GetComponent<Halvex::ScreenFader>();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->GetImage(), nullptr);
  // The fader clears its image at its start, so a frame has to run before the alpha can be read as
  // exactly 0.
  EXPECT_EQ(f->GetImage()->color.a, 0.f);
  f->FadeOut();
  // The fade lasts half a second, or 30 frames. One more lets it end, so the alpha can be compared
  // exactly.
  engine.Frames(31);
  EXPECT_EQ(f->GetImage()->color.a, 1.f);

  engine::Node& rig = Load("templates/ui/camera_rig.json");
  auto* camera = rig.GetComponent<Controllers::PlayerCameraController>();
  ASSERT_NE(camera, nullptr);
  EXPECT_NE(camera->Cam(), nullptr);
  EXPECT_NE(camera->cameraParent.Get(), nullptr);
  EXPECT_EQ(Controllers::CameraRigLink::Find(), camera);  // the fridge sections reach it
}

}  // namespace
}  // namespace presentation_test
