#include "game/core/game_sounds.h"

#include <gtest/gtest.h>

#include "engine/audio/audio.h"

TEST(GameSounds, EveryNamedClipExistsAndIsAudible) {
  engine::AudioClipLibrary library;
  Core::MakeGameSounds(library);
  for (const char* name : {"settle_soft", "settle_hard", "settle_glass", "pick", "spend", "earn",
                           "celebrate", "firework", "click", "star", "whoosh", "music"}) {
    auto clip = library.Find(name);
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_GT(clip->Length(), 0.f) << name;
    EXPECT_GT(clip->Peak(), 0.01f) << name;
  }
  size_t count = library.Size();
  Core::MakeGameSounds(library);  // a second call adds nothing
  EXPECT_EQ(library.Size(), count);
}
