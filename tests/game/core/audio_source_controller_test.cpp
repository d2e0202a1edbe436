// Pooled sound players: one-shot effects that go back to the pool when their clip is over, and
// the looping music that the stored "Music" setting mutes and unmutes without a restart.
#include "game/core/audio_source_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/storage/settings_store.h"
#include "game/core/object_pool_manager.h"
#include "game/core/player_prefs.h"

namespace {

using Core::AudioClipSettings;
using Core::AudioSourceController;
using Core::PlayerPrefs;

// Gives each test a running engine, an in-memory settings store and a pool of two player copies.
// Idle() is therefore 2 at the start, 1 while one player is out and 2 again once it is back, and
// the tests read a player's return from that count.
class AudioSourceControllerTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::AudioSystem* audio = nullptr;
  Managers::ObjectPoolManager* pool = nullptr;
  engine::SettingsStore store = engine::SettingsStore::InMemory();
  engine::AudioClipPtr halfSecond;

  void SetUp() override {
    engine::Time::SetTimeScale(1.f);
    PlayerPrefs::SetStore(&store);
    audio = &engine.AddSystem(std::make_unique<engine::AudioSystem>());
    halfSecond = audio->Clips().Add("half", engine::Synth::Silence(0.5));
    engine::Scene& scene = engine.GetScene();
    engine::Node& prototype = scene.CreateNode("Sound Player");
    prototype.SetActive(false);
    auto& source = prototype.AddComponent<engine::AudioSource>();
    source.playOnAwake = false;
    prototype.AddComponent<AudioSourceController>().source =
        engine::Ref<engine::AudioSource>(&source);
    // Copies made in code: this test needs no content loader.
    Managers::ObjectPoolManager::SetCloneFunction([](const engine::Node&, engine::Node& parent) {
      engine::Node& n = parent.GetScene().CreateNode("Sound Player", &parent);
      auto& s = n.AddComponent<engine::AudioSource>();
      s.playOnAwake = false;
      n.AddComponent<AudioSourceController>().source = engine::Ref<engine::AudioSource>(&s);
      return &n;
    });
    engine::Node& node = scene.CreateNode("ObjectPoolManager");
    // The node is off while the component is added and its row is filled in. Switching it on last
    // lets the manager's set-up see the row; on an active node set-up would run while
    // pooledObjects was still empty.
    node.SetActive(false);
    pool = &node.AddComponent<Managers::ObjectPoolManager>();
    Core::MonoPooledData row;
    row.templateObject =
        engine::Ref<Core::MonoPooled>(prototype.GetComponent<AudioSourceController>());
    row.count = 2;
    pool->pooledObjects = {row};
    node.SetActive(true);
  }
  void TearDown() override {
    // Time scale, settings store and clone function are static and outlive the fixture. The store
    // pointer has to be cleared because it points at a member that dies with this object.
    engine::Time::SetTimeScale(1.f);
    PlayerPrefs::SetStore(nullptr);
    Managers::ObjectPoolManager::SetCloneFunction({});
  }
  // Turns seconds into whole frames at 60 to the second, rounded to the nearest: 0.45 s gives 27
  // frames, 0.1 s gives 6.
  void Seconds(float s) { engine.Frames(static_cast<int>(s * 60.f + 0.5f)); }
  size_t Idle() const { return pool->IdleCount<AudioSourceController>(); }
};

TEST_F(AudioSourceControllerTest, AnEffectGoesBackAfterItsClipsLengthInGameTimeWhateverThePitch) {
  // At pitch 0.5 the clip would sound for 1 s and at pitch 2 for 0.25 s, yet the checks stay the
  // same: still out after 27 frames and back after 33, on either side of the clip's 30.
  for (float pitch : {0.5f, 1.f, 2.f}) {
    SCOPED_TRACE(pitch);
    AudioSourceController* player = pool->GetFromPool<AudioSourceController>();
    ASSERT_NE(player, nullptr);
    // The settings ask for a loop, but PlayOnce leaves the source's loop off.
    player->PlayOnce(halfSecond, AudioClipSettings(0.7f, pitch, true));
    EXPECT_FALSE(player->source->loop);
    EXPECT_FLOAT_EQ(player->source->pitch, pitch);
    EXPECT_TRUE(player->source->IsPlaying());
    Seconds(0.45f);
    EXPECT_EQ(Idle(), 1u);
    Seconds(0.1f);
    EXPECT_EQ(Idle(), 2u);
  }
}

TEST_F(AudioSourceControllerTest, AnEffectStaysOutOfThePoolWhileTimeStandsStill) {
  pool->GetFromPool<AudioSourceController>()->PlayOnce(halfSecond, AudioClipSettings(1, 1, false));
  engine::Time::SetTimeScale(0.f);
  Seconds(2.f);
  EXPECT_EQ(Idle(), 1u);
  engine::Time::SetTimeScale(1.f);
  // The 120 frames at scale 0 used up none of the 0.5 s wait, so it is these 36 frames at scale 1
  // that bring the player back.
  Seconds(0.6f);
  EXPECT_EQ(Idle(), 2u);
}

TEST_F(AudioSourceControllerTest, AnEffectWithoutAClipGoesBackAtOnce) {
  pool->GetFromPool<AudioSourceController>()->PlayOnce(nullptr, AudioClipSettings(1, 1, false));
  // No frame has run, so the return happens inside PlayOnce itself.
  EXPECT_EQ(Idle(), 2u);
}

TEST_F(AudioSourceControllerTest, EffectsPlayAtTheirOwnVolumeWhateverMusicSays) {
  for (int music : {0, 1}) {
    store.SetInt("Music", music);
    AudioSourceController* player = pool->GetFromPool<AudioSourceController>();
    player->PlayOnce(halfSecond, AudioClipSettings(0.6f, 1, false));
    EXPECT_FLOAT_EQ(player->source->volume, 0.6f) << music;
    // 36 frames outlast the clip, so the player is back before the next round takes one.
    Seconds(0.6f);
  }
}

TEST_F(AudioSourceControllerTest, MusicIsSilentUntilTheSettingAllowsItAndNeverRestarts) {
  ASSERT_FALSE(PlayerPrefs::HasKey("Music"));  // a fresh install
  AudioSourceController* music = pool->GetFromPool<AudioSourceController>();
  music->PlayLoop(halfSecond, AudioClipSettings(0.8f, 1.f, true));
  EXPECT_FLOAT_EQ(music->source->volume, 0.f);
  EXPECT_TRUE(music->source->loop);
  EXPECT_TRUE(music->source->IsPlaying());
  // The requested volume is kept although the source is at 0; without it ToggleMusic could not
  // bring back 0.8 below.
  EXPECT_EQ(music->Settings(), AudioClipSettings(0.8f, 1.f, true));
  Seconds(0.2f);
  const double before = music->source->Time();
  EXPECT_GT(before, 0.1);

  PlayerPrefs::SetInt("Music", 1);
  // The setting is stored before the call, since ToggleMusic brings the volume in line with what
  // is stored at that moment.
  music->ToggleMusic();
  EXPECT_FLOAT_EQ(music->source->volume, 0.8f);
  engine.Frame();
  EXPECT_GT(music->source->Time(), before);  // went on where it was

  PlayerPrefs::SetInt("Music", 0);
  music->ToggleMusic();
  EXPECT_FLOAT_EQ(music->source->volume, 0.f);
  EXPECT_TRUE(music->source->IsPlaying());
  Seconds(1.f);  // a looping clip of 0.5 s plays on and the player is kept
  EXPECT_TRUE(music->source->IsPlaying());
  EXPECT_EQ(Idle(), 1u);
}

TEST_F(AudioSourceControllerTest, AMusicPlayWithoutLoopPlaysOnceAndKeepsThePlayer) {
  store.SetInt("Music", 1);
  AudioSourceController* music = pool->GetFromPool<AudioSourceController>();
  music->PlayLoop(halfSecond, AudioClipSettings(0.5f, 1.f, false));
  EXPECT_FLOAT_EQ(music->source->volume, 0.5f);
  Seconds(1.f);
  // The clip ended after 30 of these 60 frames, yet one copy is still out: PlayLoop arranges no
  // return, even when its settings switch the loop off.
  EXPECT_FALSE(music->source->IsPlaying());
  EXPECT_EQ(Idle(), 1u);
}

TEST_F(AudioSourceControllerTest, ToggleBeforeAnyMusicSetsVolumeZeroEitherWay) {
  for (int music : {0, 1}) {
    store.SetInt("Music", music);
    AudioSourceController* player = pool->GetFromPool<AudioSourceController>();
    // Starting from an audible volume shows that the zero is written by ToggleMusic. No PlayLoop
    // came before it, so there is no music volume to restore even when the setting is 1.
    player->source->volume = 1.f;
    player->ToggleMusic();
    EXPECT_FLOAT_EQ(player->source->volume, 0.f) << music;
    player->ReturnToPool();
  }
}

}  // namespace
