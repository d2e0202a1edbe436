/*
 * Turns the command line into an AppOptions and finds the content folder used when none is named.
 * ParseOptions binds options to fields of the caller's struct, lets CLI11 check each value by
 * itself, then applies the rules that span several options. ParseScreenSize serves it twice: first
 * as the check on --screen, then to fill in the two sizes. DefaultContentDir is consulted last,
 * and only if contentDir is still empty.
 */
#include "app/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

namespace app {

std::string DefaultContentDir() {
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  // Two levels up from the executable: /opt/game/bin/coldcells gives /opt/game/content. Links are
  // resolved first, so a symlink to the program still leads to its real folder.
  auto beside = exe.parent_path().parent_path() / "content";
  // When the lookup failed, exe is empty and beside is the relative path "content"; testing ec
  // first keeps a folder of that name in the working directory from being picked up.
  return !ec && std::filesystem::is_directory(beside)
             ? beside.string()
             : std::string(COLDCELLS_SOURCE_DIR) + "/content";
}

// Splits at the first 'x'; a second one lands in the height and fails as a non-digit. Width is
// stored before height is checked, so "540x0" returns false with width already set to 540: use the
// outputs only on true.
bool ParseScreenSize(const std::string& text, int& width, int& height) {
  size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto side = [](std::string_view digits, int& out) {
    // Five digits keep n at 99999 or less, so the sum below cannot overflow an int. Leading zeros
    // count: "00540" passes, "000540" does not.
    if (digits.empty() || digits.size() > 5) return false;
    int n = 0;
    for (char ch : digits) {
      if (ch < '0' || ch > '9') return false;
      n = n * 10 + (ch - '0');
    }
    if (n < 1 || n > MAX_SCREEN_SIDE) return false;
    out = n;
    return true;
  };
  std::string_view all(text);
  return side(all.substr(0, x), width) && side(all.substr(x + 1), height);
}

// An option that is absent leaves its field alone, so defaults and values the caller set
// beforehand, such as headless in the wasm build, survive parsing.
std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out) {
  CLI::App cli{"coldcells: put the groceries away in the fridge, one section at a time.",
               "coldcells"};
  cli.footer(
      "\nThe level tool: coldcells levels [--content DIR] check [FILES] [--solution]\n"
      "                coldcells levels [--content DIR] generate --seed N --count K\n"
      "                                 [--difficulty D] [--out DIR] (levels --help for more)");
  cli.add_flag("--headless", out.headless,
               "Run without a window (for tests, scripts and benchmarks)");
  cli.add_option("--frames", out.frames, "Run this many frames, then exit")
      ->check(CLI::Range(int64_t{0}, int64_t{MAX_FRAMES}));
  cli.add_option("--data-dir", out.dataDir,
                 "Folder of the stored settings (default: $COLDCELLS_DATA_DIR, else "
                 "$XDG_DATA_HOME/coldcells, else ~/.local/share/coldcells)");
  cli.add_option("--content", out.contentDir, "Folder of the authored content")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--log-level", out.logLevel, "Diagnostics shown on stderr")
      ->check(CLI::IsMember({"trace", "debug", "info", "warning", "error", "off"}));
  cli.add_option("--ads", out.ads, "Advertisements: none, or simulated placeholders")
      ->check(CLI::IsMember({"none", "simulated"}));
  cli.add_option("--sample", out.samples, "Put the player in this A/B sample (repeatable)");
  cli.add_flag("--bonus-menu", out.bonusMenu,
               "Offer the bonus menu before levels and between sections (bonuses are unlocked "
               "with --ads simulated)");
  cli.add_option("--seed", out.seed, "Seed of the random numbers, to replay a run");
  cli.add_option("--control", out.control, "Take control commands (JSON lines) from: stdio")
      ->check(CLI::IsMember({"stdio"}));
  cli.add_option("--script", out.script, "Run the control commands of this file (JSON lines)")
      ->check(CLI::ExistingFile);
  cli.add_option("--dump-state", out.dumpState,
                 "Write the game state as JSON to this file at exit");
  cli.add_option(
         "--render", out.render,
         "Headless drawing: none, or offscreen (a GL context without a display; frames are drawn)")
      ->check(CLI::IsMember({"none", "offscreen"}));
  cli.add_option("--capture-dir", out.captureDir,
                 "Folder the control command capture writes its PNGs into");
  // CLI11 keeps a reference to this string and writes it during parse, so it has to live until
  // then.
  std::string screen;
  cli.add_option("--screen", screen,
                 "Screen size WxH in pixels: the window's, or the screen of a headless run "
                 "(default: a 540x960 window; 1080x1920 headless)")
      ->check(
          [](const std::string& text) {
            // CLI11 takes an empty string from a check as success and any other text as the error
            // message.
            int w = 0, h = 0;
            return ParseScreenSize(text, w, h)
                       ? std::string()
                       : fmt::format("expected WIDTHxHEIGHT, each from 1 to {}, like 540x960",
                                     MAX_SCREEN_SIDE);
          },
          "WxH");
  cli.add_flag_callback(
      "--no-dev-tools", [&out] { out.devTools = false; },
      "Switch off the screenshot tool (F3 slow motion, F4 free camera, F11 one frame, "
      "F12 screenshot into Screenshots/)");
  cli.add_option("--scene", out.scene,
                 "Scene to play: main (the game), or showcase (a crowd walking through the "
                 "kitchen)")
      ->check(CLI::IsMember({"main", "showcase"}));
  cli.add_flag("--gizmos", out.gizmos, "Draw the scene's point markers");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 has a code per kind of error (105 for a failed check); every one is a usage error.
    const int code = cli.exit(e);
    // A request for help also arrives here as an exception, with code 0.
    return code == 0 ? 0 : 2;
  }
  // These rules compare options with each other, so they have to wait until parsing has filled in
  // every field.
  if (!out.control.empty() && out.script) {
    fmt::print(stderr, "coldcells: --control and --script exclude each other\n");
    return 2;
  }
  if ((!out.control.empty() || out.script) && !out.headless) {
    fmt::print(stderr, "coldcells: --control and --script need --headless\n");
    return 2;
  }
  if (out.render != "none" && !out.headless) {
    fmt::print(stderr, "coldcells: --render {} needs --headless (the window draws anyway)\n",
               out.render);
    return 2;
  }
  // The check on --screen has already accepted this text, so the result needs no test. Both sizes
  // are set together or not at all; callers test screenWidth alone before reading both.
  if (!screen.empty()) {
    int w = 0, h = 0;
    ParseScreenSize(screen, w, h);
    out.screenWidth = w;
    out.screenHeight = h;
  }
  if (out.contentDir.empty()) out.contentDir = DefaultContentDir();
  return std::nullopt;
}

}  // namespace app
