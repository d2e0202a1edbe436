/*
 * Lets a test drive the user interface with bus events and read the result back through plain
 * pointers to its widgets. SetUp only makes the bus and the services and empties the preferences.
 * A test then stores preferences, configures services or adds managers, and calls BuildUI, which
 * creates the nodes, wires the manager and runs its first frame. From there Prepare, TapWithItems
 * and FinishSection raise a level's events in order, and Seconds lets the animations run. The
 * widget pointers are null until BuildUI has run, and the scene owns what they point to.
 */
#pragma once
// A small scene for the presentation tests: the bus, the service layer, a screen canvas with the
// five panels, the money labels, the buttons and the music toggle built in code, and a UI manager
// wired to them. Time steps exactly 1/60 s per frame.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/player_prefs.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/presentation/presentation.h"
#include "game/services/hx_manager.h"

namespace presentation_test {

inline constexpr float DT = 1.f / 60.f;
// Each of the three parts must differ by less than eps on its own: an offset of 0.0005 passes and
// one of 0.002 fails at the default.
inline bool Near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}
// Adding a half rounds to the nearest frame, so a product that lands just under a whole number
// does not lose one: 0.95 s gives 57 and 0.7 s gives 42. Meant for times of zero or more.
inline int FramesFor(float seconds) { return static_cast<int>(seconds * 60.f + 0.5f); }

class PresentationFixture : public ::testing::Test {
 protected:
  engine::Engine engine;
  Managers::ActionManager* bus = nullptr;
  Halvex::HXManager* services = nullptr;
  Managers::UIManager* ui = nullptr;
  engine::Node* canvas = nullptr;
  // The order is fixed: tap-to-play, game, section complete, level complete, failed. PanelStates
  // prints in this order, so moving a panel changes the expected strings in the tests.
  engine::Node* panels[5] = {};
  engine::Button* playButton = nullptr;
  engine::Button* nextButton = nullptr;
  engine::Button* settingsButton = nullptr;
  engine::Button* multiplierButton = nullptr;
  engine::Text* moneyText = nullptr;
  engine::Text* totalScore = nullptr;
  engine::Image* totalScoreIcon = nullptr;
  engine::Text* earnedScore = nullptr;
  engine::Text* expanseScore = nullptr;
  engine::Node* scoreCenterPivot = nullptr;
  engine::Toggle* musicToggle = nullptr;
  std::vector<engine::Text*> levelTexts;
  MonoObjects::PopUpCanvas* popUp = nullptr;
  MonoObjects::ProgressStageObject* progress = nullptr;
  std::vector<engine::Node*> stars;
  std::vector<engine::Node*> stageMarks;

  // Neither colour is white, which is the colour the tests expect the total to come back to when
  // an animation is over.
  static constexpr engine::Color EXPANSE_COLOR{1.f, 0.2f, 0.2f, 1.f};
  static constexpr engine::Color EARNED_COLOR{0.2f, 1.f, 0.2f, 1.f};

  void SetUp() override {
    engine::Log::Clear();
    engine::Log::SetEcho(false);
    engine::Time::SetTimeScale(1.f);
    // Preferences are static and would otherwise bring the last test's score, level number or
    // music setting into this one. A test that wants stored values sets them after this point.
    Core::PlayerPrefs::SetStore(nullptr);
    Core::PlayerPrefs::ResetMemoryStore();
    engine::Scene& scene = engine.GetScene();
    bus = &scene.CreateNode("ActionManager").AddComponent<Managers::ActionManager>();
    services = &Halvex::HXManager::Create(scene);
  }

  void TearDown() override {
    engine.GetScene().DestroyAll();
    engine::Time::SetTimeScale(1.f);
  }

  // Gives the node its UIRect before the caller adds a widget to it. The position is relative to
  // the parent, with z at 0.
  engine::Node& UINode(engine::Node& parent, const std::string& name,
                       glm::vec2 position = {0.f, 0.f}) {
    engine::Node& n = engine.GetScene().CreateNode(name);
    n.SetParent(&parent, false);
    n.AddComponent<engine::UIRect>();
    n.SetLocalPosition({position.x, position.y, 0.f});
    return n;
  }

  // Builds the canvas and the UI manager; `before` may change fields before the manager wakes.
  template <typename F>
  void BuildUI(F before) {
    engine::Scene& scene = engine.GetScene();
    canvas = &scene.CreateNode("Canvas");
    canvas->AddComponent<engine::Canvas>();
    const char* names[5] = {"TapToPlayPanel", "GamePanel", "SectionCompletePanel",
                            "LevelCompletePanel", "LevelFailedPanel"};
    for (int i = 0; i < 5; ++i) panels[i] = &UINode(*canvas, names[i]);
    playButton = &UINode(*panels[0], "Play").AddComponent<engine::Button>();
    nextButton = &UINode(*panels[2], "Next").AddComponent<engine::Button>();
    settingsButton = &UINode(*canvas, "Settings").AddComponent<engine::Button>();
    engine::Node& multiplier = UINode(*panels[0], "Multiplier");
    multiplierButton = &multiplier.AddComponent<engine::Button>();
    moneyText = &UINode(multiplier, "Caption").AddComponent<engine::Text>();
    // The total and the pivot below are placed well apart, so a test can tell from a label's
    // position whether it is at the pivot, at the total or on its way.
    totalScore = &UINode(*canvas, "Total", {300.f, 800.f}).AddComponent<engine::Text>();
    totalScoreIcon = &UINode(*canvas, "Coin", {200.f, 800.f}).AddComponent<engine::Image>();
    earnedScore = &UINode(*canvas, "Earned").AddComponent<engine::Text>();
    earnedScore->color = EARNED_COLOR;
    // Both money labels start hidden, so a test that later finds one active knows that the manager
    // has shown it.
    earnedScore->GetNode().SetActive(false);
    expanseScore = &UINode(*canvas, "Expanse").AddComponent<engine::Text>();
    expanseScore->color = EXPANSE_COLOR;
    expanseScore->GetNode().SetActive(false);
    scoreCenterPivot = &UINode(*canvas, "Pivot", {0.f, 200.f});
    musicToggle = &UINode(*canvas, "Music").AddComponent<engine::Toggle>();
    // Two labels, so that a manager that wrote only the first entry of its list would be caught.
    for (int i = 0; i < 2; ++i)
      levelTexts.push_back(
          &UINode(*canvas, "Level" + std::to_string(i)).AddComponent<engine::Text>());

    engine::Node& popNode = scene.CreateNode("PopUp");
    popUp = &popNode.AddComponent<MonoObjects::PopUpCanvas>();
    for (int i = 0; i < 3; ++i) {
      engine::Node& star = scene.CreateNode("Star" + std::to_string(i));
      star.SetParent(&popNode, false);
      stars.push_back(&star);
      popUp->stars.emplace_back(&star);
    }
    popNode.SetActive(false);

    engine::Node& progressNode = scene.CreateNode("Progress");
    progress = &progressNode.AddComponent<MonoObjects::ProgressStageObject>();
    for (int i = 0; i < 4; ++i) {
      engine::Node& mark = scene.CreateNode("Stage" + std::to_string(i));
      mark.SetParent(&progressNode, false);
      mark.SetActive(false);
      stageMarks.push_back(&mark);
      MonoObjects::StageComponents stage;
      stage.stageElementsToOpen.emplace_back(&mark);
      // Each later stage hides only the mark before it: the second call closes mark 0 and opens
      // mark 1. Stage 0 has nothing before it to close.
      if (i > 0) stage.stageElementsToClose.emplace_back(stageMarks[static_cast<size_t>(i - 1)]);
      progress->stageComponents.push_back(stage);
    }

    engine::Node& uiNode = scene.CreateNode("UIManager");
    // The manager must not wake before its references are set, so its node stays inactive while
    // they are filled in and is switched on at the end.
    uiNode.SetActive(false);
    ui = &uiNode.AddComponent<Managers::UIManager>();
    ui->_playButton = engine::Ref<engine::Button>(playButton);
    ui->_nextButton = engine::Ref<engine::Button>(nextButton);
    ui->_settingsButton = engine::Ref<engine::Button>(settingsButton);
    ui->_moneyMultiplierButton = engine::Ref<engine::Button>(multiplierButton);
    ui->_moneyText = engine::Ref<engine::Text>(moneyText);
    ui->TapToPlayPanel = engine::Ref<engine::Node>(panels[0]);
    ui->GamePanel = engine::Ref<engine::Node>(panels[1]);
    ui->SectionCompletePanel = engine::Ref<engine::Node>(panels[2]);
    ui->LevelCompletePanel = engine::Ref<engine::Node>(panels[3]);
    ui->LevelFailedPanel = engine::Ref<engine::Node>(panels[4]);
    ui->popUpStarCanvas = engine::Ref<MonoObjects::PopUpCanvas>(popUp);
    ui->_progressStageObject = engine::Ref<MonoObjects::ProgressStageObject>(progress);
    ui->musicToggle = engine::Ref<engine::Toggle>(musicToggle);
    ui->totalScore = engine::Ref<engine::Text>(totalScore);
    ui->totalScoreIcon = engine::Ref<engine::Image>(totalScoreIcon);
    ui->earnedScore = engine::Ref<engine::Text>(earnedScore);
    ui->expanseScore = engine::Ref<engine::Text>(expanseScore);
    ui->scoreCenterPivot = engine::Ref<engine::Node>(scoreCenterPivot);
    for (auto* t : levelTexts) ui->levelInfoTexts.emplace_back(t);
    // The tests depend on these values: 0.1 s in, a panel is partly grown, and after 0.4 s it is
    // done. OutQuad never overshoots, so the scale stays below 1 on the way.
    ui->panelAnimationData = {0.3f, engine::Ease::OutQuad};
    // Runs after the wiring and before the waking, so a test can also take references away again.
    before(*ui);
    uiNode.SetActive(true);
    engine.Frame();  // Start
  }
  void BuildUI() {
    BuildUI([](Managers::UIManager&) {});
  }

  // Called before BuildUI, so that the managers are already in the scene when the user interface
  // starts.
  Managers::GameManager& AddGameManager() {
    return engine.GetScene().CreateNode("GameManager").AddComponent<Managers::GameManager>();
  }
  // A level manager with no levels: enough for the stored level number and index.
  Managers::LevelManager& AddLevelManager() {
    return engine.GetScene().CreateNode("LevelManager").AddComponent<Managers::LevelManager>();
  }

  // Listeners run inside the call, so a test can read the panels on the next line. The records
  // made by the helpers below are locals that end with the helper, so a listener has to copy
  // whatever it needs later.
  void Raise(int id, const Core::ActionData::BaseActionData* data = nullptr) {
    bus->TriggerAction(id, data);
  }
  void Prepare() { Raise(Core::ActionIDHolder::PrepareLevelID()); }
  // An item costs 5, so 12 items take 60 from the total.
  void TapWithItems(int items) {
    Core::ActionData::LevelData data(items);
    Raise(Core::ActionIDHolder::OnTapToPlay(), &data);
  }
  void FinishSection(int stars_, int money) {
    Core::ActionData::SectionObjectiveFinishData data(stars_, money);
    Raise(Core::ActionIDHolder::OnSectionObjectiveFinish(), &data);
  }
  // Rounds per call: waits of 0.95, 1.1, 0.7 and 0.3 s run 57, 66, 42 and 18 frames, 183 in all.
  void Seconds(float s) { engine.Frames(FramesFor(s)); }

  std::string PanelStates() const {  // "10000": tap-to-play shown, the rest hidden
    std::string s;
    for (auto* p : panels) s += p->ActiveSelf() ? '1' : '0';
    return s;
  }
  // The fallback of -1 tells a score that was never stored from a stored 0.
  int StoredScore() const { return Core::PlayerPrefs::GetInt("Score", -1); }
};

}  // namespace presentation_test
