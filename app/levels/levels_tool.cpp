#include "app/levels/levels_tool.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/runtime/runtime.h"
#include "game/levels/level_check.h"
#include "game/levels/level_file.h"

namespace {

const char* SECTION_NAMES[] = {"freezer", "centre drawer", "lower drawers", "middle shelves"};

void Usage(std::FILE* out) {
  fmt::print(
      out,
      "usage: coldcells levels check [FILES...] [--solution]\n"
      "  FILES are level files relative to the content folder (default: every levels/*.json)\n"
      "  --solution prints one three-star placement per level as JSON on stdout\n");
}

nlohmann::json SolutionJson(const Levels::LevelReport& report) {
  nlohmann::json sections = nlohmann::json::array();
  for (const auto& s : report.sections) {
    nlohmann::json placements = nlohmann::json::array();
    for (const auto& p : s.solution.placements)
      placements.push_back({{"kind", s.kinds[static_cast<size_t>(p.group)]},
                            {"container", p.container},
                            {"cell", nlohmann::json::array({p.row, p.column})}});
    sections.push_back({{"stars", s.solution.stars}, {"placements", placements}});
  }
  return {{"level", report.file}, {"sections", sections}};
}

int Check(const std::vector<std::string>& files, bool solution, const std::string& contentDir) {
  engine::Engine engine;
  engine::InstallEngineSystems(engine, {});
  engine::ContentLibrary library(contentDir);
  Levels::RegisterLevelContentTypes(library.Types());

  std::vector<std::string> paths = files.empty() ? Levels::ShippedLevels(contentDir) : files;
  if (paths.empty()) {
    fmt::print(stderr, "coldcells levels: no level files in {}/levels\n", contentDir);
    return 1;
  }
  // With --solution stdout carries only the JSON; the report goes to stderr.
  std::FILE* out = solution ? stderr : stdout;
  int failed = 0;
  nlohmann::json solutions = nlohmann::json::array();
  for (const auto& path : paths) {
    Levels::LevelReport r = Levels::CheckLevel(library, path, true);
    engine.Frame();  // the built level goes away
    if (!r.Ok()) {
      fmt::print(out, "{}: BROKEN: {}\n", r.file, r.error);
      ++failed;
      continue;
    }
    const bool three = r.ThreeStars();
    fmt::print(out, "{} \"{}\": {} (solved in {:.1f} ms, built in {:.1f} ms)\n", r.file, r.name,
               three ? "three stars in every section" : "NOT three stars", r.solveMilliseconds,
               r.loadMilliseconds);
    for (size_t i = 0; i < r.sections.size(); ++i) {
      const auto& s = r.sections[i];
      fmt::print(out, "  section {} ({}): {} container{}, {} grocer{}: ", i + 1,
                 i < 4 ? SECTION_NAMES[i] : "extra", s.containers, s.containers == 1 ? "" : "s",
                 s.groceries, s.groceries == 1 ? "y" : "ies");
      if (!s.solution.placeable)
        fmt::print(out, "cannot be finished: {}\n", s.solution.reason);
      else
        fmt::print(out, "{} star{} ({} of {} single-kind){}{}\n", s.solution.stars,
                   s.solution.stars == 1 ? "" : "s", s.solution.uniform, s.containers,
                   s.solution.reason.empty() ? "" : ": ", s.solution.reason);
    }
    if (!three) ++failed;
    if (solution) solutions.push_back(SolutionJson(r));
  }
  fmt::print(out, "{} of {} levels reach three stars in every section\n",
             paths.size() - static_cast<size_t>(failed), paths.size());
  if (solution) fmt::print("{}\n", solutions.dump(2));
  return failed == 0 ? 0 : 1;
}

}  // namespace

int RunLevelsCommand(const std::vector<std::string>& args, const std::string& contentDir) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    Usage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] != "check") {
    fmt::print(stderr, "coldcells levels: unknown command \"{}\"\n", args[0]);
    Usage(stderr);
    return 2;
  }
  bool solution = false;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--solution") {
      solution = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      fmt::print(stderr, "coldcells levels: unknown option \"{}\"\n", args[i]);
      Usage(stderr);
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  return Check(files, solution, contentDir);
}
