// The crowd showcase drawn by the executable (--scene showcase, --render offscreen): the crowd
// is on screen, the point markers show with --gizmos and never without, and F12 pressed through
// the control interface writes the screenshot into Screenshots/ below the working folder.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace render_test {
namespace {

namespace fs = std::filesystem;

struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  static Shot Load(const fs::path& path) {
    Shot s;
    int channels = 0;
    if (uint8_t* data = stbi_load(path.string().c_str(), &s.width, &s.height, &channels, 4)) {
      s.rgba.assign(data, data + static_cast<size_t>(s.width) * s.height * 4);
      stbi_image_free(data);
    }
    return s;
  }
  template <typename Fn>
  int Count(Fn test) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += test(rgba[i], rgba[i + 1], rgba[i + 2]);
    return n;
  }
};

// The destroyer's marker: pure red, lit (the red shirts carry green and blue of about 50).
bool MarkerRed(int r, int g, int b) { return r >= 120 && g <= 25 && b <= 25; }
// Shirts of the crowd: strongly coloured pixels, which the kitchen's pale walls and floor lack.
bool Saturated(int r, int g, int b) {
  return std::max({r, g, b}) - std::min({r, g, b}) >= 90 && !MarkerRed(r, g, b);
}

class ShowcaseRender : public ::testing::Test {
 protected:
  fs::path dir;
  std::string skip;
  void SetUp() override {
    // One folder per test: ctest runs them side by side.
    dir = fs::path(RENDER_WORK_DIR) /
          ("showcase-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
  }
  // Runs the showcase under `script` in `dir` (so Screenshots/ lands there); the exit code.
  int Run(const std::string& name, const std::string& script, const std::string& extra) {
    std::ofstream(dir / (name + ".jsonl")) << script;
    const std::string command =
        "cd '" + dir.string() + "' && '" + COLDCELLS_BINARY +
        "' --headless --render offscreen --scene showcase --seed 3 --data-dir data --script '" +
        name + ".jsonl' --capture-dir shots " + extra + " 2>'" + name + ".err'";
    int code = std::system(command.c_str());
    std::ifstream err(dir / (name + ".err"));
    errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    if (code != 0 && errors.find("cannot make a GL context") != std::string::npos)
      skip = "no OpenGL ES 3 context here: " + errors;
    return code;
  }
  std::string errors;
};

TEST_F(ShowcaseRender, TheCrowdWalksAndMarkersShowOnlyWithGizmos) {
  const std::string script =
      "{\"cmd\":\"step\",\"frames\":700}\n{\"cmd\":\"capture\",\"file\":\"shot.png\"}\n";
  int code = Run("gizmos", script, "--gizmos");
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_EQ(code, 0) << errors;
  fs::rename(dir / "shots" / "shot.png", dir / "shots" / "showcase_gizmos.png");
  ASSERT_EQ(Run("plain", script, ""), 0) << errors;
  fs::rename(dir / "shots" / "shot.png", dir / "shots" / "showcase.png");
  const Shot gizmos = Shot::Load(dir / "shots" / "showcase_gizmos.png");
  const Shot plain = Shot::Load(dir / "shots" / "showcase.png");
  ASSERT_FALSE(gizmos.rgba.empty());
  ASSERT_FALSE(plain.rgba.empty());
  // Several people on the way (a person is some 2000 pixels at 540 x 960).
  EXPECT_GT(plain.Count(Saturated), 3000);
  EXPECT_GT(gizmos.Count(MarkerRed), 100);
  EXPECT_LT(plain.Count(MarkerRed), 10);
  // Kept for people to look at, beside the game's own screenshots.
  std::error_code ec;
  fs::create_directories(RENDER_ARTIFACT_DIR, ec);
  fs::copy_file(dir / "shots" / "showcase.png", fs::path(RENDER_ARTIFACT_DIR) / "showcase.png",
                fs::copy_options::overwrite_existing, ec);
  fs::copy_file(dir / "shots" / "showcase_gizmos.png",
                fs::path(RENDER_ARTIFACT_DIR) / "showcase_gizmos.png",
                fs::copy_options::overwrite_existing, ec);
}

TEST_F(ShowcaseRender, F12WritesTheScreenIntoScreenshots) {
  int code =
      Run("f12", "{\"cmd\":\"step\",\"frames\":300}\n{\"cmd\":\"key\",\"key\":\"F12\"}\n", "");
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_EQ(code, 0) << errors;
  std::vector<fs::path> shots;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / "Screenshots", ec)) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u) << ec.message();
  const std::regex name(R"(540x960-\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.png)");
  EXPECT_TRUE(std::regex_match(shots[0].filename().string(), name)) << shots[0];
  const Shot shot = Shot::Load(shots[0]);
  EXPECT_EQ(shot.width, 540);
  EXPECT_EQ(shot.height, 960);
  EXPECT_GT(shot.Count(Saturated), 1000);
}

}  // namespace
}  // namespace render_test
