/*
 * Checks how an AudioSource starts, advances and ends its clips by stepping an Engine frame by
 * frame. The fixture adds an AudioSystem with four voices; a test then makes sources, calls Play
 * or PlayOneShot, runs frames and looks at the source's state and the number of busy voices. A
 * frame counts as 1/60 s, so the expected times are frame counts divided by 60. One test leaves
 * the AudioSystem out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/core.h"

namespace engine {
namespace {

// Makes a mono clip of the given length. Rounding keeps a product such as 0.1 * 1000 from losing a
// sample to truncation, which would shift the frame on which the clip ends.
AudioClipPtr ClipOfSeconds(double seconds, std::string name = "clip", int rate = 1000) {
  return std::make_shared<AudioClip>(
      std::move(name), rate, 1,
      std::vector<float>(static_cast<size_t>(std::lround(seconds * rate)), 0.1f));
}

class AudioSourceTest : public testing::Test {
 protected:
  // A small pool, so that a test can fill every voice with a handful of sounds.
  static AudioConfig FourVoices() {
    AudioConfig config;
    config.voiceCount = 4;
    return config;
  }
  AudioSourceTest() : audio(engine.AddSystem(std::make_unique<AudioSystem>(FourVoices()))) {}

  AudioSource& MakeSource(AudioClipPtr clip = nullptr, std::string name = "speaker") {
    Node& n = engine.GetScene().CreateNode(std::move(name));
    AudioSource& s = n.AddComponent<AudioSource>();
    s.clip = std::move(clip);
    return s;
  }

  // Must stay declared before audio: members are initialised in declaration order, and audio's
  // initialiser calls engine.AddSystem.
  Engine engine;
  AudioSystem& audio;
};

TEST_F(AudioSourceTest, NonLoopingClipStopsAfterItsLengthOfFrames) {
  AudioSource& s = MakeSource(ClipOfSeconds(0.5));
  s.Play();
  EXPECT_TRUE(s.IsPlaying());
  // Half a second is 30 frames, so the clip must still play after 29 and be over after one more.
  engine.Frames(29);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_NEAR(s.Time(), 29.0 / 60.0, 1e-6);
  engine.Frame();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(s.Time(), 0.0);
  EXPECT_EQ(audio.ActiveVoiceCount(), 0);
}

TEST_F(AudioSourceTest, PitchScalesTheRealTimeAClipLasts) {
  struct Case {
    float pitch;
    int framesToEnd;  // 1 s clip at 60 fps
  };
  // A clip of 1 s lasts 60 / pitch frames: pitch 2 gives 30, and 10 is clamped to 4, which gives
  // 15.
  for (Case c :
       {Case{1.f, 60}, Case{2.f, 30}, Case{0.5f, 120}, Case{10.f, 15}}) {  // 10 clamps to 4
    SCOPED_TRACE(c.pitch);
    AudioSource& s = MakeSource(ClipOfSeconds(1.0));
    s.pitch = c.pitch;
    s.Play();
    engine.Frames(c.framesToEnd - 1);
    EXPECT_TRUE(s.IsPlaying());
    engine.Frame();
    EXPECT_FALSE(s.IsPlaying());
  }
}

TEST_F(AudioSourceTest, LoopingClipKeepsPlayingAndWrapsItsTime) {
  AudioSource& s = MakeSource(ClipOfSeconds(0.25));
  s.loop = true;
  s.Play();
  engine.Frames(100);
  EXPECT_TRUE(s.IsPlaying());
  // 100 frames are 1.667 s, which is six rounds of 0.25 s and 0.167 s into the seventh.
  EXPECT_NEAR(s.Time(), std::fmod(100.0 / 60.0, 0.25), 1e-6);
  s.loop = false;  // the clip finishes its current round, then stops
  // 15 frames make a whole round, more than the 0.083 s that is left of this one.
  engine.Frames(15);
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioSourceTest, StopPauseAndUnPause) {
  AudioSource& s = MakeSource(ClipOfSeconds(1.0));
  s.Play();
  engine.Frames(10);
  s.Pause();
  EXPECT_FALSE(s.IsPlaying());
  // Longer than the clip itself, so a pause that let time run on would be noticed.
  engine.Frames(100);
  EXPECT_NEAR(s.Time(), 10.0 / 60.0, 1e-6);
  s.UnPause();
  EXPECT_TRUE(s.IsPlaying());
  engine.Frames(5);
  EXPECT_NEAR(s.Time(), 15.0 / 60.0, 1e-6);
  s.Stop();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(s.Time(), 0.0);
  s.Play();  // from the start again
  engine.Frames(1);
  EXPECT_NEAR(s.Time(), 1.0 / 60.0, 1e-6);
}

TEST_F(AudioSourceTest, PlayAgainRestartsTheMainClipOnItsVoice) {
  AudioSource& s = MakeSource(ClipOfSeconds(1.0));
  s.Play();
  engine.Frames(20);
  s.Play();
  EXPECT_EQ(s.Time(), 0.0);
  // One voice shows that the second Play restarted the sound and did not lay another over it.
  EXPECT_EQ(audio.ActiveVoiceCount(), 1);
}

TEST_F(AudioSourceTest, OneShotPlaysOverTheMainClipWithoutStoppingIt) {
  AudioSource& s = MakeSource(ClipOfSeconds(1.0));
  s.loop = true;
  s.Play();
  engine.Frames(10);
  s.PlayOneShot(ClipOfSeconds(0.1, "shot"), 0.5f);
  s.PlayOneShot(ClipOfSeconds(0.1, "shot"));
  // One voice for the main clip and one for each of the two shots.
  EXPECT_EQ(audio.ActiveVoiceCount(), 3);
  EXPECT_NEAR(s.Time(), 10.0 / 60.0, 1e-6);  // the main clip did not restart
  // Six frames are 0.1 s, just enough to end both shots while the loop goes on.
  engine.Frames(6);
  EXPECT_EQ(audio.ActiveVoiceCount(), 1);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_NEAR(s.Time(), 16.0 / 60.0, 1e-6);
}

// IsPlaying covers one-shots as well as the main clip, so it can be true on a source that has no
// clip.
TEST_F(AudioSourceTest, OneShotAloneCountsAsPlayingUntilItEnds) {
  AudioSource& s = MakeSource();
  s.PlayOneShot(ClipOfSeconds(0.1));
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_EQ(s.Time(), 0.0);  // Time follows the main clip only
  engine.Frames(6);
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioSourceTest, StopEndsOneShotsToo) {
  AudioSource& s = MakeSource(ClipOfSeconds(1.0));
  s.Play();
  s.PlayOneShot(ClipOfSeconds(1.0));
  s.Stop();
  EXPECT_FALSE(s.IsPlaying());
  // The voice count is checked too, so that a one-shot left running in the pool would show.
  EXPECT_EQ(audio.ActiveVoiceCount(), 0);
}

TEST_F(AudioSourceTest, DeactivatingTheNodeOrDisablingTheSourceStopsIt) {
  for (bool viaNode : {true, false}) {
    SCOPED_TRACE(viaNode ? "node" : "component");
    AudioSource& s = MakeSource(ClipOfSeconds(1.0));
    // Turned off so that enabling the source again cannot start the clip by itself; the last check
    // then shows that stopped sounds do not resume.
    s.playOnAwake = false;
    s.Play();
    s.PlayOneShot(ClipOfSeconds(1.0));
    if (viaNode)
      s.GetNode().SetActive(false);
    else
      s.SetEnabled(false);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(audio.ActiveVoiceCount(), 0);
    s.Play();  // ignored while disabled
    EXPECT_FALSE(s.IsPlaying());
    if (viaNode)
      s.GetNode().SetActive(true);
    else
      s.SetEnabled(true);
    EXPECT_FALSE(s.IsPlaying());  // playOnAwake is off
  }
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysEachTimeTheSourceIsEnabled) {
  Node& n = engine.GetScene().CreateNode("music");
  // Inactive while it is set up, so the source has its clip before it is first enabled.
  n.SetActive(false);
  AudioSource& s = n.AddComponent<AudioSource>();
  s.clip = ClipOfSeconds(1.0);
  EXPECT_FALSE(s.IsPlaying());
  n.SetActive(true);
  EXPECT_TRUE(s.IsPlaying());
  engine.Frames(10);
  n.SetActive(false);
  n.SetActive(true);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_EQ(s.Time(), 0.0);
}

TEST_F(AudioSourceTest, DestroyingTheNodeFreesItsVoices) {
  AudioSource& s = MakeSource(ClipOfSeconds(1.0));
  s.Play();
  engine.GetScene().Destroy(s.GetNode());
  // Destruction takes effect at the end of the frame, so the voices are counted after one.
  engine.Frame();
  EXPECT_EQ(audio.ActiveVoiceCount(), 0);
}

TEST_F(AudioSourceTest, PlaybackFollowsRealTimeNotTheTimeScale) {
  AudioSource& s = MakeSource(ClipOfSeconds(0.5));
  // Stops game time altogether; 30 frames of real time must still finish the 0.5 s clip.
  Time::SetTimeScale(0.f);
  s.Play();
  engine.Frames(30);
  EXPECT_FALSE(s.IsPlaying());
  // The time scale is static state that outlives this test's engine, so it is put back for the
  // tests that follow.
  Time::SetTimeScale(1.f);
}

TEST_F(AudioSourceTest, SetTimeSeeksOrSetsWhereTheNextPlayStarts) {
  AudioSource& s = MakeSource(ClipOfSeconds(1.0));
  s.SetTime(0.75);
  s.Play();
  EXPECT_DOUBLE_EQ(s.Time(), 0.75);
  // 0.75 s plus 15 frames, or 0.25 s, reaches the end of the clip.
  engine.Frames(15);
  EXPECT_FALSE(s.IsPlaying());
  // The earlier seek was used up by the first Play, so this one starts at 0.
  s.Play();
  EXPECT_EQ(s.Time(), 0.0);
  s.SetTime(0.9);
  engine.Frames(6);
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioSourceTest, MissingOrEmptyClipsPlayNothing) {
  AudioSource& s = MakeSource();
  s.Play();
  s.PlayOneShot(nullptr);
  // A length of 0 s gives a clip with no samples, a different case from having no clip.
  s.clip = ClipOfSeconds(0.0);
  s.Play();
  s.PlayOneShot(ClipOfSeconds(0.0));
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(audio.ActiveVoiceCount(), 0);
}

TEST_F(AudioSourceTest, VolumeMuteAndPitchChangesReachTheBackendAtTheEndOfTheFrame) {
  auto* backend = audio.BackendAs<SilentBackend>();
  ASSERT_NE(backend, nullptr);
  AudioSource& s = MakeSource(ClipOfSeconds(1.0));
  s.Play();
  // Lets the settings of the new sound go out first, so the count taken next is a steady baseline.
  engine.Frame();
  const int64_t before = backend->paramChanges;
  engine.Frame();
  EXPECT_EQ(backend->paramChanges, before);  // nothing changed, nothing sent
  s.mute = true;
  engine.Frame();
  EXPECT_EQ(backend->paramChanges, before + 1);
  EXPECT_TRUE(s.IsPlaying());  // muted sources go on playing
  EXPECT_EQ(s.EffectiveGain(), 0.f);
}

TEST_F(AudioSourceTest, FullPoolTakesTheOldestOneShotButNeverALoop) {
  AudioSource& music = MakeSource(ClipOfSeconds(1.0), "music");
  music.loop = true;
  music.Play();
  AudioSource& sfx = MakeSource(nullptr, "sfx");
  auto a = ClipOfSeconds(1.0, "a"), b = ClipOfSeconds(1.0, "b"), c = ClipOfSeconds(1.0, "c");
  sfx.PlayOneShot(a);
  // The frame in between makes a older than b and c, which settles whose voice is taken.
  engine.Frame();
  sfx.PlayOneShot(b);
  sfx.PlayOneShot(c);  // four voices: all busy
  EXPECT_EQ(audio.ActiveVoiceCount(), 4);
  sfx.PlayOneShot(ClipOfSeconds(0.05, "d"));  // takes a's voice
  EXPECT_EQ(audio.GetStats().voicesStolen, 1);
  // d lasts 0.05 s, which is 3 frames, and its end leaves one voice free.
  engine.Frames(3);  // d is over; b and c (started later than a) play on
  EXPECT_EQ(audio.ActiveVoiceCount(), 3);
  EXPECT_TRUE(music.IsPlaying());

  AudioSource& loops = MakeSource(ClipOfSeconds(1.0), "loops");
  loops.loop = true;
  // The first loop takes the voice d left free and the other two take those of b and c, so with
  // the music all four voices hold loops.
  for (int i = 0; i < 3; ++i) {
    AudioSource& l = MakeSource(ClipOfSeconds(1.0), "loop");
    l.loop = true;
    l.Play();
  }
  loops.Play();  // every voice holds a loop now
  EXPECT_EQ(audio.GetStats().requestsDropped, 1);
  EXPECT_FALSE(loops.IsPlaying());
  EXPECT_TRUE(music.IsPlaying());
}

// Uses no fixture, so the engine has no AudioSystem: playing must do nothing, without failing.
TEST(AudioSourceWithoutSystem, StaysSilentAndSaysNotPlaying) {
  Engine engine;
  Node& n = engine.GetScene().CreateNode("x");
  AudioSource& s = n.AddComponent<AudioSource>();
  s.clip = ClipOfSeconds(1.0);
  s.Play();
  s.PlayOneShot(s.clip);
  engine.Frame();
  EXPECT_FALSE(s.IsPlaying());
}

}  // namespace
}  // namespace engine
