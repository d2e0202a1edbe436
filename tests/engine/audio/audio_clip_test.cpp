#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct LengthCase {
  int rate;
  int channels;
  size_t values;
  size_t frames;
  double seconds;
};

TEST(AudioClip, LengthComesFromFramesAndRate) {
  const LengthCase cases[] = {
      {44100, 1, 44100, 44100, 1.0}, {44100, 2, 44100, 22050, 0.5}, {22050, 1, 11025, 11025, 0.5},
      {48000, 2, 0, 0, 0.0},         {8000, 1, 1, 1, 1.0 / 8000},
  };
  for (const LengthCase& c : cases) {
    AudioClip f("f", c.rate, c.channels, std::vector<float>(c.values, 0.f));
    AudioClip s("s", c.rate, c.channels, std::vector<int16_t>(c.values, 0));
    for (const AudioClip* clip : {&f, &s}) {
      SCOPED_TRACE(testing::Message()
                   << c.rate << " Hz, " << c.channels << " ch, " << c.values << " values");
      EXPECT_EQ(clip->Samples(), c.frames);
      EXPECT_DOUBLE_EQ(clip->Length(), c.seconds);
      EXPECT_EQ(clip->Frequency(), c.rate);
      EXPECT_EQ(clip->Channels(), c.channels);
    }
  }
}

TEST(AudioClip, Int16SamplesReadAsFloat) {
  AudioClip clip("stereo", 100, 2, std::vector<int16_t>{0, 16384, -32768, 32767});
  EXPECT_EQ(clip.Format(), SampleFormat::Int16);
  EXPECT_FLOAT_EQ(clip.SampleAt(0, 1), 0.5f);
  EXPECT_FLOAT_EQ(clip.SampleAt(1, 0), -1.f);
  EXPECT_FLOAT_EQ(clip.Peak(), 1.f);
  EXPECT_TRUE(clip.FloatData().empty());
}

TEST(AudioClip, EveryClipHasItsOwnId) {
  AudioClip a("same", 100, 1, std::vector<float>{0.f});
  AudioClip b("same", 100, 1, std::vector<float>{0.f});
  EXPECT_NE(a.Id(), b.Id());
}

// A clip made before its samples: its name and id right away, everything else once the samples
// are there, from whichever thread asks first, made elsewhere or on first use.
TEST(AudioClip, AClipMadeBeforeItsSamplesWaitsForThemOnFirstUse) {
  PcmBuffer pcm;
  pcm.sampleRate = 100;
  pcm.channels = 2;
  pcm.samples = {0.f, 0.25f, -0.5f, 0.75f};

  std::promise<PcmBuffer> promise;
  AudioClip later("later", promise.get_future());
  EXPECT_EQ(later.Name(), "later");  // does not wait: nothing has been made yet
  std::thread maker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    promise.set_value(pcm);
  });
  std::vector<std::thread> readers;
  std::vector<double> lengths(4, 0.0);
  for (size_t i = 0; i < lengths.size(); ++i)
    readers.emplace_back([&, i] { lengths[i] = later.Length(); });
  for (std::thread& t : readers) t.join();
  maker.join();
  for (double length : lengths) EXPECT_DOUBLE_EQ(length, 0.02);

  int made = 0;
  AudioClip deferred("deferred", std::async(std::launch::deferred, [&] {
                       ++made;
                       return pcm;
                     }));
  EXPECT_EQ(made, 0);
  for (const AudioClip* clip : {&later, &deferred}) {
    EXPECT_EQ(clip->Samples(), 2u);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Format(), SampleFormat::Float32);
    EXPECT_FLOAT_EQ(clip->SampleAt(1, 1), 0.75f);
    EXPECT_FLOAT_EQ(clip->Peak(), 0.75f);
    EXPECT_EQ(clip->FloatData().size(), 4u);
  }
  EXPECT_EQ(made, 1);
}

// A clip given the shape of its samples tells it without making them (a silent run plays it by
// its length alone), and makes them once they are asked for, here or by whoever waits first.
TEST(AudioClip, AClipGivenItsShapeTellsItWithoutMakingItsSamples) {
  const PcmBuffer pcm{100, 2, {0.f, 0.25f, -0.5f, 0.75f, 0.5f, -1.f}};
  std::atomic<int> made = 0;
  AudioClip clip("music",
                 std::async(std::launch::deferred,
                            [&] {
                              ++made;
                              return pcm;
                            }),
                 SampleFormat::Int16, ClipShape{100, 2, 3});
  EXPECT_EQ(clip.Frequency(), 100);
  EXPECT_EQ(clip.Channels(), 2);
  EXPECT_EQ(clip.Samples(), 3u);
  EXPECT_DOUBLE_EQ(clip.Length(), 0.03);
  EXPECT_EQ(clip.Format(), SampleFormat::Int16);
  EXPECT_FALSE(clip.HasSamples());
  EXPECT_EQ(made, 0);

  std::thread maker([&] { clip.AwaitSamples(); });
  EXPECT_NEAR(clip.SampleAt(2, 1), -1.f, 1.f / 32767.f);
  maker.join();
  EXPECT_TRUE(clip.HasSamples());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(clip.Int16Data().size(), 6u);
  EXPECT_EQ(clip.Samples(), 3u);
}

// A long clip made later can be kept as int16: half the memory, the same sound within a step of
// 16 bits, values past full scale clipped rather than wrapped.
TEST(AudioClip, AClipMadeLaterCanBeKeptAsInt16) {
  PcmBuffer pcm{100, 1, {0.f, 0.5f, -0.25f, 1.f, -1.f, 1.5f, -3.f}};
  AudioClip clip("music", std::async(std::launch::deferred, [&] { return pcm; }),
                 SampleFormat::Int16);
  EXPECT_EQ(clip.Format(), SampleFormat::Int16);
  EXPECT_TRUE(clip.FloatData().empty());
  ASSERT_EQ(clip.Int16Data().size(), pcm.samples.size());
  EXPECT_EQ(clip.Samples(), pcm.samples.size());
  const std::vector<int16_t> expected{0, 16384, -8192, 32767, -32767, 32767, -32767};
  EXPECT_EQ(std::vector<int16_t>(clip.Int16Data().begin(), clip.Int16Data().end()), expected);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(clip.SampleAt(i), pcm.samples[i], 1.f / 32767.f);
}

TEST(AudioClipLibrary, FindsReplacesAndRemovesByName) {
  AudioClipLibrary lib;
  EXPECT_EQ(lib.Find("pop"), nullptr);
  auto first = lib.Add("pop", PcmBuffer{100, 1, {0.f, 0.1f}});
  EXPECT_EQ(lib.Find("pop"), first);
  auto second = lib.Add(std::make_shared<AudioClip>("pop", 100, 1, std::vector<float>{0.2f}));
  EXPECT_EQ(lib.Find("pop"), second);
  EXPECT_EQ(first->Samples(), 2u);  // a clip replaced in the library stays valid for its holders
  lib.Add("coin", PcmBuffer{100, 1, {0.f}});
  EXPECT_EQ(lib.Names(), (std::vector<std::string>{"coin", "pop"}));
  EXPECT_TRUE(lib.Remove("pop"));
  EXPECT_FALSE(lib.Remove("pop"));
  EXPECT_EQ(lib.Size(), 1u);
}

}  // namespace
}  // namespace engine
