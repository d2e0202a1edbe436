// The screenshot tool: file names, the time-scale table, free-camera flying and the camera's
// return under its rig, and screenshots written (or refused) without stopping the game.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/render/render_system.h"
#include "tools_fixture.h"

namespace tools_test {
namespace {

using Controllers::ScreenShotController;
using engine::Key;
using engine::Time;

// Drives the screenshot tool by feeding input and running engine frames, then reads the time
// scale, the camera's pose or the files on disk. The frame count matters to the expected values:
// Press runs two frames, one with the key down and one after its release, while the mouse and
// wheel helpers run one. Time scale and the tool's availability are static state that the fixture
// resets around its tests, so a test may end frozen or in slow motion. The file tests also move
// the process's current directory to a scratch folder, because the tool writes to Screenshots
// below it.
constexpr float EPS = 1e-5f;

TEST(ScreenshotFileName, HasTheSizeAndTheLocalTime) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. A
  // formatter that misses either offset fails here.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_hour = 18;
  t.tm_min = 30;
  t.tm_sec = 5;
  EXPECT_EQ(ScreenShotController::ScreenshotFileName(1080, 1920, t),
            "1080x1920-2026-12-17 18-30-05.png");
  // Single-digit parts of the date and time must be padded to two digits, while the size stays
  // unpadded: 540, not 0540.
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 7;
  t.tm_min = 4;
  t.tm_sec = 9;
  EXPECT_EQ(ScreenShotController::ScreenshotFileName(540, 960, t),
            "540x960-2026-01-02 07-04-09.png");
}

TEST(ScreenshotFileName, ASecondShotInTheSameSecondGetsAFreeName) {
  // The process id keeps test programs that run side by side apart. Ids are reused, so leftovers
  // of an earlier run are removed before the first check expects the plain name to be free.
  const auto folder =
      std::filesystem::temp_directory_path() / ("coldcells-shots-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string name = "1080x1920-2026-12-17 18-30-05.png";
  EXPECT_EQ(ScreenShotController::FreeScreenshotPath(folder, name), folder / name);
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // call looks for it.
  std::ofstream(folder / name) << "first";
  EXPECT_EQ(ScreenShotController::FreeScreenshotPath(folder, name),
            folder / "1080x1920-2026-12-17 18-30-05 (2).png");
  // With the plain name and (2) both taken, the search has to go on to (3) instead of stopping at
  // the first suffix.
  std::ofstream(folder / "1080x1920-2026-12-17 18-30-05 (2).png") << "second";
  EXPECT_EQ(ScreenShotController::FreeScreenshotPath(folder, name),
            folder / "1080x1920-2026-12-17 18-30-05 (3).png");
  std::filesystem::remove_all(folder);
}

using ScreenShotControllerTest = ToolsFixture;

TEST_F(ScreenShotControllerTest, TheWheelStepsSlowMotionWithinItsLimits) {
  Press(Key::F3);
  EXPECT_TRUE(tool->usingSlowMotion);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.f);  // switching it on changes nothing yet
  struct Row {
    float scroll;
    float expected;
  };
  // The rows run in order and carry the scale along. A scroll past the threshold of 0.1 moves it
  // by a fixed 0.35 whatever its size: 1 to 0.65 to 0.3, then -0.05 is clamped to 0.1. The scroll
  // of 0.5 also adds the full 0.35, giving 0.45.
  const Row rows[] = {
      {-1.f, 0.65f}, {-1.f, 0.3f}, {-1.f, 0.1f}, {-1.f, 0.1f},  // clamped at 0.1
      {-0.1f, 0.1f}, {0.1f, 0.1f},                              // exactly the threshold: nothing
      {0.5f, 0.45f}, {1.f, 0.8f},  {1.f, 1.f},   {1.f, 1.f},    // up again, clamped at 1
      {-0.1f, 1.f},
  };
  for (const Row& r : rows) {
    Scroll(r.scroll);
    EXPECT_NEAR(Time::TimeScale(), r.expected, EPS) << "scroll " << r.scroll;
  }
  // The table ends at full speed, so the scale is lowered to 0.65 first. Otherwise the last check
  // would pass even if switching off restored nothing.
  Scroll(-1.f);
  Press(Key::F3);  // off again: full speed
  EXPECT_FALSE(tool->usingSlowMotion);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.f);
}

TEST_F(ScreenShotControllerTest, TheWheelDoesNothingOutsideSlowMotion) {
  Scroll(-1.f);
  Scroll(-1.f);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.f);
}

TEST_F(ScreenShotControllerTest, OneFrameRunsAtPointNineThenTimeStandsStill) {
  // Fed by hand because Press would run both frames at once, and the delta of the first could not
  // be read in between.
  Feed().Key(Key::F11, true);
  engine.Frame();  // pressed: this frame ran at the old scale
  EXPECT_NEAR(Time::DeltaTime(), 1.f / 60.f, EPS);
  Feed().Key(Key::F11, false);
  engine.Frame();
  EXPECT_NEAR(Time::DeltaTime(), 0.9f / 60.f, EPS);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.f);
  const double frozenAt = Time::GameTime();
  engine.Frames(5);
  EXPECT_EQ(Time::GameTime(), frozenAt);  // frozen without the free camera
  EXPECT_FALSE(tool->usingPauseFreeCamera);
  // Of the two frames of this press, the first still runs at scale 0 and adds nothing. The second
  // runs at 0.9 and adds 0.9 / 60 = 0.015 s, after which the scale is 0 again.
  Press(Key::F11);  // and one more frame each time
  EXPECT_NEAR(Time::GameTime() - frozenAt, 0.9 / 60.0, 1e-6);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.f);
}

TEST_F(ScreenShotControllerTest, FreeCameraFreezesAndReturnsTheCameraUnderItsRig) {
  // Taken while the camera still hangs under the rig. F4 detaches it, and from then on its local
  // pose is its world pose.
  const glm::vec3 localPosition = cameraNode->LocalPosition();
  const glm::quat localRotation = cameraNode->LocalRotation();
  const glm::vec3 worldPosition = cameraNode->Position();
  Press(Key::F4);
  ASSERT_TRUE(tool->usingPauseFreeCamera);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.f);
  EXPECT_EQ(cameraNode->Parent(), nullptr);
  EXPECT_EQ(tool->originalParent.Get(), rig);
  EXPECT_LT(glm::distance(cameraNode->Position(), worldPosition), EPS);  // world pose kept

  // Fly: forward and sideways with the keys, a turn, a pan and a zoom with the mouse.
  Feed().Key(Key::W, true);
  Feed().Key(Key::D, true);
  engine.Frames(10);
  Feed().Key(Key::W, false);
  Feed().Key(Key::D, false);
  MouseDown(engine::MOUSE_LEFT, {500, 900});
  MouseTo({700, 1000});
  MouseUp(engine::MOUSE_LEFT, {700, 1000});
  MouseDown(engine::MOUSE_RIGHT, {500, 900});
  MouseTo({300, 600});
  MouseUp(engine::MOUSE_RIGHT, {300, 600});
  MouseDown(engine::MOUSE_MIDDLE, {500, 900});
  MouseTo({500, 1500});
  MouseUp(engine::MOUSE_MIDDLE, {500, 1500});
  EXPECT_GT(glm::distance(cameraNode->Position(), worldPosition), 0.3f);
  // The rig moves meanwhile (as the game's camera moves do); the camera goes back into it.
  rig->SetPosition(RIG_POSITION + glm::vec3(3.f, 0.f, 1.f));

  Press(Key::F4);
  EXPECT_FALSE(tool->usingPauseFreeCamera);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.f);
  EXPECT_EQ(cameraNode->Parent(), rig);
  // Compared exactly, without a tolerance: the saved local values must be written back as they
  // were. Working them out again from the world pose would bring rounding and, as the rig has
  // moved by (3, 0, 1), a different offset.
  EXPECT_EQ(cameraNode->LocalPosition(), localPosition);
  EXPECT_EQ(cameraNode->LocalRotation(), localRotation);
}

TEST_F(ScreenShotControllerTest, KeysFlyAFixedStepPerFrameWhileFrozen) {
  // Frozen time has a delta of zero, so a move scaled by delta time would go nowhere. The step
  // therefore has to be per frame.
  Press(Key::F4);
  const glm::vec3 start = cameraNode->Position();
  const glm::vec3 forward = cameraNode->Forward();
  const glm::vec3 right = cameraNode->Right();
  Feed().Key(Key::W, true);
  engine.Frames(4);
  // The release of W and the press of A reach the same frame, so that frame must step left only.
  // The total is four steps forward and one to the left.
  Feed().Key(Key::W, false);
  Feed().Key(Key::A, true);
  engine.Frame();  // W released, A held: one step to the left
  Feed().Key(Key::A, false);
  // One more frame with no key held: a step that outlived its release would show in the final
  // distance.
  engine.Frame();
  const glm::vec3 expected = start + forward * (4 * ScreenShotController::KEY_MOVE_STEP) -
                             right * ScreenShotController::KEY_MOVE_STEP;
  EXPECT_LT(glm::distance(cameraNode->Position(), expected), 1e-4f);
}

TEST_F(ScreenShotControllerTest, KeysAndDragsDoNothingOutsideTheFreeCamera) {
  const glm::mat4 before = cameraNode->LocalToWorld();
  Feed().Key(Key::W, true);
  MouseDown(engine::MOUSE_LEFT, {100, 100});
  MouseTo({900, 1800});
  engine.Frames(3);
  EXPECT_EQ(cameraNode->LocalToWorld(), before);
  EXPECT_FALSE(tool->isRotating);
}

TEST_F(ScreenShotControllerTest, AHeldDragIsARateFromThePressPoint) {
  Press(Key::F4);
  const glm::quat start = cameraNode->Rotation();
  MouseDown(engine::MOUSE_LEFT, {540, 960});
  engine.Frames(20);  // held still on the press point: nothing turns
  EXPECT_TRUE(tool->isRotating);
  EXPECT_LT(glm::angle(cameraNode->Rotation() * glm::inverse(start)), 1e-5f);

  // Away by a tenth of the screen width: 0.1 * turnSpeed degrees of yaw every frame, including
  // the frame of the move itself.
  MouseTo({540 + 108, 960});
  const glm::quat afterOne = cameraNode->Rotation();
  engine.Frames(9);
  // This product is the turn made since the start, and glm::angle gives its size only, not its
  // axis or direction. MouseTo has already run one frame, so nine more make ten turns of 0.1 *
  // turnSpeed.
  const float degrees = glm::degrees(glm::angle(cameraNode->Rotation() * glm::inverse(start)));
  EXPECT_NEAR(degrees, 10 * 0.1f * tool->turnSpeed, 1e-3f);
  EXPECT_NEAR(glm::degrees(glm::angle(afterOne * glm::inverse(start))), 0.1f * tool->turnSpeed,
              1e-3f);
  // About the world's up axis: the camera's up keeps its height.
  EXPECT_NEAR(cameraNode->Up().y, (start * glm::vec3(0, 1, 0)).y, 1e-4f);
  MouseUp(engine::MOUSE_LEFT, {540 + 108, 960});
  const glm::quat released = cameraNode->Rotation();
  // The pointer is still 108 pixels from the press point, so only the release can have stopped the
  // turning.
  engine.Frames(5);
  EXPECT_FALSE(tool->isRotating);
  EXPECT_LT(glm::angle(cameraNode->Rotation() * glm::inverse(released)), 1e-5f);
}

TEST_F(ScreenShotControllerTest, PanAndZoomMoveAlongTheCamerasOwnAxes) {
  Press(Key::F4);
  const glm::vec3 start = cameraNode->Position();
  const glm::vec3 right = cameraNode->Right(), up = cameraNode->Up(),
                  forward = cameraNode->Forward();
  // Exactly one step is expected from the three calls: the press has no offset yet, the move's
  // frame pans once, and the release frame adds nothing.
  MouseDown(engine::MOUSE_RIGHT, {0, 0});
  MouseTo({216, 384});  // (0.2, 0.2) of the screen
  MouseUp(engine::MOUSE_RIGHT, {216, 384});
  EXPECT_LT(glm::distance(cameraNode->Position(), start + (right + up) * 0.2f * tool->panSpeed),
            1e-4f);
  // Zoom is measured from here, with the axes read at the start. They still hold because neither a
  // pan nor a zoom turns the camera.
  const glm::vec3 panned = cameraNode->Position();
  MouseDown(engine::MOUSE_MIDDLE, {0, 0});
  MouseTo({0, 960});  // half the height: half a zoomSpeed forward per frame
  MouseUp(engine::MOUSE_MIDDLE, {0, 960});
  EXPECT_LT(glm::distance(cameraNode->Position(), panned + forward * 0.5f * tool->zoomSpeed),
            1e-4f);
}

TEST_F(ScreenShotControllerTest, ARightOrMiddlePressInSlowMotionSwitchesToTheFreeCamera) {
  for (int button : {engine::MOUSE_RIGHT, engine::MOUSE_MIDDLE}) {
    Press(Key::F3);
    // Slows to 0.65 so that the check after F4 shows a return to full speed, not to the slow scale
    // that was left. F3 toggles, so a pass must also end with slow motion off for the next one to
    // switch it on.
    Scroll(-1.f);
    ASSERT_TRUE(tool->usingSlowMotion);
    MouseDown(button, {300, 300});
    EXPECT_FALSE(tool->usingSlowMotion) << button;
    EXPECT_TRUE(tool->usingPauseFreeCamera) << button;
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.f);
    MouseUp(button, {300, 300});
    Press(Key::F4);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.f);
  }
  Press(Key::F3);
  MouseDown(engine::MOUSE_LEFT, {300, 300});  // the left button only flies in free camera
  EXPECT_TRUE(tool->usingSlowMotion);
  EXPECT_FALSE(tool->usingPauseFreeCamera);
}

struct Dummy final : engine::Component {};

TEST_F(ScreenShotControllerTest, TheListedScriptsAreOffWhileTheCameraFlies) {
  auto& dummy = rig->AddComponent<Dummy>();
  // The empty second entry must be passed over both when the scripts are switched off and when
  // they come back.
  tool->cameraScriptToDisable = {engine::Ref<engine::Component>(&dummy), nullptr};
  Press(Key::F4);
  EXPECT_FALSE(dummy.Enabled());
  Press(Key::F4);
  EXPECT_TRUE(dummy.Enabled());
}

TEST_F(ScreenShotControllerTest, SwitchedOffForTheRunTheKeysDoNothing) {
  // This reaches the component added below, which is off after its first frame. The fixture's tool
  // was made while the tools were available, so the test disables it by hand.
  ScreenShotController::SetAvailable(false);
  engine::Node& other = engine.GetScene().CreateNode("Other Camera");
  auto& off = other.AddComponent<ScreenShotController>();
  engine.Frame();
  EXPECT_FALSE(off.Enabled());
  tool->SetEnabled(false);  // the app switches off the scene's tools the same way
  Press(Key::F4);
  Press(Key::F11);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.f);
  EXPECT_FALSE(off.usingPauseFreeCamera);
}

// A frame source with a small fixed picture, so a capture really writes a PNG.
class FixedPicture final : public engine::RenderBackend, public engine::FrameSource {
 public:
  void DrawFrame(const engine::RenderWorld&) override {}
  engine::FrameSource* Pixels() override { return this; }
  // Stands in for reading back a drawn frame: 4 x 2 pixels of 4 bytes, 32 bytes in all, with
  // success reported to the capture.
  bool ReadFrame(engine::FrameImage& out) override {
    out.width = 4;
    out.height = 2;
    out.rgba.assign(4 * 2 * 4, 200);
    return true;
  }
};

class ScreenshotFiles : public ToolsFixture {
 protected:
  std::filesystem::path previous, folder;
  void SetUp() override {
    ToolsFixture::SetUp();
    // The current directory belongs to the whole process, so it is remembered before the change
    // for TearDown to put back.
    previous = std::filesystem::current_path();
    folder = std::filesystem::temp_directory_path() /
             ("coldcells-cwd-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  void TearDown() override {
    // Leave the folder before deleting it, or the process would be left standing in a directory
    // that no longer exists.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    ToolsFixture::TearDown();
  }
  std::vector<std::string> Shots() const {
    std::vector<std::string> names;
    // With an error code, a missing Screenshots folder gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder / "Screenshots", ec))
      names.push_back(e.path().filename().string());
    // Directory order is unspecified. Sorted, a " (2).png" name comes before its plain ".png"
    // twin, because a space sorts before a dot.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ScreenshotFiles, F12WritesAPngNamedAfterTheScreenAndTheTime) {
  engine.Get<engine::RenderSystem>()->SetBackend(std::make_unique<FixedPicture>());
  Press(Key::F12);
  Press(Key::F12);  // within the same second, most likely: neither may replace the other
  const auto shots = Shots();
  ASSERT_EQ(shots.size(), 2u);
  // The size in the name is the screen's, 1080x1920, not the 4x2 of the saved picture. The suffix
  // is optional because the two presses may fall on either side of a second's change.
  const std::regex name(R"(1080x1920-\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}( \(2\))?\.png)");
  for (const auto& s : shots) EXPECT_TRUE(std::regex_match(s, name)) << s;
  std::ifstream png(folder / "Screenshots" / shots[0], std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  // A PNG file starts with a non-text byte followed by the letters PNG, so the comparison skips
  // the first byte.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(ScreenshotFiles, AFailedWriteSaysSoAndTheGameGoesOn) {
  // Headless: nothing is drawn, so nothing can be written.
  engine::Log::SetLevel(engine::LogLevel::Warning);
  ::testing::internal::CaptureStderr();
  Press(Key::F12);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not written"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Screenshots"));  // made when missing
  EXPECT_TRUE(Shots().empty());
  const double before = Time::GameTime();
  engine.Frames(3);
  EXPECT_GT(Time::GameTime(), before);
}

TEST_F(ScreenshotFiles, AFolderThatCannotBeMadeIsReported) {
  // A plain file of that name keeps the directory from being made, which must give a different
  // message from a picture that fails to be written.
  std::ofstream(folder / "Screenshots") << "a file where the folder should be";
  ::testing::internal::CaptureStderr();
  Press(Key::F12);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot make the folder"), std::string::npos) << err;
}

}  // namespace
}  // namespace tools_test
