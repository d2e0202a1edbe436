/*
 * Turns bus actions into the life of one level at a time. PrepareLevel reads the stored index,
 * takes that level's template, starts making the next one ahead and begins a build. Update
 * advances the build frame by frame until CompletePreparing replaces the old level and raises
 * OnLevelPreparedID, which leads to LevelInit. Calls such as StartLevel and ItemPlaced go through
 * Ready, which finishes a pending build first so that they reach the new level. A builder must be
 * set before PrepareLevel runs, and a level source too when a pool entry holds only a path.
 */
#include "game/level/level_manager.h"

#include "engine/content/content.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/core/helper.h"
#include "game/core/object_pool_manager.h"
#include "game/core/player_prefs.h"
#include "game/services/hx_manager.h"

namespace Managers {

using Core::ActionDelegateWithData;
using Core::ActionIDHolder;
using Core::PlayerPrefs;

namespace {

using LevelBuilder =
    std::function<std::unique_ptr<LevelBuild>(std::shared_ptr<const engine::Template>)>;

// Shared by the whole program rather than owned by a manager, so it can be set before any
// LevelManager exists. It is empty until then, which PrepareLevel checks.
LevelBuilder& Builder() {
  static LevelBuilder builder;
  return builder;
}

// A level built by a factory, in one go when finished.
class BuiltAtOnce : public LevelBuild {
 public:
  BuiltAtOnce(LevelManager::LevelFactory factory, std::shared_ptr<const engine::Template> tpl)
      : _factory(std::move(factory)), _tpl(std::move(tpl)) {}
  // There is nothing to spread over frames: the whole cost falls in Finish. The build keeps its
  // own copy of the factory, so a later SetLevelFactory does not affect it.
  bool Step() override { return true; }
  engine::Node* Finish() override { return _factory(*_tpl); }

 private:
  LevelManager::LevelFactory _factory;
  std::shared_ptr<const engine::Template> _tpl;
};

// A level built through the library over frames.
class BuiltInSteps : public LevelBuild {
 public:
  explicit BuiltInSteps(std::unique_ptr<engine::StagedInstantiation> build)
      : _build(std::move(build)) {}
  bool Step() override { return _build->Step(LevelManager::BUILD_STEP_FIELDS); }
  // A failed build is logged here and becomes null, the same answer a factory can give, so
  // CompletePreparing needs one check for both kinds.
  engine::Node* Finish() override {
    auto made = _build->Finish();
    if (!made) {
      engine::LogError("level manager: cannot build level: {}", made.Error());
      return nullptr;
    }
    return &*made;
  }

 private:
  std::unique_ptr<engine::StagedInstantiation> _build;
};

LevelSource& Source() {
  static LevelSource source;
  return source;
}

// A level loaded in one step.
class LoadedLevel : public LevelSteps {
 public:
  // Wraps a finished load, good or failed, in the stepwise interface. Result returns a copy, so
  // the wrapper keeps its own.
  explicit LoadedLevel(engine::Expected<std::shared_ptr<const engine::Template>> result)
      : _result(std::move(result)) {}
  bool Step() override { return true; }
  engine::Expected<std::shared_ptr<const engine::Template>> Result() override { return _result; }

 private:
  engine::Expected<std::shared_ptr<const engine::Template>> _result;
};

// Blocks until the level is made. TakeTemplate uses it when nothing was made ahead for the index.
engine::Expected<std::shared_ptr<const engine::Template>> MakeNow(const std::string& path) {
  if (!Source())
    return engine::Unexpected{"no way to make levels (UseContentLibrary was not called)"};
  std::unique_ptr<LevelSteps> making = Source()(path);
  while (!making->Step()) {
  }
  return making->Result();
}

}  // namespace

// Sets both the builder and the level source, so this one call is enough to make and build levels
// from paths.
void LevelManager::UseContentLibrary(engine::ContentLibrary& library) {
  // The app owns the library for the whole run, so it outlives every level built from it.
  Builder() = [&library](std::shared_ptr<const engine::Template> tpl) {
    // The scene is looked up when a build begins, not when the library is registered.
    return std::unique_ptr<LevelBuild>(std::make_unique<BuiltInSteps>(
        library.BeginInstantiate(std::move(tpl), engine::Engine::Current().GetScene())));
  };
  SetLevelSource([&library](const std::string& path) -> std::unique_ptr<LevelSteps> {
    // Not cached by the library: the manager decides how long a level is held.
    auto tpl = library.LoadUncachedAsset<engine::Template>(path);
    // A load error is not logged here. It travels inside the result to Update or TakeTemplate,
    // which report it with the level's path.
    if (!tpl) return std::make_unique<LoadedLevel>(engine::Unexpected{tpl.Error()});
    return std::make_unique<LoadedLevel>(std::shared_ptr<const engine::Template>(*tpl));
  });
}

void LevelManager::SetLevelFactory(LevelFactory factory) {
  // An empty factory clears the builder. Wrapped in the lambda below it would make Builder() look
  // set, and the call would fail only later, in Finish.
  if (!factory) {
    Builder() = {};
    return;
  }
  Builder() = [factory = std::move(factory)](std::shared_ptr<const engine::Template> tpl) {
    return std::unique_ptr<LevelBuild>(std::make_unique<BuiltAtOnce>(factory, std::move(tpl)));
  };
}

void LevelManager::SetLevelSource(LevelSource source) { Source() = std::move(source); }

// At most two entries. A level whose making ahead is still under way has no template yet and is
// not listed.
std::vector<int32_t> LevelManager::HeldLevels() const {
  std::vector<int32_t> held;
  if (_current.tpl) held.push_back(_current.index);
  if (_ahead.tpl) held.push_back(_ahead.index);
  return held;
}

// Makes the level at `index` current, taking the cheapest source first: the pool entry's own
// template, the current one, the one made ahead, and last a fresh making. With level 0 current and
// 1 ahead, asking for 1 moves it over without a load. `index` must lie inside the pool. Returns
// null when the making fails.
std::shared_ptr<const engine::Template> LevelManager::TakeTemplate(int32_t index) {
  const auto& entry = levelPool.levels[static_cast<size_t>(index)];
  if (entry) {
    _current = {index, entry.Shared()};
  } else if (_current.index == index && _current.tpl) {
    // Prepared again (a restart, a reset on the first level): already made.
  } else if (_ahead.index == index && _ahead.tpl) {
    _current = std::move(_ahead);
    _ahead = {};
  } else {
    // An ahead entry with an index but no template has a making under way: MakeAhead sets both,
    // and Update either fills in the template or clears the entry.
    if (_ahead.index == index) {
      // Asked for before its making ahead was done: finish it now.
      while (!_aheadMaking->Step()) {
      }
    }
    auto made = _ahead.index == index ? _aheadMaking->Result() : MakeNow(entry.Path());
    if (_ahead.index == index) {
      _aheadMaking.reset();
      _ahead = {};
    }
    // Cleared before the result is checked, so after a failure the old level is not still recorded
    // as current.
    _current = {};
    if (!made) {
      engine::LogError("level manager: cannot make level '{}': {}", entry.Path(), made.Error());
      return nullptr;
    }
    _current = {index, *made};
  }
  return _current.tpl;
}

// Keeps at most one level ahead, dropping any other. In a pool of one level the next index is the
// current one, so nothing is made; a pool entry that already holds its template needs no making
// either.
void LevelManager::MakeAhead(int32_t index) {
  if (index == _current.index || index == _ahead.index) return;
  _ahead = {};
  _aheadMaking.reset();
  if (levelPool.levels[static_cast<size_t>(index)] || !Source()) return;
  _ahead.index = index;
  _aheadMaking = Source()(levelPool.levels[static_cast<size_t>(index)].Path());
}

void LevelManager::Update() {
  // One piece of work a frame: the previous level's template freed, a part of the prepared
  // level's build, its activation (it wakes the whole level), or a step of the next one's making.
  if (_letGo) {
    _letGo.reset();
    return;
  }
  if (_preparing) {
    // The step that completes the build and the activation fall in different frames: one Update
    // sets the flag, the next acts on it.
    if (_preparingBuilt)
      CompletePreparing();
    else
      _preparingBuilt = _preparing->Step();
    return;
  }
  if (!_aheadMaking) return;
  if (!_aheadMaking->Step()) return;
  auto made = _aheadMaking->Result();
  _aheadMaking.reset();
  if (made) {
    _ahead.tpl = *made;
  } else {
    // Reported again, and at its place in the flow, when the level is prepared.
    engine::LogWarning("level manager: cannot make the next level '{}' ahead: {}",
                       levelPool.levels[static_cast<size_t>(_ahead.index)].Path(), made.Error());
    _ahead = {};
  }
}

// Mends a negative stored value to 0 and writes it back. The upper end is not checked here;
// PrepareLevel wraps an index beyond the pool.
int32_t LevelManager::CurrentLevelIndex() const {
  int32_t v = PlayerPrefs::GetInt(LEVEL_INDEX_KEY, 0);
  if (v < 0) {
    v = 0;
    PlayerPrefs::SetInt(LEVEL_INDEX_KEY, v);
  }
  return v;
}

// Wraps at the pool's length, so finishing the last level leads back to the first: in a pool of 5,
// storing 5 stores 0. An empty pool is refused because the remainder by 0 is undefined.
void LevelManager::SetCurrentLevelIndex(int32_t value) {
  const int32_t length = levelPool.Length();
  if (length <= 0) {
    engine::LogError("level manager: the level pool is empty; \"{}\" stays as it was",
                     LEVEL_INDEX_KEY);
    return;
  }
  PlayerPrefs::SetInt(LEVEL_INDEX_KEY, value % length);  // C++'s remainder keeps the value's sign
}

// Counts from 1: an absent, zero or negative value becomes 1 and is stored. Unlike the index it
// does not wrap at the pool's length.
int32_t LevelManager::CurrentLevelNumber() const {
  int32_t v = PlayerPrefs::GetInt(LEVEL_NUMBER_KEY, 0);
  if (v <= 0) {
    v = 1;
    PlayerPrefs::SetInt(LEVEL_NUMBER_KEY, v);
  }
  return v;
}

void LevelManager::SetCurrentLevelNumber(int32_t value) {
  PlayerPrefs::SetInt(LEVEL_NUMBER_KEY, value);
}

// GameManager raises PrepareLevelID from its Start, so the handlers have to be registered by then
// for the first level to be prepared.
void LevelManager::Awake() {
  engine::Time::SetTargetFrameRate(TARGET_FRAME_RATE);
  ActionManager* bus = ActionManager::Instance();
  if (!bus) {
    engine::LogError("level manager: no ActionManager in the scene; the level flow will not run");
    return;
  }
  bus->AddAction(ActionIDHolder::OnLevelCompleted(),
                 ActionDelegateWithData::Of(this, &LevelManager::LevelCompleted));
  bus->AddAction(ActionIDHolder::PrepareLevelID(),
                 ActionDelegateWithData::Of(this, &LevelManager::PrepareLevel));
  bus->AddAction(ActionIDHolder::OnLevelPreparedID(),
                 ActionDelegateWithData::Of(this, &LevelManager::LevelInit));
  bus->AddAction(ActionIDHolder::OnLevelStartedID(),
                 ActionDelegateWithData::Of(this, &LevelManager::StartLevel));
  bus->AddAction(ActionIDHolder::OnLevelFailedID(),
                 ActionDelegateWithData::Of(this, &LevelManager::FailLevel));
  bus->AddAction(ActionIDHolder::OnSectionObjectiveFinish(),
                 ActionDelegateWithData::Of(this, &LevelManager::FinishLevel));
  bus->AddAction(ActionIDHolder::PassNextSection(),
                 ActionDelegateWithData::Of(this, &LevelManager::NextSection));
  bus->AddAction(ActionIDHolder::OnTapToPlay(),
                 ActionDelegateWithData::Of(this, &LevelManager::TapToPlay));
}

void LevelManager::Start() {
  if (ObjectPoolManager* pool = ObjectPoolManager::Instance())
    _mainAudioSourceController =
        engine::Ref<Core::AudioSourceController>(pool->GetFromPool<Core::AudioSourceController>());
  if (!_mainAudioSourceController)
    engine::LogWarning("level manager: no sound player for the music");
}

void LevelManager::LevelCompleted() {
  // The sum is made in 64 bits so that adding 1 cannot overflow. Only the stored index changes;
  // the level in play stays until PrepareLevel runs.
  SetCurrentLevelIndex(Utils::Helper::Saturate(int64_t{CurrentLevelIndex()} + 1));
}

// Each early exit on an error also destroys the level in play, so a failed preparation leaves no
// level rather than the old one.
void LevelManager::PrepareLevel() {
  _preparing.reset();  // a preparation under way gives way to this one
  const int32_t length = levelPool.Length();
  if (length <= 0) {
    DestroyCurrentLevel();
    engine::LogError("level manager: the level pool is empty; no level is prepared");
    return;
  }
  int32_t index = CurrentLevelIndex();
  // With 7 stored and a pool of 5 the index becomes 2. It is written back so that later reads of
  // CurrentLevelIndex agree.
  if (index >= length) {
    // The pool became shorter than the stored progress: wrap as completing would have.
    index %= length;
    PlayerPrefs::SetInt(LEVEL_INDEX_KEY, index);
  }
  if (levelPool.levels[static_cast<size_t>(index)].Path().empty() && !levelPool.GetLevel(index)) {
    DestroyCurrentLevel();
    engine::LogError("level manager: level pool entry {} names no template", index);
    return;
  }
  if (!Builder()) {
    DestroyCurrentLevel();
    engine::LogError("level manager: no way to build levels (UseContentLibrary was not called)");
    return;
  }
  // Held until the build is under way: freeing a big template takes a frame of its own.
  std::shared_ptr<const engine::Template> previous = _current.tpl;
  std::shared_ptr<const engine::Template> held = TakeTemplate(index);
  if (!held) {
    DestroyCurrentLevel();
    return;
  }
  // Must follow TakeTemplate, which settles _current and may use up the level made ahead. From the
  // last of 5 levels, (4 + 1) % 5 makes level 0 ahead.
  MakeAhead((index + 1) % length);
  // Read before `held` is moved away on the next line; CompletePreparing needs the name for its
  // error message.
  _preparingFile = held->File();
  _preparing = Builder()(std::move(held));
  // If work remains and a level is in play, Update carries on and the old template waits in _letGo
  // for a frame of its own. On a restart both templates are the same, so nothing is let go.
  _preparingBuilt = _preparing->Step();
  // Without a level in play there is nothing to show meanwhile: the level is built now.
  if (_preparingBuilt || !_currentLevel)
    CompletePreparing();
  else if (previous != _current.tpl)
    _letGo = std::move(previous);
}

// Can run before Step has answered true, so a LevelBuild's Finish has to do whatever work is left.
void LevelManager::FinishPreparing() {
  if (_preparing) CompletePreparing();
}

void LevelManager::CompletePreparing() {
  // Moving the build out empties _preparing first, so a handler of OnLevelPreparedID that calls
  // Ready does not enter this method again.
  const std::unique_ptr<LevelBuild> build = std::move(_preparing);
  // The old level goes before the new one is finished, so the two are not in play together; if
  // Finish then fails, no level remains.
  DestroyCurrentLevel();
  engine::Node* node = build->Finish();
  if (!node) return;
  MonoObjects::Level* level = node->GetComponent<MonoObjects::Level>();
  if (!level) {
    engine::LogError("level manager: level template '{}' has no Level on its root", _preparingFile);
    GetScene().Destroy(*node);
    return;
  }
  _currentLevel = engine::Ref<MonoObjects::Level>(level);
  if (ActionManager* bus = ActionManager::Instance())
    bus->TriggerAction(ActionIDHolder::OnLevelPreparedID());
}

void LevelManager::DestroyCurrentLevel() {
  if (MonoObjects::Level* old = _currentLevel.Get()) old->DestroyLevel();
  _currentLevel.Reset();
}

// Null when no level could be prepared, so callers check. The call may do the rest of a build on
// the spot and raise OnLevelPreparedID before it returns.
MonoObjects::Level* LevelManager::Ready() {
  FinishPreparing();
  return _currentLevel.Get();
}

// Runs from CompletePreparing's action, when _currentLevel is already set, so it needs no Ready.
void LevelManager::LevelInit() {
  if (MonoObjects::Level* level = _currentLevel.Get()) level->Initialize(CurrentLevelNumber());
}

void LevelManager::StartLevel() {
  if (MonoObjects::Level* level = Ready()) level->StartLevel();
  if (Halvex::HXManager::instance) Halvex::HXManager::instance->OnGameStarted(CurrentLevelNumber());
}

void LevelManager::FailLevel() {
  engine::Log::Write("Level Failed");
  if (Halvex::HXManager::instance) Halvex::HXManager::instance->OnGameFinished(false, 0.f);
}

// Runs whenever Level::RemoveItem finishes a section, so the level number grows per section, not
// per level. It is raised before OnLevelEnd: with 7 stored, an OnWin listener already reads 8.
void LevelManager::FinishLevel() {
  SetCurrentLevelNumber(Utils::Helper::Saturate(int64_t{CurrentLevelNumber()} + 1));
  if (MonoObjects::Level* level = Ready()) level->OnLevelEnd();
  engine::Log::Write("Level Succeed");
  if (Halvex::HXManager::instance) Halvex::HXManager::instance->OnGameFinished(true, 0.f);
}

void LevelManager::NextSection() {
  MonoObjects::Level* level = Ready();
  if (!level) return;
  // False means that no section was opened, and the ending starts instead.
  if (level->TryPassNextSection()) {
    engine::Log::Write("Level Started");
  } else if (ActionManager* bus = ActionManager::Instance()) {
    bus->TriggerAction(ActionIDHolder::OnEndingStarted());
  }
}

void LevelManager::TapToPlay() {
  Core::AudioSourceController* player = _mainAudioSourceController.Get();
  // Start has already warned about a missing sound player, so the tap is passed over quietly.
  if (!player) return;
  if (levelMusics.empty()) {
    engine::LogWarning("level manager: no level music authored");
    return;
  }
  const int index = engine::Random::Global().Range(0, static_cast<int>(levelMusics.size()));
  player->PlayLoop(levelMusics[static_cast<size_t>(index)].Shared(), levelMusicSettings);
}

engine::Node* LevelManager::GetCurrentLevelParent() {
  MonoObjects::Level* level = Ready();
  return level ? &level->GetNode() : nullptr;
}

// Without a level the data reports 0 items, so callers need no null check.
Core::ActionData::LevelData LevelManager::GetCurrentLevelData() {
  MonoObjects::Level* level = Ready();
  return level ? level->GetData() : Core::ActionData::LevelData(0);
}

void LevelManager::ResetItems() {
  if (MonoObjects::Level* level = Ready()) level->ResetItems();
}

void LevelManager::ItemPlaced(MonoObjects::Item& item) {
  if (MonoObjects::Level* level = Ready()) level->RemoveItem(item);
}

void LevelManager::ItemRemoved(MonoObjects::Item& item) {
  if (MonoObjects::Level* level = Ready()) level->AddItem(item);
}

void LevelManager::HideLastItems() {
  if (MonoObjects::Level* level = Ready()) level->HideItems();
}

void LevelManager::EatItems() {
  if (MonoObjects::Level* level = Ready()) level->EatItems();
}

void LevelManager::CloseFridge() {
  if (MonoObjects::Level* level = Ready()) level->CloseFridge();
}

void LevelManager::ToggleMusic() {
  if (Core::AudioSourceController* player = _mainAudioSourceController.Get()) player->ToggleMusic();
}

}  // namespace Managers
