#include "engine/audio/openal_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "tests/engine/audio/pcm_measures.h"

namespace engine {
namespace {

using audio_test::Rms;

class LoopbackTest : public testing::Test {
 protected:
  static constexpr int RATE = 44100;
  static constexpr int FRAMES = RATE / 20;  // 50 ms per render

  void SetUp() override {
    if (!OpenALBackend::LoopbackAvailable()) GTEST_SKIP() << "no ALC_SOFT_loopback";
    AudioConfig config;
    config.output = AudioOutput::Loopback;
    config.loopbackRate = RATE;
    audio = &engine.AddSystem(std::make_unique<AudioSystem>(config));
    backend = audio->BackendAs<OpenALBackend>();
    ASSERT_NE(backend, nullptr);
    ASSERT_TRUE(backend->IsLoopback());
    source = &engine.GetScene().CreateNode("speaker").AddComponent<AudioSource>();
  }

  // OpenAL takes a change in at its next mix and ramps gains across it; the mix after is settled.
  double SettledRms() {
    RenderRms();
    return RenderRms();
  }

  double RenderRms() {
    std::vector<float> mix(2 * FRAMES);
    backend->RenderLoopback(mix.data(), FRAMES);
    return Rms(mix);
  }

  Engine engine;
  AudioSystem* audio = nullptr;
  OpenALBackend* backend = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(LoopbackTest, HasTheFullVoicePool) {
  EXPECT_EQ(audio->VoiceCount(), AudioConfig{}.voiceCount);
}

TEST_F(LoopbackTest, APlayingSourceRendersSoundAndAStoppedOneSilence) {
  EXPECT_EQ(RenderRms(), 0.0);
  source->clip = std::make_shared<AudioClip>("tone", Synth::Blip(440.f, 1.f));
  source->Play();
  EXPECT_GT(RenderRms(), 0.01);
  EXPECT_TRUE(backend->SourcePlaying(0));
  source->Stop();
  EXPECT_FALSE(backend->SourcePlaying(0));
  EXPECT_LT(SettledRms(), 1e-4);
}

TEST_F(LoopbackTest, EverySampleFormatAndChannelCountPlays) {
  struct Case {
    const char* name;
    AudioClipPtr clip;
  };
  std::vector<int16_t> pcm16(RATE), stereo16(2 * RATE);
  std::vector<float> stereoF(2 * RATE);
  for (int i = 0; i < RATE; ++i) {
    float v = 0.5f * std::sin(6.2831853f * 330.f * i / RATE);
    pcm16[i] = static_cast<int16_t>(v * 32767);
    stereo16[2 * i] = stereo16[2 * i + 1] = pcm16[i];
    stereoF[2 * i] = stereoF[2 * i + 1] = v;
  }
  const Case cases[] = {
      {"mono float", std::make_shared<AudioClip>("a", Synth::Chime(std::vector<float>{440.f}))},
      {"mono int16", std::make_shared<AudioClip>("b", RATE, 1, pcm16)},
      {"stereo int16", std::make_shared<AudioClip>("c", RATE, 2, stereo16)},
      {"stereo float", std::make_shared<AudioClip>("d", RATE, 2, stereoF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source->PlayOneShot(c.clip);
    EXPECT_GT(RenderRms(), 0.01);
    source->Stop();
  }
}

TEST_F(LoopbackTest, MuteAndZeroVolumeSilenceWithoutStopping) {
  source->clip = std::make_shared<AudioClip>("tone", Synth::Blip(440.f, 2.f));
  source->loop = true;
  source->Play();
  EXPECT_GT(RenderRms(), 0.01);
  source->mute = true;
  engine.Frame();  // parameters reach OpenAL at the end of the frame
  EXPECT_LT(SettledRms(), 1e-4);
  EXPECT_TRUE(source->IsPlaying());
  source->mute = false;
  engine.Frame();
  EXPECT_GT(RenderRms(), 0.01);
  source->volume = 0.f;
  engine.Frame();
  EXPECT_LT(SettledRms(), 1e-4);
}

TEST_F(LoopbackTest, AClipOverByTheFramesFallsSilentAndFreesItsBuffer) {
  source->clip = std::make_shared<AudioClip>("short", Synth::Blip(440.f, 0.1f));
  source->Play();
  engine.Frames(7);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_FALSE(backend->SourcePlaying(0));
  EXPECT_EQ(backend->CachedBufferCount(), 1u);
  source->clip.reset();  // the last holder lets go: the next upload sweeps the buffer away
  source->PlayOneShot(std::make_shared<AudioClip>("other", Synth::Click()));
  EXPECT_EQ(backend->CachedBufferCount(), 1u);
}

// The music loop's case: a clip whose samples are still being made. Neither the play nor the
// frame waits for them; the voice starts once they are there, and a voice stopped meanwhile never
// does.
TEST_F(LoopbackTest, AClipStillBeingMadeStartsOnceItsSamplesAreThereAndNothingWaitsForThem) {
  const PcmBuffer tone = Synth::Blip(440.f, 1.f);
  const ClipShape shape{tone.sampleRate, tone.channels, tone.Frames()};
  std::promise<PcmBuffer> stoppedMade, playedMade;
  auto stopped =
      std::make_shared<AudioClip>("stopped", stoppedMade.get_future(), SampleFormat::Int16, shape);
  auto played =
      std::make_shared<AudioClip>("played", playedMade.get_future(), SampleFormat::Int16, shape);
  AudioSource& other = engine.GetScene().CreateNode("other").AddComponent<AudioSource>();
  other.clip = stopped;
  other.Play();  // voice 0
  source->clip = played;
  source->loop = true;
  source->Play();  // voice 1: waiting for its samples would hang here or in the frames
  engine.Frames(2);
  EXPECT_TRUE(backend->Waiting(0));
  EXPECT_TRUE(backend->Waiting(1));
  EXPECT_TRUE(backend->SourcePlaying(1)) << "a waiting voice counts as playing";
  EXPECT_LT(SettledRms(), 1e-6) << "nothing to hear yet";
  other.Stop();
  EXPECT_FALSE(backend->Waiting(0));

  stoppedMade.set_value(tone);
  playedMade.set_value(tone);
  for (int i = 0; i < 500 && !(played->HasSamples() && stopped->HasSamples()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(played->HasSamples()) << "made by a thread of the backend's";
  engine.Frame();
  EXPECT_FALSE(backend->Waiting(1));
  EXPECT_TRUE(backend->SourcePlaying(1));
  EXPECT_FALSE(backend->SourcePlaying(0));
  EXPECT_GT(RenderRms(), 0.01);
  EXPECT_EQ(played->Int16Data().size(), tone.samples.size()) << "stored as int16 off this thread";
}

// OpenAL reads its driver list once per process, so each device case runs in a fresh child.
class OpenALDeviceDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Plays a second of a looping clip and a one-shot on a Device-output system; exits 0 when the
// play state behaved and the backend is the one named.
[[noreturn]] void PlayOnDeviceAndExit(const char* drivers, std::string_view expectedBackend) {
  alarm(20);  // a hang ends the child with a signal, which fails the test
  setenv("ALSOFT_DRIVERS", drivers, 1);
  int code = 0;
  {
    Engine engine;
    AudioConfig config;
    config.output = AudioOutput::Device;
    testing::internal::CaptureStderr();
    AudioSystem& audio = engine.AddSystem(std::make_unique<AudioSystem>(config));
    std::string err = testing::internal::GetCapturedStderr();
    std::istringstream lines(err);
    int ours = 0;
    for (std::string line; std::getline(lines, line);)
      ours += line.find("audio:") != std::string::npos;
    fprintf(stderr, "%s", err.c_str());  // for the death test's matcher
    AudioSource& s = engine.GetScene().CreateNode("music").AddComponent<AudioSource>();
    s.clip = std::make_shared<AudioClip>("tone", Synth::Blip(440.f, 0.5f));
    s.loop = true;
    s.Play();
    s.PlayOneShot(std::make_shared<AudioClip>("pop", Synth::Pop()));
    engine.Frames(60);
    if (audio.Backend().Name() != expectedBackend)
      code = 2;
    else if (!s.IsPlaying())
      code = 3;
    else if (ours != (expectedBackend == "silent" ? 1 : 0))
      code = 4;
  }
  std::_Exit(code);
}

TEST_F(OpenALDeviceDeathTest, NullDriverPlaysWithoutCrashOrHang) {
  EXPECT_EXIT(PlayOnDeviceAndExit("null", "openal"), testing::ExitedWithCode(0), "");
}

TEST_F(OpenALDeviceDeathTest, NoDeviceFallsBackToSilenceWithOneWarning) {
  EXPECT_EXIT(PlayOnDeviceAndExit("no-such-driver", "silent"), testing::ExitedWithCode(0),
              "audio: no sound device, playing silently");
}

}  // namespace
}  // namespace engine
