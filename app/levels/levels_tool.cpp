#include "app/levels/levels_tool.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/runtime/runtime.h"
#include "game/levels/level_check.h"
#include "game/levels/level_file.h"
#include "game/levels/level_generator.h"
#include "game/levels/level_measures.h"
#include "game/levels/level_template.h"

namespace {

const char* SECTION_NAMES[] = {"freezer", "centre drawer", "lower drawers", "middle shelves"};

void Usage(std::FILE* out) {
  fmt::print(
      out,
      "usage: coldcells levels check [FILES...] [--solution]\n"
      "  FILES are level files relative to the content folder (default: every levels/*.json)\n"
      "  --solution prints one three-star placement per level as JSON on stdout\n"
      "usage: coldcells levels generate --seed N --count K [--difficulty D] [--out DIR]\n"
      "                                 [--prefix NAME] [--number I] [--containers C]\n"
      "                                 [--must-mix M]\n"
      "  writes K level files DIR/NAME<I>.json, DIR/NAME<I+1>.json, ... (default: "
      "./generated_01.json\n"
      "  on), each proved to reach three stars in every section; the same seed gives the same\n"
      "  files. D runs from {} (first fridge) to {} (hardest), default 3; C fixes the containers "
      "per\n"
      "  section and M how many of them must mix kinds at three stars. Existing files are kept.\n",
      Levels::MIN_DIFFICULTY, Levels::MAX_DIFFICULTY);
}

void PrintMeasures(std::FILE* out, const Levels::SectionMeasures& m) {
  fmt::print(out,
             "    moves {}, dead ends {}, must mix {}, misplaced {}, free cells {}% ({} of {}), "
             "search steps {}, difficulty {}\n",
             m.moves, m.deadEnds, m.mustMix, m.misplaced, m.FreePercent(), m.freeCells, m.cells,
             m.searchSteps, m.Difficulty());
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
      PrintMeasures(out, s.measures);
    }
    std::vector<Levels::SectionMeasures> measures;
    for (const auto& s : r.sections) measures.push_back(s.measures);
    fmt::print(out, "  difficulty {}\n", Levels::LevelDifficulty(measures));
    fmt::print(out, "  big container {}x{}: ", Levels::BIG_CONTAINER.rows,
               Levels::BIG_CONTAINER.columns);
    if (r.BigContainerFinishable()) {
      fmt::print(out, "every section can be finished with it\n");
    } else {
      for (size_t i = 0; i < r.sections.size(); ++i)
        if (!r.sections[i].bigContainer.placeable)
          fmt::print(out, "section {} cannot be finished with it: {}; ", i + 1,
                     r.sections[i].bigContainer.reason);
      fmt::print(out, "\n");
    }
    if (!three || !r.BigContainerFinishable()) ++failed;
    if (solution) solutions.push_back(SolutionJson(r));
  }
  fmt::print(out,
             "{} of {} levels reach three stars in every section and can be finished with the big "
             "container\n",
             paths.size() - static_cast<size_t>(failed), paths.size());
  if (solution) fmt::print("{}\n", solutions.dump(2));
  return failed == 0 ? 0 : 1;
}

bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

int Generate(const std::vector<std::string>& args, const std::string& contentDir) {
  struct Option {
    const char* name;
    int64_t min, max;
    int64_t value;
    bool given;
  };
  Option seed{"--seed", 0, INT64_MAX, 0, false}, count{"--count", 1, 100, 0, false},
      difficulty{"--difficulty", INT32_MIN, INT32_MAX, 3, false},
      number{"--number", 0, 9999, 1, false},
      containers{"--containers", INT32_MIN, INT32_MAX, 0, false},
      mustMix{"--must-mix", 0, INT32_MAX, -1, false};
  Option* numeric[] = {&seed, &count, &difficulty, &number, &containers, &mustMix};
  std::string outDir = ".", prefix = "generated_";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) {
      fmt::print(stderr, "coldcells levels generate: expected a value after \"{}\"\n", a);
      return 2;
    }
    const std::string& v = args[++i];
    bool known = false;
    for (Option* o : numeric) {
      if (a != o->name) continue;
      known = true;
      if (!ParseNumber(v, o->min, o->max, o->value)) {
        fmt::print(stderr,
                   "coldcells levels generate: {}: expected a whole number from {} to {}, found "
                   "\"{}\"\n",
                   a, o->min, o->max, v);
        return 2;
      }
      o->given = true;
    }
    if (a == "--out") {
      outDir = v;
    } else if (a == "--prefix") {
      if (v.find_first_of("/\\") != std::string::npos || v.find("..") != std::string::npos) {
        fmt::print(
            stderr,
            "coldcells levels generate: --prefix: expected a plain file name, found \"{}\"\n", v);
        return 2;
      }
      prefix = v;
    } else if (!known) {
      fmt::print(stderr, "coldcells levels generate: unknown option \"{}\"\n", a);
      Usage(stderr);
      return 2;
    }
  }
  if (!seed.given || !count.given) {
    fmt::print(stderr, "coldcells levels generate: expected --seed and --count\n");
    Usage(stderr);
    return 2;
  }

  engine::ContentLibrary library(contentDir);
  auto catalogue = Levels::LoadCatalogue(library);
  if (!catalogue) {
    fmt::print(stderr, "coldcells levels generate: {}\n", catalogue.Error());
    return 1;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) {
    fmt::print(stderr, "coldcells levels generate: cannot make the folder {}: {}\n", outDir,
               ec.message());
    return 1;
  }
  // Every level is made and proved before the first file is written, so a request that cannot
  // be met leaves nothing behind, and no existing file is replaced.
  struct Made {
    fs::path path;
    Levels::GeneratedLevel level;
    double milliseconds;
  };
  std::vector<Made> made;
  for (int64_t i = 0; i < count.value; ++i) {
    const std::string name = fmt::format("{}{:02}.json", prefix, number.value + i);
    const fs::path path = fs::path(outDir) / name;
    if (fs::exists(path)) {
      fmt::print(stderr, "coldcells levels generate: {} exists; nothing was written\n",
                 path.string());
      return 1;
    }
    Levels::GeneratorRequest request;
    request.seed = Levels::LevelSeed(static_cast<uint64_t>(seed.value), static_cast<int32_t>(i));
    request.difficulty = static_cast<int32_t>(difficulty.value);
    request.containers = static_cast<int32_t>(containers.value);
    request.mustMix = static_cast<int32_t>(mustMix.value);
    std::string how = fmt::format("--seed {} --difficulty {}", seed.value, difficulty.value);
    if (containers.given) how += fmt::format(" --containers {}", containers.value);
    if (mustMix.given) how += fmt::format(" --must-mix {}", mustMix.value);
    request.comment =
        fmt::format("Generated by coldcells levels generate {} (level {} of the run).", how, i + 1);
    const auto start = std::chrono::steady_clock::now();
    auto level = Levels::GenerateLevel(*catalogue, request, name);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!level) {
      fmt::print(stderr, "coldcells levels generate: {}; nothing was written\n", level.Error());
      return 1;
    }
    made.push_back({path, std::move(*level), ms});
  }
  for (const auto& m : made) {
    const fs::path temp = m.path.string() + ".tmp";
    {
      std::ofstream file(temp, std::ios::binary);
      file << m.level.text;
      file.flush();
      if (!file) {
        fmt::print(stderr, "coldcells levels generate: cannot write {}\n", temp.string());
        fs::remove(temp, ec);
        return 1;
      }
    }
    fs::rename(temp, m.path, ec);
    if (ec) {
      fmt::print(stderr, "coldcells levels generate: cannot write {}: {}\n", m.path.string(),
                 ec.message());
      fs::remove(temp, ec);
      return 1;
    }
    fmt::print("{} \"{}\": three stars in every section, difficulty {} ({} draws, {:.1f} ms)\n",
               m.path.string(), m.level.name, m.level.Difficulty(), m.level.attempts,
               m.milliseconds);
    for (size_t s = 0; s < m.level.measures.size(); ++s) {
      fmt::print("  section {} ({}):\n", s + 1, SECTION_NAMES[s]);
      PrintMeasures(stdout, m.level.measures[s]);
    }
  }
  return 0;
}

}  // namespace

int RunLevelsCommand(const std::vector<std::string>& args, const std::string& contentDir) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    Usage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "generate") return Generate(args, contentDir);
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
