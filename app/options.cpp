#include "app/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

namespace app {

std::string DefaultContentDir() {
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  auto beside = exe.parent_path().parent_path() / "content";
  return !ec && std::filesystem::is_directory(beside)
             ? beside.string()
             : std::string(COLDCELLS_SOURCE_DIR) + "/content";
}

std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out) {
  CLI::App cli{"coldcells: put the groceries away in the fridge, one section at a time.",
               "coldcells"};
  cli.footer("\nThe level tool: coldcells levels [--content DIR] check [FILES] [--solution]");
  cli.add_flag("--headless", out.headless,
               "Run without a window (for tests, scripts and benchmarks)");
  cli.add_option("--frames", out.frames, "Run this many frames, then exit")
      ->check(CLI::NonNegativeNumber);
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
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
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
  if (out.contentDir.empty()) out.contentDir = DefaultContentDir();
  return std::nullopt;
}

}  // namespace app
