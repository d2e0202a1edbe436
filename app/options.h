#pragma once
// Command-line options of the game executable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct AppOptions {
  bool headless = false;
  std::optional<int64_t> frames;       // run this many frames, then exit
  std::optional<std::string> dataDir;  // stored settings folder
  std::string contentDir;              // authored content root
  std::string logLevel = "warning";
  std::string ads = "none";          // "none" or "simulated"
  std::vector<std::string> samples;  // A/B samples the player belongs to
  bool bonusMenu = false;            // the bonus menu's A/B switch answers true for this run
  uint64_t seed = 1;
  // Headless control (docs/control.md): commands from standard input or from a file, and the
  // state written at exit.
  std::string control;                   // "" or "stdio"
  std::optional<std::string> script;     // a file of command lines
  std::optional<std::string> dumpState;  // where the state goes at exit
  // Headless runs that still draw: "offscreen" makes a GL context on SDL's offscreen driver
  // (no display needed) so frames are drawn and `capture` can write them into captureDir.
  std::string render = "none";            // "none" or "offscreen"
  std::optional<std::string> captureDir;  // folder of `capture` PNGs
  // --screen WxH: the window's size, or the screen of a headless or offscreen run.
  std::optional<int> screenWidth;
  std::optional<int> screenHeight;
  // Developer tools: the screenshot tool on the game camera (on unless --no-dev-tools), the
  // scene to play ("main", or "showcase": the crowd walking through the kitchen) and the scene's
  // point markers (drawn only with --gizmos).
  bool devTools = true;
  std::string scene = "main";
  bool gizmos = false;
};

// "540x960" into its two sizes, each from 1 to MAX_SCREEN_SIDE; false on anything else.
bool ParseScreenSize(const std::string& text, int& width, int& height);
inline constexpr int MAX_SCREEN_SIDE = 8192;
inline constexpr int64_t MAX_FRAMES = 2147483647;  // the engine counts frames in an int

// The authored content beside the installed executable, else the source tree it was built from.
std::string DefaultContentDir();

// Parses argv. Returns an exit code when the program should stop at once (help: 0, a usage
// error: 2, after printing), or nothing to go on.
std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out);

}  // namespace app
