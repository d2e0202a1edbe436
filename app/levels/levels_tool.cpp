/*
 * Runs the levels command, which either checks level files or generates new ones. RunLevelsCommand
 * reads the first argument and passes control to Check or Generate, and the number they return is
 * the exit code: 0 for success, 1 for a failure in the levels or files, 2 for a wrong command
 * line. Check loads and solves each level through the content library and reports on it. Generate
 * makes every level in memory, prepares the edited main scene if asked, and only then writes, the
 * scene last. Both work on the main scene's level pool through FindPool, and both print their
 * figures with PrintMeasures.
 */
#include "app/levels/levels_tool.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Indexed by a section's position in its level, from 0. Check prints "extra" for a position past
// these four.
const char* SECTION_NAMES[] = {"freezer", "centre drawer", "lower drawers", "middle shelves"};

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong. The two placeholders in the text take the generator's difficulty limits.
void Usage(std::FILE* out) {
  fmt::print(
      out,
      "usage: coldcells levels check [FILES...] [--solution]\n"
      "  FILES are level files relative to the content folder (default: every levels/*.json and\n"
      "  every level the main scene's pool names)\n"
      "  --solution prints one three-star placement per level as JSON on stdout\n"
      "usage: coldcells levels generate --seed N --count K [--difficulty D] [--out DIR]\n"
      "                                 [--prefix NAME] [--number I] [--containers C]\n"
      "                                 [--must-mix M] [--add]\n"
      "  writes K level files DIR/NAME<I>.json, DIR/NAME<I+1>.json, ... (default: "
      "./generated_01.json\n"
      "  on), each proved to reach three stars in every section; the same seed gives the same\n"
      "  files. D runs from {} (first fridge) to {} (hardest), default 3; C fixes the containers "
      "per\n"
      "  section and M how many of them must mix kinds at three stars. Existing files are kept.\n"
      "  --add (with --out <content>/levels) appends the files to the level pool of\n"
      "  scenes/main.json.\n",
      Levels::MIN_DIFFICULTY, Levels::MAX_DIFFICULTY);
}

// Takes the stream because Check moves its report to stderr when stdout has to carry JSON.
void PrintMeasures(std::FILE* out, const Levels::SectionMeasures& m) {
  fmt::print(out,
             "    moves {}, dead ends {}, must mix {}, misplaced {}, free cells {}% ({} of {}), "
             "search steps {}, difficulty {}\n",
             m.moves, m.deadEnds, m.mustMix, m.misplaced, m.FreePercent(), m.freeCells, m.cells,
             m.searchSteps, m.Difficulty());
}

// The level pool's files in the main scene's text, found by the first "levelPool" key.
const nlohmann::json* FindPool(const nlohmann::json& v) {
  // Searches depth first, testing an object itself before its children. The result points into
  // `v`, so the document must outlive it.
  if (v.is_object()) {
    // A "levelPool" that is not an object or has no "levels" does not end the search, which goes
    // on into the children.
    if (auto it = v.find("levelPool"); it != v.end() && it->is_object() && it->contains("levels"))
      return &(*it)["levels"];
    for (const auto& [key, child] : v.items())
      if (const auto* found = FindPool(child)) return found;
  } else if (v.is_array()) {
    for (const auto& child : v)
      if (const auto* found = FindPool(child)) return found;
  }
  return nullptr;
}

// Every level file under levels/, and the level files of the main scene's pool beside them (in
// subfolders): the game makes a level only when it is played, so this is where each is checked.
std::vector<std::string> EveryLevel(const std::string& contentDir) {
  std::vector<std::string> paths = Levels::ShippedLevels(contentDir);
  std::ifstream in(std::filesystem::path(contentDir) / "scenes" / "main.json", std::ios::binary);
  // With exceptions off, a missing or malformed scene gives a discarded value, and the list is
  // then just the files of the levels folder.
  const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
  const nlohmann::json* pool = scene.is_discarded() ? nullptr : FindPool(scene);
  if (!pool || !pool->is_array()) return paths;
  for (const auto& entry : *pool) {
    // The type test has to come first, since get<std::string>() throws on an entry that is not a
    // string.
    if (!entry.is_string() || !Levels::IsLevelPath(entry.get<std::string>())) continue;
    // The comparison uses the normalised spelling, so a file the pool names twice, or that is in
    // the list already, is added once at most.
    const std::string path = engine::ContentLibrary::NormalisePath(entry.get<std::string>());
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  return paths;
}

// Returns 0 only if every level loads, reaches three stars in every section and can be finished
// with the big container; otherwise 1. One bad level does not stop the run, so the report covers
// them all.
int Check(const std::vector<std::string>& files, bool solution, const std::string& contentDir) {
  engine::Engine engine;
  engine::InstallEngineSystems(engine, {});
  engine::ContentLibrary library(contentDir);
  Levels::RegisterLevelContentTypes(library.Types());

  std::vector<std::string> paths = files.empty() ? EveryLevel(contentDir) : files;
  if (paths.empty()) {
    fmt::print(stderr, "coldcells levels: no level files in {}/levels\n", contentDir);
    return 1;
  }
  // With --solution stdout carries only the JSON; the report goes to stderr.
  std::FILE* out = solution ? stderr : stdout;
  // Goes up by at most one per level, so the subtraction in the summary cannot wrap. With 10
  // levels, one broken and one short of three stars, it ends at 2 and the summary says 8 of 10.
  int failed = 0;
  nlohmann::json solutions = nlohmann::json::array();
  for (const auto& path : paths) {
    Levels::LevelReport r = Levels::CheckLevel(library, path, true);
    engine.Frame();  // the built level goes away
    // A broken level has no sections to report and adds nothing to the JSON, so the array can be
    // shorter than the list of paths.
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
    // The level's difficulty is worked out from the measures of all its sections together, so they
    // are gathered first.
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
    // A level that misses both goals still counts once. Its solution goes into the JSON all the
    // same.
    if (!three || !r.BigContainerFinishable()) ++failed;
    if (solution) solutions.push_back(Levels::SolutionJson(r));
  }
  fmt::print(out,
             "{} of {} levels reach three stars in every section and can be finished with the big "
             "container\n",
             paths.size() - static_cast<size_t>(failed), paths.size());
  if (solution) fmt::print("{}\n", solutions.dump(2));
  return failed == 0 ? 0 : 1;
}

// The main scene with `files` appended to its level pool. The names go in before the closing
// bracket of the pool's list, on lines indented like its last one, so the hand-kept layout of
// the file stays; the result is parsed back to be sure it holds them.
engine::Expected<std::string> AppendToPool(const std::string& text,
                                           const std::vector<std::string>& files) {
  // Works on two views of the scene: the parsed document to check the pool, and the raw text to
  // find where to insert. `files` must hold at least one name, because the last check reads
  // files.back(); Generate's lower limit of 1 for --count sees to that.
  constexpr auto npos = std::string::npos;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  const nlohmann::json* pool = doc.is_discarded() ? nullptr : FindPool(doc);
  if (!pool || !pool->is_array())
    return engine::Unexpected{"expected a \"levelPool\" with a \"levels\" list"};
  // One name already in the pool refuses the whole request. The names are compared as spelled.
  for (const auto& f : files)
    for (const auto& entry : *pool)
      if (entry == f) return engine::Unexpected{fmt::format("\"{}\" is in the pool already", f)};
  // A failed search gives npos, and a search starting from npos fails too, so a missing key
  // carries through to the single test of `close`. The first ']' after the '[' is taken as the end
  // of the list.
  const size_t key = text.find("\"levels\"", text.find("\"levelPool\""));
  const size_t open = key == npos ? npos : text.find('[', key);
  const size_t close = open == npos ? npos : text.find(']', open);
  if (close == npos)
    return engine::Unexpected{"expected the pool's list after \"levelPool\": {\"levels\": ["};
  // The last quote before the closing bracket ends the last entry. If it lies before the opening
  // bracket it belongs to the "levels" key, so the list is empty.
  const size_t last = text.rfind('"', close);
  const bool empty = last == npos || last < open;
  std::string indent = " ";
  if (!empty) {
    const size_t line = text.rfind('\n', last);
    // A line break after the opening bracket means the last entry starts on a line of its own,
    // whose leading spaces are copied. For a list on one line the separator stays a comma and a
    // space.
    if (line != npos && line > open) {
      const size_t first = text.find_first_not_of(' ', line + 1);
      indent = "\n" + text.substr(line + 1, first - line - 1);
    }
  }
  // Only the first name put into an empty list goes without a comma. Adding b and c to ["a"] gives
  // ["a", "b", "c"], and to [] gives ["b", "c"]. dump() adds the quotes and any escapes.
  std::string insert;
  for (const auto& f : files)
    insert += (empty && insert.empty() ? "" : "," + indent) + nlohmann::json(f).dump();
  std::string out = text.substr(0, close) + insert + text.substr(close);
  const nlohmann::json check = nlohmann::json::parse(out, nullptr, false);
  const nlohmann::json* after = check.is_discarded() ? nullptr : FindPool(check);
  if (!after || after->size() != pool->size() + files.size() ||
      (*after)[after->size() - 1] != files.back())
    return engine::Unexpected{"the pool's list could not be extended in place"};
  return out;
}

// The whole text must be a number: "", "12x" and "+5" fail, as does a value too large for int64_t.
// `value` may be overwritten even when the range test fails, so the caller must not use it after
// false.
bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

int Generate(const std::vector<std::string>& args, const std::string& contentDir) {
  // `value` holds the default until the option is read; `given` tells a default from the same
  // number typed by the user.
  struct Option {
    const char* name;
    int64_t min, max;
    int64_t value;
    bool given;
  };
  // The defaults of --containers (0) and --must-mix (-1) lie just below their ranges, so they
  // cannot be mistaken for a number the user asked for.
  Option seed{"--seed", 0, INT64_MAX, 0, false}, count{"--count", 1, 100, 0, false},
      difficulty{"--difficulty", Levels::MIN_DIFFICULTY, Levels::MAX_DIFFICULTY, 3, false},
      number{"--number", 0, 9999, 1, false},
      containers{"--containers", 1, Levels::MAX_GENERATED_CONTAINERS, 0, false},
      mustMix{"--must-mix", 0, Levels::MAX_GENERATED_CONTAINERS, -1, false};
  Option* numeric[] = {&seed, &count, &difficulty, &number, &containers, &mustMix};
  std::string outDir = ".", prefix = "generated_";
  bool add = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Handled before the test for a following value, since it takes none and may stand last.
    if (a == "--add") {
      add = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      fmt::print(stderr, "coldcells levels generate: expected a value after \"{}\"\n", a);
      return 2;
    }
    // The next argument is consumed whatever it looks like, so "--must-mix -1" reaches ParseNumber
    // and is refused by range. When an option is repeated, the last value counts.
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
      // The prefix becomes part of a file name joined to the output folder, so a separator or ".."
      // could lead out of that folder.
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
  // The pool names content paths: levels added to it must be written where the game looks.
  const fs::path levelsDir = fs::path(contentDir) / "levels";
  // Both paths are resolved before comparing, so different spellings of the same folder match.
  if (add && fs::weakly_canonical(outDir, ec) != fs::weakly_canonical(levelsDir, ec)) {
    fmt::print(stderr, "coldcells levels generate: --add needs --out {}; nothing was written\n",
               levelsDir.string());
    return 2;
  }
  const fs::path scenePath = fs::path(contentDir) / "scenes" / "main.json";
  // Every level is made and proved before the first file is written, so a request that cannot
  // be met leaves nothing behind, and no existing file is replaced.
  struct Made {
    fs::path path;
    Levels::GeneratedLevel level;
    double milliseconds;
  };
  std::vector<Made> made;
  for (int64_t i = 0; i < count.value; ++i) {
    // Pads to at least two digits: --number 9 --count 3 gives generated_09.json, generated_10.json
    // and generated_11.json.
    const std::string name = fmt::format("{}{:02}.json", prefix, number.value + i);
    const fs::path path = fs::path(outDir) / name;
    if (fs::exists(path)) {
      fmt::print(stderr, "coldcells levels generate: {} exists; nothing was written\n",
                 path.string());
      return 1;
    }
    Levels::GeneratorRequest request;
    // Derived from the run's seed and the position in the run, not the file number, so another
    // --number leaves the level seeds unchanged.
    request.seed = Levels::LevelSeed(static_cast<uint64_t>(seed.value), static_cast<int32_t>(i));
    request.difficulty = static_cast<int32_t>(difficulty.value);
    request.containers = static_cast<int32_t>(containers.value);
    request.mustMix = static_cast<int32_t>(mustMix.value);
    // Records the options that shape the level, so the run can be repeated from the file. The last
    // two appear only if given, as their defaults would be refused on the command line.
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
  std::string scene;
  if (add) {
    // Binary mode keeps the line endings as they are. An unreadable scene gives empty text, which
    // AppendToPool refuses before any level is written.
    std::ifstream in(scenePath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> files;
    for (const auto& m : made)
      files.push_back(std::string(Levels::LEVELS_FOLDER) + m.path.filename().string());
    auto edited = AppendToPool(text, files);
    if (!edited) {
      fmt::print(stderr, "coldcells levels generate: {}: {}; nothing was written\n",
                 scenePath.string(), edited.Error());
      return 1;
    }
    scene = std::move(*edited);
  }
  // Writes to a temporary file beside the target and renames it over, so a failed write leaves the
  // old content in place. This matters most for the main scene, which already exists.
  auto writeFile = [&](const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".tmp";
    {
      std::ofstream file(temp, std::ios::binary);
      file << text;
      // Pushes buffered text out now, so that a full disk shows in the stream's state below. The
      // inner block then closes the file before the rename.
      file.flush();
      if (!file) {
        fmt::print(stderr, "coldcells levels generate: cannot write {}\n", temp.string());
        fs::remove(temp, ec);
        return false;
      }
    }
    fs::rename(temp, path, ec);
    if (ec) {
      // Printed before the clean-up, because remove() overwrites `ec`.
      fmt::print(stderr, "coldcells levels generate: cannot write {}: {}\n", path.string(),
                 ec.message());
      fs::remove(temp, ec);
      return false;
    }
    return true;
  };
  // A failed write ends the run; levels written before it stay on disk, and the pool is left
  // untouched.
  for (const auto& m : made) {
    if (!writeFile(m.path, m.level.text)) return 1;
    fmt::print("{} \"{}\": three stars in every section, difficulty {} ({} draws, {:.1f} ms)\n",
               m.path.string(), m.level.name, m.level.Difficulty(), m.level.attempts,
               m.milliseconds);
    for (size_t s = 0; s < m.level.measures.size(); ++s) {
      fmt::print("  section {} ({}):\n", s + 1, SECTION_NAMES[s]);
      PrintMeasures(stdout, m.level.measures[s]);
    }
  }
  if (add) {
    // Comes last, so the pool does not name a level that has yet to be written.
    if (!writeFile(scenePath, scene)) {
      fmt::print(stderr, "coldcells levels generate: the levels were written, the pool was not\n");
      return 1;
    }
    fmt::print("{}: {} level{} added at the end of the level pool\n", scenePath.string(),
               made.size(), made.size() == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace

// `args` starts at the subcommand, without the words before it. No arguments at all counts as a
// mistake (usage on stderr, 2), while --help is a success (usage on stdout, 0).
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
  // An empty list makes Check look at every level it can find.
  return Check(files, solution, contentDir);
}
