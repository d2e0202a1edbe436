/*
 * Checks that AudioSource components and the clips they name can be loaded from JSON content once
 * RegisterAudioTypes has added them to a content library's types. The fixture registers the types
 * and one clip, then each of its tests instantiates a single-node document into the engine's scene
 * and inspects the source or the error. The last test hands over a clip library explicitly and
 * creates no audio system.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/core.h"

namespace engine {
namespace {

class RegisterAudioTest : public testing::Test {
 protected:
  RegisterAudioTest()
      : audio(engine.AddSystem(std::make_unique<AudioSystem>())),
        content(COLDCELLS_SOURCE_DIR "/content") {
    RegisterAudioTypes(content.Types());
    pop = audio.Clips().Add("pop", Synth::Pop());
  }

  // The argument becomes the body of the components array, so it can hold several objects
  // separated by commas.
  Expected<Node&> Load(std::string_view components) {
    std::string json = std::string(R"({"nodes": [{"name": "speaker", "components": [)") +
                       std::string(components) + "]}]}";
    return content.InstantiateFromString(json, "test.json", engine.GetScene());
  }

  // Members initialise in declaration order: audio refers to a system that engine owns, so engine
  // has to come first.
  Engine engine;
  AudioSystem& audio;
  ContentLibrary content;
  AudioClipPtr pop;
};

TEST_F(RegisterAudioTest, AudioSourceLoadsWithItsClipByName) {
  auto node =
      Load(R"({"type": "AudioSource", "clip": "pop", "volume": 0.25, "pitch": 1.5, "loop": true,
                       "playOnAwake": false, "mute": true})");
  ASSERT_TRUE(node) << node.Error();
  AudioSource* s = node->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->clip, pop);
  EXPECT_FLOAT_EQ(s->volume, 0.25f);
  EXPECT_FLOAT_EQ(s->pitch, 1.5f);
  EXPECT_TRUE(s->loop);
  EXPECT_FALSE(s->playOnAwake);
  EXPECT_TRUE(s->mute);
  EXPECT_FALSE(s->IsPlaying());

  auto saved = content.SaveNode(*node);
  ASSERT_TRUE(saved) << saved.Error();
  // Saving writes the clip back as the name it was found by.
  EXPECT_EQ((*saved)["components"][0]["clip"], "pop");
}

TEST_F(RegisterAudioTest, PlayOnAwakeSourceStartsWhenLoaded) {
  auto node = Load(R"({"type": "AudioSource", "clip": "pop"})");
  ASSERT_TRUE(node) << node.Error();
  // The JSON leaves playOnAwake out, so this also pins its default to on.
  EXPECT_TRUE(node->GetComponent<AudioSource>()->IsPlaying());
}

TEST_F(RegisterAudioTest, UnknownClipNameFailsWithTheKnownNames) {
  auto node = Load(R"({"type": "AudioSource", "clip": "bang"})");
  ASSERT_FALSE(node);
  EXPECT_NE(node.Error().find("no audio clip named 'bang'"), std::string::npos) << node.Error();
  EXPECT_NE(node.Error().find("pop"), std::string::npos) << node.Error();
  // A refused document leaves no half-built root in the scene.
  EXPECT_EQ(engine.GetScene().Roots().size(), 0u);
}

TEST_F(RegisterAudioTest, NoClipLoadsAsNone) {
  auto node = Load(R"({"type": "AudioSource", "clip": null})");
  ASSERT_TRUE(node) << node.Error();
  EXPECT_EQ(node->GetComponent<AudioSource>()->clip, nullptr);
}

TEST(RegisterAudioExplicitLibrary, ResolvesInTheGivenLibraryWithoutAnAudioSystem) {
  Engine engine;
  AudioClipLibrary clips;
  auto thud = clips.Add("thud", Synth::Thud());
  ContentLibrary content(COLDCELLS_SOURCE_DIR "/content");
  // clips is declared before content and so outlives the library whose types were given its
  // address.
  RegisterAudioTypes(content.Types(), &clips);
  auto clip = content.LoadAsset<AudioClip>("thud");
  ASSERT_TRUE(clip) << clip.Error();
  EXPECT_EQ(clip->Shared(), thud);
}

}  // namespace
}  // namespace engine
