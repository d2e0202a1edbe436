// The bonus menu: hidden for good while its switch is off; with it on, the activation rhythm
// (show, choose, re-use once, show again and switch the old choice off), cancel before a choice,
// a section pass that ends the level, a rewarded advertisement that is not earned, and the
// buttons of a menu opened by a section pass only closing it.
#include "game/bonus/bonus_menu.h"

#include "bonus_fixture.h"
#include "game/presentation/ui_manager.h"

namespace bonus_test {
namespace {

using Core::ActionIDHolder;
using Halvex::BonusMenu;

// Counts calls instead of keeping a flag, so a re-use shows as enabled == 2 and an unwanted second
// call to either method fails a test.
class RecordingBonus final : public Halvex::Bonus {
 public:
  int enabled = 0;
  int disabled = 0;
  void Enable() override { ++enabled; }
  void Disable() override { ++disabled; }
};

// SetUp does not build the scene: each test calls Build itself, so it can change the menu's switch
// first. The pointers stay null until then.
class BonusMenuTest : public grid_test::GridFixture {
 protected:
  BonusMenu* menu = nullptr;
  engine::Button* cancel = nullptr;
  engine::Button* play = nullptr;
  std::vector<RecordingBonus*> bonuses;
  engine::Button* uiPlay = nullptr;
  // Filled by the level factory in Build when the level manager asks for a level, so it is null
  // until a level has been made.
  Level* current = nullptr;
  std::shared_ptr<engine::Template> levelTemplate;
  // Counts level launches: closing the menu before a level should add one, closing it after a
  // section pass none.
  int tapsToPlay = 0;

  void SetUp() override {
    GridFixture::SetUp();
    // The counter is static and outlives each test's scene, so a value left by an earlier test
    // would shift the rhythm of this one.
    BonusMenu::useBonusCount = 0;
    Managers::GameManager::SetBonusMenuOption(true);
  }
  void TearDown() override {
    // The switch and the factory are static too. The factory's lambda captures this fixture, so it
    // must be cleared before the fixture goes away, or a later call would reach a destroyed
    // object.
    Managers::GameManager::SetBonusMenuOption(false);
    Managers::LevelManager::SetLevelFactory({});
    GridFixture::TearDown();
  }

  engine::Scene& scene() { return engine.GetScene(); }

  engine::Button& MakeButton(engine::Node* parent, const char* name) {
    engine::Node& n = scene().CreateNode(name, parent);
    n.AddComponent<engine::UIRect>();
    n.AddComponent<engine::Image>();
    return n.AddComponent<engine::Button>();
  }

  // The game's pieces the menu talks to, then the menu with two bonus buttons.
  void Build() {
    scene().CreateNode("GameManager").AddComponent<Managers::GameManager>();
    // Levels without a fridge: HasReachEnd is then the level's isAtEnd.
    auto tpl = library->ParseTemplate(R"({"nodes": [{"name": "Level"}]})", "bare");
    ASSERT_TRUE(tpl) << tpl.Error();
    levelTemplate = std::const_pointer_cast<engine::Template>(*tpl);
    // Ignores the template and makes a bare node with a Level, which gives the tests a pointer
    // through which they can set isAtEnd.
    Managers::LevelManager::SetLevelFactory([this](const engine::Template&) {
      engine::Node& n = scene().CreateNode("Level");
      current = &n.AddComponent<Level>();
      return &n;
    });
    auto& manager = scene().CreateNode("LevelManager").AddComponent<Managers::LevelManager>();
    manager.levelPool.levels.emplace_back("bare", levelTemplate);
    manager.levelMusics.emplace_back("settle", settleClip);

    engine::Node& ui = scene().CreateNode("UI");
    // The node stays inactive while its manager is added and given its button, so the reference is
    // in place before activation. The menu's root below is handled the same way.
    ui.SetActive(false);
    auto& manager2 = ui.AddComponent<Managers::UIManager>();
    uiPlay = &MakeButton(&ui, "Play Button");
    manager2._playButton = engine::Ref<engine::Button>(uiPlay);
    ui.SetActive(true);

    engine::Node& root = scene().CreateNode("Bonus Menu");
    root.SetActive(false);
    menu = &root.AddComponent<BonusMenu>();
    engine::Node& panel = scene().CreateNode("Panel", &root);
    cancel = &MakeButton(&panel, "Cancel");
    play = &MakeButton(&panel, "Play");
    play->GetNode().SetActive(false);
    engine::Node& list = scene().CreateNode("Bonuses", &panel);
    for (const char* name : {"A", "B"}) {
      engine::Button& b = MakeButton(&list, name);
      // The bonus sits on the button's own node; BonusButton and Tint rely on this to get from a
      // bonus to its Button and Image.
      bonuses.push_back(&b.GetNode().AddComponent<RecordingBonus>());
    }
    menu->_panel = engine::Ref<engine::Node>(panel);
    menu->_cancelButton = engine::Ref<engine::Button>(cancel);
    menu->_playButton = engine::Ref<engine::Button>(play);
    menu->_bonusContainer = engine::Ref<engine::Node>(list);
    root.SetActive(true);
    bus->AddAction(ActionIDHolder::OnTapToPlay(),
                   Core::ActionDelegateWithData(this, 1, [this](const auto*) { ++tapsToPlay; }));
    engine.Frame();  // Start: the menu wires itself
  }

  void Simulated() {
    services->adsManager->SetMode(Halvex::AdsMode::Simulated);
    services->adsManager->SetAdSeconds(0.f);
  }
  void Raise(int id) { bus->TriggerAction(id); }
  // Raises the click event directly instead of pressing the button, so the tests check separately,
  // through interactable and ActiveSelf, whether a player could press it.
  void Click(engine::Button& b) {
    b.onClick.Invoke();
    engine.Frames(3);  // a simulated advertisement opens and closes
  }
  engine::Button& BonusButton(int k) {
    return *bonuses[static_cast<size_t>(k)]->GetComponent<engine::Button>();
  }
  engine::Color Tint(int k) {
    return bonuses[static_cast<size_t>(k)]->GetComponent<engine::Image>()->color;
  }
  // A running total, so tests compare it with a value taken just before the click.
  int Interstitials() const { return services->adsManager->GetStats().interstitialRequests; }
};

TEST_F(BonusMenuTest, WithTheSwitchOffTheMenuStaysHiddenAndNeverHidesThePlayButton) {
  // Overrides the switch that SetUp turned on, and does so before Build so that the menu starts
  // with it off.
  Managers::GameManager::SetBonusMenuOption(false);
  Build();
  EXPECT_FALSE(menu->IsShown());
  Raise(ActionIDHolder::PrepareLevelID());
  Raise(ActionIDHolder::PassNextSection());
  EXPECT_FALSE(menu->IsShown());
  EXPECT_TRUE(uiPlay->GetNode().ActiveSelf());
  EXPECT_EQ(BonusMenu::useBonusCount, 0);
}

TEST_F(BonusMenuTest, AChoiceIsEnabledOnCloseReusedOnceThenOfferedAgainAndSwitchedOff) {
  Build();
  Simulated();
  EXPECT_FALSE(menu->IsShown()) << "hidden until the first activation";

  Raise(ActionIDHolder::PrepareLevelID());  // first activation
  EXPECT_TRUE(menu->IsShown());
  EXPECT_EQ(BonusMenu::useBonusCount, 0);
  EXPECT_FALSE(uiPlay->GetNode().ActiveSelf()) << "the level is launched from the menu";

  Click(BonusButton(0));  // the advertisement is watched
  ASSERT_EQ(menu->SelectedBonuses().size(), 1u);
  EXPECT_EQ(Tint(0), menu->_selectedColor);
  EXPECT_FALSE(BonusButton(0).interactable) << "cannot be pressed twice";
  // One choice locks the whole list: the other button gets a different tint but is just as
  // unpressable.
  EXPECT_EQ(Tint(1), menu->_disabledColor);
  EXPECT_FALSE(BonusButton(1).interactable);
  EXPECT_FALSE(cancel->GetNode().ActiveSelf());
  EXPECT_TRUE(play->GetNode().ActiveSelf());
  EXPECT_EQ(bonuses[0]->enabled, 0) << "switched on only when the menu closes";

  const int before = Interstitials();
  Click(*play);
  EXPECT_FALSE(menu->IsShown());
  EXPECT_EQ(Interstitials(), before + 1);
  EXPECT_EQ(tapsToPlay, 1) << "the interstitial's continuation launches the level";
  EXPECT_EQ(bonuses[0]->enabled, 1);
  // Closing with a choice sets the counter to 2; the next two activations take it to 1 and then 0,
  // where the menu is offered again.
  EXPECT_EQ(BonusMenu::useBonusCount, 2);
  EXPECT_EQ(Tint(0), engine::Color::White());
  EXPECT_TRUE(BonusButton(0).interactable);

  struct Step {
    const char* what;
    int counter;
    bool shown;
    int enabled, disabled;
    bool uiPlayShown;
    size_t chosen;
  };
  // The steps run in order on the same menu, so the enabled and disabled counts are cumulative:
  // enabled goes from 1 to 2 in the first step and stays there in the second, when disabled
  // becomes 1.
  const Step steps[] = {
      {"next activation: re-used, menu hidden", 1, false, 2, 0, true, 1},
      {"the one after: shown, old choice off", 0, true, 2, 1, false, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Raise(ActionIDHolder::PrepareLevelID());
    EXPECT_EQ(BonusMenu::useBonusCount, s.counter);
    EXPECT_EQ(menu->IsShown(), s.shown);
    EXPECT_EQ(bonuses[0]->enabled, s.enabled);
    EXPECT_EQ(bonuses[0]->disabled, s.disabled);
    EXPECT_EQ(uiPlay->GetNode().ActiveSelf(), s.uiPlayShown);
    EXPECT_EQ(menu->SelectedBonuses().size(), s.chosen);
  }
  EXPECT_TRUE(cancel->GetNode().ActiveSelf());
  EXPECT_FALSE(play->GetNode().ActiveSelf());
  EXPECT_EQ(Tint(1), engine::Color::White());
  EXPECT_TRUE(BonusButton(1).interactable);
  // Both counts only grow from zero, so a zero sum means the bonus that was not chosen was neither
  // enabled nor disabled.
  EXPECT_EQ(bonuses[1]->enabled + bonuses[1]->disabled, 0);
}

TEST_F(BonusMenuTest, CancelBeforeAChoiceEnablesNothingAndTheNextActivationShowsTheMenu) {
  Build();
  Raise(ActionIDHolder::PrepareLevelID());
  Click(*cancel);
  EXPECT_FALSE(menu->IsShown());
  EXPECT_EQ(tapsToPlay, 1);
  // With nothing chosen the counter stays 0 instead of going to 2, so the next activation shows
  // the menu rather than re-using a bonus.
  EXPECT_EQ(BonusMenu::useBonusCount, 0);
  for (auto* b : bonuses) EXPECT_EQ(b->enabled, 0);
  Raise(ActionIDHolder::PrepareLevelID());
  EXPECT_TRUE(menu->IsShown());
}

TEST_F(BonusMenuTest, AnUnearnedRewardChangesNothing) {
  Build();  // --ads none: every rewarded request answers false at once
  Raise(ActionIDHolder::PrepareLevelID());
  Click(BonusButton(1));
  EXPECT_TRUE(menu->SelectedBonuses().empty());
  EXPECT_TRUE(cancel->GetNode().ActiveSelf());
  EXPECT_FALSE(play->GetNode().ActiveSelf());
  // Checks both buttons, since a refused reward must leave neither the clicked one nor its
  // neighbour locked or tinted.
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(BonusButton(k).interactable);
    EXPECT_EQ(Tint(k), engine::Color::White());
  }
}

TEST_F(BonusMenuTest, SectionPassesOpenTheMenuUnlessTheLevelEndsAndItsButtonsOnlyClose) {
  Build();
  Raise(ActionIDHolder::PrepareLevelID());
  // This close launches the level once, so the tapsToPlay of 1 expected at the end means the later
  // close added nothing.
  Click(*cancel);
  ASSERT_NE(current, nullptr);

  current->isAtEnd = true;  // no section left and the last one ended
  Raise(ActionIDHolder::PassNextSection());
  EXPECT_FALSE(menu->IsShown());
  EXPECT_EQ(BonusMenu::useBonusCount, 0);

  // Same menu and same event as before; only this flag changes, so it alone accounts for the menu
  // staying hidden the first time.
  current->isAtEnd = false;
  Raise(ActionIDHolder::PassNextSection());
  EXPECT_TRUE(menu->IsShown());
  EXPECT_TRUE(menu->IsOnNextSection());
  const int before = Interstitials();
  Click(*cancel);
  EXPECT_FALSE(menu->IsShown());
  EXPECT_EQ(Interstitials(), before) << "the level is running: no interstitial";
  EXPECT_EQ(tapsToPlay, 1) << "and no second launch";
}

}  // namespace
}  // namespace bonus_test
