/*
 * Follows a screenshot request from the call to the PNG on disk. CaptureToFile takes a folder, a
 * file name and a callback; the next Engine::Frame draws, reads the pixels back through the
 * backend's frame source and writes the file. A fake backend supplies a known picture and counts
 * its calls. Refusals known at once return false with the callback already run, while later
 * failures reach the callback during the frame. A RenderSystem has to be added to the engine
 * before a request can be accepted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#undef STB_IMAGE_IMPLEMENTATION  // one copy, also when compiled together with other tests

#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A 4 x 2 frame, bottom row red, top row blue, as a GL read-back gives it (bottom row first).
class FakeFrames final : public RenderBackend, public FrameSource {
 public:
  void DrawFrame(const RenderWorld&) override { ++frames; }
  // Backend and frame source are one object, so a single pointer gives a test both counters.
  FrameSource* Pixels() override { return this; }
  bool ReadFrame(FrameImage& out) override {
    ++reads;
    out.width = 4;
    out.height = 2;
    out.bottomUp = true;
    // Starts as opaque white; the loop then clears two channels of each pixel, which leaves red
    // (255, 0, 0) below and blue (0, 0, 255) above.
    out.rgba.assign(4 * 2 * 4, 255);
    for (int x = 0; x < 4; ++x) {
      uint8_t* bottom = &out.rgba[static_cast<size_t>(x) * 4];
      bottom[1] = bottom[2] = 0;
      uint8_t* top = &out.rgba[static_cast<size_t>(4 + x) * 4];
      top[0] = top[1] = 0;
    }
    return true;
  }
  int frames = 0, reads = 0;
};

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps tests of this fixture apart when they run as parallel processes. A
    // repeated seed gives the same path again, so leftovers are removed first.
    folder = fs::temp_directory_path() /
             ("cc-capture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
  Engine engine;
};

TEST_F(ScreenCaptureTest, RequestWritesPngFromFrameSourceAtEndOfFrame) {
  auto backend = std::make_unique<FakeFrames>();
  // Taken before the move: the render system owns the backend from then on, and the engine keeps
  // it alive until the test ends.
  FakeFrames* fake = backend.get();
  engine.AddSystem(std::make_unique<RenderSystem>(std::move(backend)));
  std::vector<CaptureResult> results;
  ASSERT_TRUE(ScreenCapture::CaptureToFile(folder, "1080x1920-2026-12-17 18-30-05.png",
                                           [&](const CaptureResult& r) { results.push_back(r); }));
  EXPECT_TRUE(results.empty());  // nothing until the frame is drawn
  EXPECT_EQ(fake->reads, 0);
  engine.Frame();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].written) << results[0].message;
  fs::path file = folder / "1080x1920-2026-12-17 18-30-05.png";
  EXPECT_EQ(results[0].path, file);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the file holds, so the second row starts at
  // byte 4 * 4 = 16.
  unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(pixels[2], 255);  // the PNG's first row is the top: blue
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[4 * 4], 255);  // second row red
  stbi_image_free(pixels);

  engine.Frame();  // one request, one file
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(fake->reads, 1);
}

TEST_F(ScreenCaptureTest, HeadlessReportsThatNothingWasCaptured) {
  // With no backend the request is still accepted, and the callback learns of the failure during
  // the frame.
  engine.AddSystem(std::make_unique<RenderSystem>());
  CaptureResult result;
  bool called = false;
  ASSERT_TRUE(ScreenCapture::CaptureToFile(folder, "shot.png", [&](const CaptureResult& r) {
    result = r;
    called = true;
  }));
  engine.Frame();
  ASSERT_TRUE(called);
  EXPECT_FALSE(result.written);
  EXPECT_NE(result.message.find("nothing captured"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ScreenCaptureTest, UnsafeNamesAreRefusedAtOnce) {
  engine.AddSystem(std::make_unique<RenderSystem>(std::make_unique<FakeFrames>()));
  const char* names[] = {"../escape.png", "a/b.png",       "a\\b.png", "..png",
                         ".hidden.png",   "shot.jpg",      "",         ".png",
                         "/etc/x.png",    "bad\nname.png", "c:x.png"};
  for (const char* name : names) {
    bool called = false;
    // The callback refers to a variable of this loop round, so it must run before CaptureToFile
    // returns. The frame after the loop would write a request that had been queued all the same.
    EXPECT_FALSE(ScreenCapture::CaptureToFile(folder, name, [&](const CaptureResult& r) {
      called = true;
      EXPECT_FALSE(r.written);
    })) << name;
    EXPECT_TRUE(called) << name;
  }
  engine.Frame();
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(ScreenCapture::IsSafeFileName("1080x1920-2026-12-17 18-30-05.png"));
}

TEST_F(ScreenCaptureTest, WithoutRenderSystemTheRequestFails) {
  bool called = false;
  EXPECT_FALSE(ScreenCapture::CaptureToFile(folder, "shot.png",
                                            [&](const CaptureResult&) { called = true; }));
  EXPECT_TRUE(called);
}

TEST_F(ScreenCaptureTest, MissingFolderIsReportedNotCrashed) {
  engine.AddSystem(std::make_unique<RenderSystem>(std::make_unique<FakeFrames>()));
  CaptureResult result;
  // A missing folder does not refuse the request; it shows up as a message once the frame runs.
  ASSERT_TRUE(ScreenCapture::CaptureToFile(folder / "missing", "shot.png",
                                           [&](const CaptureResult& r) { result = r; }));
  engine.Frame();
  EXPECT_FALSE(result.written);
  EXPECT_FALSE(result.message.empty());
}

}  // namespace
}  // namespace engine
