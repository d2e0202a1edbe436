// The level manager: stored progress and its read rules, building levels from the pool, the bus
// events of a level's life, the log lines and reports, and the level music.
#include "level_fixture.h"

namespace level_test {
namespace {

using Core::ActionIDHolder;
using Core::PlayerPrefs;
using Managers::LevelManager;

// Every section: one empty container and one loose item.
SectionSpec OneLooseItem(const std::string& id) {
  SectionSpec s;
  s.loose = {id};
  return s;
}

// A level made in two steps, as the levels module makes one over two frames (it takes three).
class TwoSteps : public Managers::LevelSteps {
 public:
  // The template is handed over complete at once; only its delivery is delayed, so a test can look
  // at the manager while a level is still being made.
  explicit TwoSteps(std::shared_ptr<const engine::Template> tpl) : _tpl(std::move(tpl)) {}
  // The counter goes up before the comparison: the first call gives 1 and false, the second 2 and
  // true, and later calls stay true.
  bool Step() override { return ++_steps >= 2; }
  engine::Expected<std::shared_ptr<const engine::Template>> Result() override {
    // Collecting the result before the second step gives an error instead of a template, so a
    // manager that took it too early could not pass unnoticed.
    if (_steps < 2) return engine::Unexpected{"not made yet"};
    return _tpl;
  }

 private:
  std::shared_ptr<const engine::Template> _tpl;
  int _steps = 0;
};

// Sets a manager up with a pool of two bare templates. Its levels come from a factory that
// recognises the template by address and builds a playable level with BuildLevel, so the tests can
// reach every container and item through `built`.
class LevelManagerTest : public LevelFixture {
 protected:
  LevelManager* manager = nullptr;
  // The position here is also the pool index. The factory compares addresses, so the pool has to
  // hold these same objects and not copies of them.
  std::vector<std::shared_ptr<engine::Template>> templates;
  // One entry for each level the factory made, the newest last. The entries hold plain pointers,
  // so an entry must not be followed once the manager has destroyed its level.
  std::vector<BuiltLevel> built;
  std::vector<engine::AudioClipPtr> clips;

  void SetUp() override {
    LevelFixture::SetUp();
    for (int k = 0; k < 3; ++k) {
      // The doubled braces are fmt escapes; for k = 0 the text is {"nodes": [{"name": "Level
      // 0"}]}. The template carries only a root name, and the factory supplies the rest.
      auto t = library->ParseTemplate(fmt::format(R"({{"nodes": [{{"name": "Level {}"}}]}})", k),
                                      fmt::format("level{}", k));
      ASSERT_TRUE(t) << t.Error();
      templates.push_back(std::const_pointer_cast<engine::Template>(*t));
    }
    // The factory belongs to the class and not to one manager, and this one captures the fixture;
    // TearDown therefore has to take it away again.
    LevelManager::SetLevelFactory([this](const engine::Template& tpl) -> engine::Node* {
      for (size_t k = 0; k < templates.size(); ++k)
        if (templates[k].get() == &tpl) {
          const std::string id = "kind" + std::to_string(k);
          // Four sections with one loose item each make a level of four items. The root takes the
          // template's name, which is how the tests tell the levels apart.
          built.push_back(
              BuildLevel({OneLooseItem(id), OneLooseItem(id), OneLooseItem(id), OneLooseItem(id)},
                         {}, tpl.RootName(0)));
          return &built.back().level->GetNode();
        }
      return nullptr;
    });
    // The three clips sound the same and differ only in name and address; the music test compares
    // addresses.
    for (int k = 0; k < 3; ++k)
      clips.push_back(
          audio->Clips().Add("music" + std::to_string(k), engine::Synth::Blip(220.f, 0.5f)));
    manager = &engine.GetScene().CreateNode("LevelManager").AddComponent<LevelManager>();
    // Only two of the three templates go into the pool, so an index wraps after 1. Tests that need
    // another length call SetPool again.
    SetPool(2);
    for (const auto& c : clips) manager->levelMusics.emplace_back(c->Name(), c);
    manager->levelMusicSettings = Core::AudioClipSettings(0.5f, 1.2f, true);
    engine.Frame();  // the manager takes its music player
  }

  void TearDown() override {
    LevelManager::SetLevelFactory({});
    LevelFixture::TearDown();
  }

  // At most as many as there are templates, three after SetUp; 0 leaves the pool empty.
  void SetPool(int count) {
    manager->levelPool.levels.clear();
    for (int k = 0; k < count; ++k)
      manager->levelPool.levels.emplace_back("level" + std::to_string(k),
                                             templates[static_cast<size_t>(k)]);
  }

  void Raise(int id) { bus->TriggerAction(id); }

  // Places the section's one loose item the way the player does.
  void FinishSection(int section) {
    // The loose item is spawned only after the containers are set up, so it can't be placed before
    // this wait of 1.6 s is over.
    WaitForSetup(1);
    BuiltLevel& b = built.back();
    Item& item = *b.looseItems[static_cast<size_t>(section)][0];
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(PlaceAt(
        item, CellAt(*b.containers[static_cast<size_t>(section)][0], 0, 0).WorldPosition()));
    // Told to the manager and not to the level, unlike PlaceOnto, so that the manager's own
    // forwarding is tested too. It was the section's last unplaced item, so this call finishes the
    // section.
    manager->ItemPlaced(item);
  }
};

// With nothing stored the index reads as 0 and the number as 1, so the template is named from zero
// while the player's count starts at one.
TEST_F(LevelManagerTest, AFreshInstallBuildsTemplateZeroAndShowsLevelOne) {
  RecordBus({ActionIDHolder::OnLevelPreparedID()});
  Raise(ActionIDHolder::PrepareLevelID());
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(manager->CurrentLevel(), built[0].level);
  EXPECT_EQ(manager->GetCurrentLevelParent()->Name(), "Level 0");
  EXPECT_EQ(manager->GetCurrentLevelParent()->Parent(), nullptr);
  EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelPreparedID()), 1);
  EXPECT_EQ(manager->CurrentLevelNumber(), 1);
  EXPECT_EQ(manager->GetCurrentLevelData().TotalItemCount, 4) << "initialised on OnLevelPreparedID";
}

// The two keys follow different rules. A level number that is absent or below 1 reads as 1 and is
// written back as 1; an absent index reads as 0 and stays absent, while a negative one is written
// back as 0.
TEST_F(LevelManagerTest, StoredSettingsReadRules) {
  struct Case {
    const char* key;
    std::optional<int> stored;
    int reads;
    std::optional<int> storedAfter;  // absent: the key stays absent
  };
  const Case cases[] = {
      {"LevelNumber", std::nullopt, 1, 1},
      {"LevelNumber", 0, 1, 1},
      {"LevelNumber", -3, 1, 1},
      {"LevelNumber", 5, 5, 5},
      {"LevelIndex", std::nullopt, 0, std::nullopt},
      {"LevelIndex", -2, 0, 0},
      {"LevelIndex", 1, 1, 1},
  };
  for (const Case& c : cases) {
    // Reading can write to the store, so each case starts from an empty one; otherwise the key
    // left by one case would decide the next.
    PlayerPrefs::ResetMemoryStore();
    if (c.stored) PlayerPrefs::SetInt(c.key, *c.stored);
    // The key is a plain char pointer; comparing it through string_view compares the text and not
    // the addresses.
    const bool number = std::string_view(c.key) == "LevelNumber";
    // This read has to come before the checks on the store, because it is the read that writes a
    // corrected value back.
    EXPECT_EQ(number ? manager->CurrentLevelNumber() : manager->CurrentLevelIndex(), c.reads)
        << c.key;
    EXPECT_EQ(PlayerPrefs::HasKey(c.key), c.storedAfter.has_value()) << c.key;
    if (c.storedAfter) {
      EXPECT_EQ(PlayerPrefs::GetInt(c.key), *c.storedAfter) << c.key;
    }
  }
}

TEST_F(LevelManagerTest, TheIndexIsStoredModuloThePoolLengthWithTheSignOfTheValue) {
  SetPool(3);
  // The C++ remainder takes the sign of the left operand, so with three levels -4 is stored as -1
  // and not as 2. The last case has to be a negative one, as the read after the loop relies on it.
  const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {3, 0}, {4, 1}, {-1, -1}, {-4, -1}};
  for (auto [given, stored] : cases) {
    manager->SetCurrentLevelIndex(given);
    EXPECT_EQ(PlayerPrefs::GetInt("LevelIndex"), stored) << given;
  }
  EXPECT_EQ(manager->CurrentLevelIndex(), 0) << "a negative stored index reads as 0";
  manager->SetCurrentLevelNumber(-7);
  EXPECT_EQ(PlayerPrefs::GetInt("LevelNumber"), -7) << "the number is stored as given";
}

// Follows one level from preparation to its replacement. Each finished section counts as a
// completed game and raises the level number, while the index moves on only when the whole level
// is completed.
TEST_F(LevelManagerTest, ALevelPlayedThroughFourSectionsAndCompleted) {
  RecordBus({ActionIDHolder::OnEndingStarted()});
  Raise(ActionIDHolder::PrepareLevelID());
  Raise(ActionIDHolder::OnLevelStartedID());
  EXPECT_EQ(services->Report().gamesStarted, 1);
  EXPECT_EQ(services->Report().lastStartedLevel, 1);
  for (int s = 0; s < 4; ++s) {
    FinishSection(s);
    EXPECT_EQ(LogCount("Level Succeed"), s + 1);
    EXPECT_EQ(manager->CurrentLevelNumber(), 2 + s);
    EXPECT_EQ(services->Report().gamesCompleted, s + 1);
    EXPECT_TRUE(manager->CurrentLevel()->isAtEnd) << "the manager ended the section";
    Raise(ActionIDHolder::PassNextSection());
    // The first three passes each start another section and the fourth finds none left, so the
    // counts after the passes are 1, 2, 3 and 3.
    EXPECT_EQ(LogCount("Level Started"), std::min(s + 1, 3)) << s;
    EXPECT_EQ(RaisedCount(ActionIDHolder::OnEndingStarted()), s == 3 ? 1 : 0);
  }
  EXPECT_EQ(PlayerPrefs::GetInt("LevelNumber"), 5) << "four sections raise the number by four";
  EXPECT_TRUE(manager->CurrentLevel()->HasReachEnd());
  // The basket takes 1.3 s to fly back to its start point, so 1.4 s is enough for it to arrive.
  Seconds(1.4f);
  EXPECT_TRUE(Near(built[0].basket->GetNode().Position(), built[0].basketStart->Position()));

  Raise(ActionIDHolder::OnLevelCompleted());
  EXPECT_EQ(PlayerPrefs::GetInt("LevelIndex"), 1);
  // Taken while the level is still alive: the reference turns false when the level is destroyed,
  // whereas the pointer in built[0] would just dangle.
  engine::Ref<Level> old(built[0].level);
  Raise(ActionIDHolder::PrepareLevelID());
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(manager->GetCurrentLevelParent()->Name(), "Level 1");
  engine.Frame();
  EXPECT_FALSE(old) << "the previous level goes at the end of the frame";
  Raise(ActionIDHolder::OnLevelCompleted());
  EXPECT_EQ(PlayerPrefs::GetInt("LevelIndex"), 0) << "wraps after the last template";
}

// Adding one to INT32_MAX would overflow a signed int. The number has to stay at the maximum, and
// the index must not come out negative.
TEST_F(LevelManagerTest, StoredExtremesSaturateInsteadOfWrapping) {
  Raise(ActionIDHolder::PrepareLevelID());
  Raise(ActionIDHolder::OnLevelStartedID());
  PlayerPrefs::SetInt("LevelNumber", INT32_MAX);
  FinishSection(0);
  EXPECT_EQ(PlayerPrefs::GetInt("LevelNumber"), INT32_MAX);
  EXPECT_EQ(manager->CurrentLevelNumber(), INT32_MAX);
  PlayerPrefs::SetInt("LevelIndex", INT32_MAX);
  Raise(ActionIDHolder::OnLevelCompleted());
  EXPECT_GE(PlayerPrefs::GetInt("LevelIndex"), 0) << "never wraps to a negative index";
}

// With two levels in the pool 5 % 2 is 1, so template 1 is built and the wrapped index replaces
// the stored 5.
TEST_F(LevelManagerTest, AStoredIndexBeyondAShorterPoolWraps) {
  PlayerPrefs::SetInt("LevelIndex", 5);
  Raise(ActionIDHolder::PrepareLevelID());
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(manager->GetCurrentLevelParent()->Name(), "Level 1");
  EXPECT_EQ(PlayerPrefs::GetInt("LevelIndex"), 1);
}

// An empty pool leaves the manager without a current level. The events and direct calls below must
// cope with that, and completing a level must not take a remainder by a pool length of zero.
TEST_F(LevelManagerTest, WithoutTemplatesNothingIsPreparedAndTheForwardsDoNothing) {
  SetPool(0);
  RecordBus({ActionIDHolder::OnLevelPreparedID()});
  Raise(ActionIDHolder::PrepareLevelID());
  EXPECT_TRUE(built.empty());
  EXPECT_EQ(manager->CurrentLevel(), nullptr);
  EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelPreparedID()), 0);
  Raise(ActionIDHolder::OnLevelStartedID());
  Raise(ActionIDHolder::PassNextSection());
  manager->ResetItems();
  manager->HideLastItems();
  manager->EatItems();
  manager->CloseFridge();
  EXPECT_EQ(manager->GetCurrentLevelData().TotalItemCount, 0);
  Raise(ActionIDHolder::OnLevelCompleted());
  // Passes whether the index was left absent or stored as 0.
  EXPECT_FALSE(PlayerPrefs::HasKey("LevelIndex") && PlayerPrefs::GetInt("LevelIndex") != 0);
}

TEST_F(LevelManagerTest, AFailedLevelIsLoggedAndReported) {
  Raise(ActionIDHolder::OnLevelFailedID());
  EXPECT_EQ(LogCount("Level Failed"), 1);
  EXPECT_EQ(services->Report().gamesFinished, 1);
  EXPECT_FALSE(services->Report().lastLevelComplete);
  EXPECT_EQ(services->Report().lastScore, 0.f);
}

TEST_F(LevelManagerTest, EveryTapToPlayRestartsTheMusicWithAFreshlyDrawnClip) {
  Core::AudioSourceController* player = manager->MusicPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->IsInPool());
  // A fixed seed makes the twenty draws the same in every run, so the check for more than one clip
  // can't fail by chance.
  engine::Random::Global().Seed(7);
  std::set<engine::AudioClip*> heard;
  for (int k = 0; k < 20; ++k) {
    Core::ActionData::LevelData data(3);
    bus->TriggerAction(ActionIDHolder::OnTapToPlay(), &data);
    ASSERT_NE(player->source->clip, nullptr);
    heard.insert(player->source->clip.get());
    EXPECT_TRUE(player->source->IsPlaying());
  }
  EXPECT_GT(heard.size(), 1u);
  for (auto* c : heard)
    EXPECT_TRUE(
        std::any_of(clips.begin(), clips.end(), [c](const auto& p) { return p.get() == c; }));
  EXPECT_EQ(player->Settings(), manager->levelMusicSettings);
  EXPECT_EQ(player->source->volume, 0.f) << "\"Music\" absent: muted";
  // The setting is stored first and ToggleMusic then brings the playing source in line with it;
  // 0.5 is the volume given to levelMusicSettings in SetUp.
  PlayerPrefs::SetInt("Music", 1);
  manager->ToggleMusic();
  EXPECT_EQ(player->source->volume, 0.5f);
}

// A round trip: a built level is saved to JSON, parsed as a template and instantiated by the
// library. Milk, egg, jam and tea make the four items; only the first section is started, so later
// one item is placed and two are unplaced.
TEST_F(LevelManagerTest, ALevelTemplateSavedFromABuiltLevelLoadsThroughTheContentLibrary) {
  SectionSpec s;
  s.containers = {{{"milk"}}};
  s.loose = {"egg", "jam"};
  BuiltLevel source = BuildLevel({s, OneLooseItem("tea"), {}, {}}, {}, "Authored");
  auto json = library->SaveNode(source.level->GetNode());
  ASSERT_TRUE(json) << json.Error();
  // The source goes before the template is used, so the level under test can't lean on any of its
  // nodes.
  engine.GetScene().DestroyImmediate(source.level->GetNode());
  auto tpl = library->ParseTemplate(nlohmann::json{{"nodes", {*json}}}.dump(), "authored.json");
  ASSERT_TRUE(tpl) << tpl.Error();
  // Takes the place of the factory from SetUp, which knows only its own templates and would return
  // null for this one.
  LevelManager::UseContentLibrary(*library);
  manager->levelPool.levels = {engine::AssetRef<engine::Template>(
      "authored.json", std::const_pointer_cast<engine::Template>(*tpl))};
  Raise(ActionIDHolder::PrepareLevelID());
  ASSERT_NE(manager->CurrentLevel(), nullptr);
  EXPECT_EQ(manager->GetCurrentLevelData().TotalItemCount, 4);
  Raise(ActionIDHolder::OnLevelStartedID());
  WaitForSetup(2);
  EXPECT_EQ(manager->CurrentLevel()->PlacedItemsList().size(), 1u);
  EXPECT_EQ(manager->CurrentLevel()->UnplacedItemsCount(), 2u);
}

TEST_F(LevelManagerTest, ALevelReplacingOneInPlayIsBuiltOverFramesAndSwappedWhenComplete) {
  // Two levels authored as files, built through the library as the game builds them.
  for (const char* name : {"A", "B"}) {
    BuiltLevel source = BuildLevel({OneLooseItem("tea"), OneLooseItem("tea"), {}, {}}, {}, name);
    auto json = library->SaveNode(source.level->GetNode());
    ASSERT_TRUE(json) << json.Error();
    engine.GetScene().DestroyImmediate(source.level->GetNode());
    auto tpl = library->ParseTemplate(nlohmann::json{{"nodes", {*json}}}.dump(),
                                      std::string(name) + ".json");
    ASSERT_TRUE(tpl) << tpl.Error();
    templates.push_back(std::const_pointer_cast<engine::Template>(*tpl));
  }
  LevelManager::UseContentLibrary(*library);
  manager->levelPool.levels.clear();
  // A and B were appended last, so with five templates A is at 3 and B at 4.
  for (const char* name : {"A", "B"})
    manager->levelPool.levels.emplace_back(std::string(name) + ".json",
                                           templates[templates.size() - 2 + (*name - 'A')]);
  // A destroyed root can still be listed until the frame ends, so it is left out of the count.
  auto roots = [&](const std::string& name) {
    int n = 0;
    for (const auto& r : engine.GetScene().Roots()) n += r->Name() == name && !r->IsDestroyed();
    return n;
  };
  RecordBus({ActionIDHolder::OnLevelPreparedID()});

  Raise(ActionIDHolder::PrepareLevelID());
  EXPECT_FALSE(manager->IsPreparing()) << "nothing in play: built at once";
  EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelPreparedID()), 1);
  const engine::Ref<Level> first(manager->CurrentLevel());
  ASSERT_TRUE(first);

  Raise(ActionIDHolder::OnLevelCompleted());
  Raise(ActionIDHolder::PrepareLevelID());
  int frames = 0;
  // The limit of ten frames turns a build that never ends into a failed check instead of a hang.
  for (; manager->IsPreparing() && frames < 10; ++frames) {
    EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelPreparedID()), 1);
    ASSERT_TRUE(first) << "the level in play stays until the new one is complete";
    EXPECT_TRUE(first->GetNode().ActiveInHierarchy());
    engine.Frame();
  }
  EXPECT_EQ(frames, 3) << "the old template freed, the fields, the activation";
  EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelPreparedID()), 2);
  engine.Frame();
  EXPECT_FALSE(first) << "destroyed at the swap";
  EXPECT_EQ(roots("B"), 1);
  EXPECT_EQ(manager->GetCurrentLevelParent()->Name(), "B");
  EXPECT_EQ(manager->GetCurrentLevelData().TotalItemCount, 2) << "initialised";

  // Prepared again before the build is done: the unfinished build leaves nothing behind; asked
  // for meanwhile, the level is finished at once.
  Raise(ActionIDHolder::OnLevelCompleted());
  Raise(ActionIDHolder::PrepareLevelID());
  engine.Frame();
  Raise(ActionIDHolder::PrepareLevelID());
  // Has to be checked before CurrentLevel is called, since asking for the level completes the
  // pending build and clears this state.
  ASSERT_TRUE(manager->IsPreparing());
  ASSERT_NE(manager->CurrentLevel(), nullptr);
  EXPECT_FALSE(manager->IsPreparing());
  // Three and not four: the abandoned build never raised the event.
  EXPECT_EQ(RaisedCount(ActionIDHolder::OnLevelPreparedID()), 3);
  EXPECT_EQ(manager->CurrentLevel()->GetNode().Name(), "A");
  EXPECT_EQ(manager->GetCurrentLevelData().TotalItemCount, 2);
  engine.Frame();
  EXPECT_EQ(roots("A"), 1);
  EXPECT_EQ(roots("B"), 0);
}

// The pool holds names without templates, so the manager has to get each one from the level
// source. It keeps the current level and the next one and lets go of the others.
TEST_F(LevelManagerTest, NamedLevelsAreMadeWhenFirstNeededTheNextAheadAndTheRestLetGo) {
  std::map<std::string, int> makings;
  // Counts how often making a level was begun, not how often it was finished. The last character
  // of the path picks the template, so "level2" gives template 2.
  LevelManager::SetLevelSource([&](const std::string& path) {
    ++makings[path];
    const auto k = static_cast<size_t>(path.back() - '0');
    return std::unique_ptr<Managers::LevelSteps>(std::make_unique<TwoSteps>(templates[k]));
  });
  manager->levelPool.levels.clear();
  for (int k = 0; k < 3; ++k)
    manager->levelPool.levels.emplace_back("level" + std::to_string(k), nullptr);
  using Made = std::map<std::string, int>;
  using Held = std::vector<int32_t>;

  Raise(ActionIDHolder::PrepareLevelID());
  ASSERT_NE(manager->CurrentLevel(), nullptr);
  EXPECT_EQ(manager->CurrentLevel()->GetNode().Name(), "Level 0");
  EXPECT_EQ(makings, (Made{{"level0", 1}, {"level1", 1}}));  // the next one started, not made
  // One element with the value 0, not an empty list: level 1 has been started but can't be held
  // before its second step.
  EXPECT_EQ(manager->HeldLevels(), Held{0});
  engine.Frames(2);
  EXPECT_EQ(manager->HeldLevels(), (Held{0, 1}));

  Raise(ActionIDHolder::PrepareLevelID());  // again, as a reset does: nothing is made anew
  EXPECT_EQ(manager->CurrentLevel()->GetNode().Name(), "Level 0");
  EXPECT_EQ(makings, (Made{{"level0", 1}, {"level1", 1}}));

  for (const char* next : {"Level 1", "Level 2", "Level 0"}) {
    SCOPED_TRACE(next);
    Raise(ActionIDHolder::OnLevelCompleted());
    Raise(ActionIDHolder::PrepareLevelID());
    ASSERT_NE(manager->CurrentLevel(), nullptr);
    EXPECT_EQ(manager->CurrentLevel()->GetNode().Name(), next);
    engine.Frames(2);
    const int32_t index = manager->CurrentLevelIndex();
    // The current level comes first and the next after it, wrapping at the end: at index 2 the
    // list is 2, 0.
    EXPECT_EQ(manager->HeldLevels(), (Held{index, (index + 1) % 3}));
  }
  // Level 0 was let go after its turn and made again for the second; 1 is made ahead again.
  EXPECT_EQ(makings, (Made{{"level0", 2}, {"level1", 2}, {"level2", 1}}));

  // Asked for before its making ahead is done, the next level is finished at once.
  Raise(ActionIDHolder::OnLevelCompleted());
  // No frame runs between these events. Level 1 is already held and becomes current, which starts
  // level 2 ahead; the next completion needs level 2 at once, and making it current starts level 0
  // for the third time.
  Raise(ActionIDHolder::PrepareLevelID());
  Raise(ActionIDHolder::OnLevelCompleted());
  Raise(ActionIDHolder::PrepareLevelID());
  ASSERT_NE(manager->CurrentLevel(), nullptr);
  EXPECT_EQ(manager->CurrentLevel()->GetNode().Name(), "Level 2");
  EXPECT_EQ(makings, (Made{{"level0", 3}, {"level1", 2}, {"level2", 2}}));  // 0 ahead again
  // The source refers to locals of this test, and TearDown clears only the factory, so it has to
  // be removed here.
  LevelManager::SetLevelSource({});
}

}  // namespace
}  // namespace level_test
