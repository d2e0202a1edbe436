/*
 * Checks how the data and cache folders are chosen from a command-line value and environment
 * variables. The lookup is passed in as a function, so the tables can feed the resolvers from a
 * map and leave the process environment alone. An empty path as result means that no source was
 * usable.
 */
#include "engine/storage/data_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace engine {
namespace {

// The command line and COLDCELLS_DATA_DIR name the folder itself, while XDG_DATA_HOME and HOME are
// bases that get a subfolder appended. A relative path is kept from the command line but skipped
// in the XDG variable.
TEST(ResolveDataFolder, FirstUsableSourceWins) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::optional<std::string> cli;
    Env env;
    std::filesystem::path expected;
  };
  // Sets every variable, so a case using it shows which source wins and not just which one is
  // present.
  const Env all{{"COLDCELLS_DATA_DIR", "/own"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}};
  const Case cases[] = {
      {"command line first", "/cli", all, "/cli"},
      {"relative command line kept as given", "rel/dir", all, "rel/dir"},
      {"own variable next", std::nullopt, all, "/own"},
      {"xdg next",
       std::nullopt,
       {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}},
       "/xdg/coldcells"},
      {"home last", std::nullopt, {{"HOME", "/home/u"}}, "/home/u/.local/share/coldcells"},
      {"relative xdg ignored",
       std::nullopt,
       {{"XDG_DATA_HOME", "xdg"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/coldcells"},
      {"empty values count as unset",
       "",
       {{"COLDCELLS_DATA_DIR", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.local/share/coldcells"},
      {"nothing usable", std::nullopt, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Unset gives nullopt and empty gives an empty string, so the table can show that the resolver
    // treats both alike.
    auto lookup = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(ResolveDataFolder(c.cli, lookup), c.expected);
  }
}

// The cache has no command-line or own variable. Empty XDG_CACHE_HOME and HOME must give an empty
// path, not "/coldcells" or a relative one.
TEST(ResolveCacheFolder, XdgFirstThenHome) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Env env;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"xdg first", {{"XDG_CACHE_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/coldcells"},
      {"home next", {{"HOME", "/home/u"}}, "/home/u/.cache/coldcells"},
      {"relative xdg ignored",
       {{"XDG_CACHE_HOME", "xdg"}, {"HOME", "/home/u"}},
       "/home/u/.cache/coldcells"},
      {"empty values count as unset", {{"XDG_CACHE_HOME", ""}, {"HOME", ""}}, ""},
      {"nothing: no cache", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lookup = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(ResolveCacheFolder(lookup), c.expected);
  }
}

TEST(ResolveDataFolder, DefaultLookupReadsProcessEnvironment) {
  // The test runner sets COLDCELLS_DATA_DIR; read, never written, by this test.
  auto own = LookupProcessEnv("COLDCELLS_DATA_DIR");
  // An empty value would be passed over by the resolver, so there would be nothing to compare
  // with.
  if (!own || own->empty()) GTEST_SKIP() << "COLDCELLS_DATA_DIR not set for this run";
  EXPECT_EQ(ResolveDataFolder(std::nullopt), std::filesystem::path(*own));
  EXPECT_FALSE(LookupProcessEnv("COLDCELLS_SURELY_UNSET_VARIABLE_4711").has_value());
}

}  // namespace
}  // namespace engine
