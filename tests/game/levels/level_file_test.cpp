// Level files: what a good file reads as, and the message of every broken rule (file, place,
// what was expected).
#include "game/levels/level_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

// Three kinds covering 1, 2 and 6 cells, enough to build fitting, overlapping and oversized cases
// without the shipped catalogue. Butter and eggs leave out the height, which shows that the key is
// optional. The order matters too: the unknown kind case below expects the message to list can,
// butter, eggs.
const char* CATALOGUE = R"({"kinds": [
  {"kind": "can", "size": [1, 1], "height": 1, "look": "groceries/looks/can.json"},
  {"kind": "butter", "size": [1, 2], "look": "groceries/looks/butter.json"},
  {"kind": "eggs", "size": [2, 3], "look": "groceries/looks/eggs.json"}]})";

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one.
Levels::GroceryCatalogue Catalogue() {
  auto c = Levels::ParseCatalogue(CATALOGUE, "groceries.json");
  EXPECT_TRUE(c) << c.Error();
  return *c;
}

// Four sections; `first` replaces the first one.
std::string LevelWith(const std::string& first) {
  // One can on a two-cell shelf keeps the rules tested below: it is loose, it fits, and nothing
  // starts inside. Errors from a text built here therefore belong to the first section.
  const std::string plain =
      R"({"containers": [{"size": [1, 2], "at": [0, 0]}], "groceries": [{"kind": "can"}]})";
  // Doubled braces are fmt's escape for one literal brace. The sections go in as arguments, so
  // their own braces need no escaping.
  return fmt::format(R"({{"name": "Test", "sections": [{}, {}, {}, {}]}})", first, plain, plain,
                     plain);
}

// Covers the three ways a grocery can start: inside a container at places the reader picks, inside
// at a given cell, and loose in the basket. The first key in the text is a note, which the reader
// must accept although it is no level key.
TEST(LevelFile, ReadsSectionsContainersAndStartingGroceries) {
  auto cat = Catalogue();
  auto level = Levels::ParseLevelFile(
      LevelWith(
          R"({"// ": "note", "containers": [{"size": [2, 3], "at": [1, 2]}, {"size": [1, 5], "at": [4, 0]}],
      "groceries": [{"kind": "butter", "count": 2, "inside": 1}, {"kind": "can", "inside": 0, "cells": [[1, 2]]},
                    {"kind": "can", "count": 3}]})"),
      "levels/test.json", cat);
  ASSERT_TRUE(level) << level.Error();
  EXPECT_EQ(level->name, "Test");
  ASSERT_EQ(level->sections.size(), 4u);
  const auto& s = level->sections[0];
  ASSERT_EQ(s.containers.size(), 2u);
  // Sizes and positions are both written row first: size [2, 3] at [1, 2] is 2 rows by 3 columns,
  // starting at row 1, column 2.
  EXPECT_EQ(s.containers[0].rows, 2);
  EXPECT_EQ(s.containers[0].columns, 3);
  EXPECT_EQ(s.containers[0].row, 1);
  EXPECT_EQ(s.containers[0].column, 2);
  ASSERT_EQ(s.groceries.size(), 3u);
  // Butter blocks take the first free places of the 1x5 in reading order.
  ASSERT_EQ(s.groceries[0].starts.size(), 2u);
  // The first butter covers columns 0 and 1, so the second starts at column 2 and column 4 stays
  // free.
  EXPECT_EQ(s.groceries[0].starts[0].column, 0);
  EXPECT_EQ(s.groceries[0].starts[1].column, 2);
  // A start given by "cells" is kept as written instead of being searched for.
  EXPECT_EQ(s.groceries[1].starts[0].row, 1);
  EXPECT_EQ(s.groceries[1].starts[0].column, 2);
  EXPECT_FALSE(s.groceries[2].inside);
  // Only the last entry counts as loose. The two butter blocks and the single can start inside
  // containers.
  EXPECT_EQ(s.LooseCount(), 3);
  // The solver sees one group per kind.
  auto groups = Levels::SolverGroups(s);
  // Three grocery entries become two groups, because the two can entries are merged: 1 inside plus
  // 3 loose gives 4. Groceries already placed at the start are counted as well, so this total
  // differs from the loose count.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].kind, "can");
  EXPECT_EQ(groups[1].count, 4);
}

// A level with `unload` set to the given object.
std::string Unload(const std::string& unload) {
  // The text is extended by hand: the last character, the level's closing brace, is cut off, the
  // new key is appended and the brace is put back. This works only while LevelWith ends its text
  // with that brace and nothing after it.
  std::string level = LevelWith(
      R"({"containers": [{"size": [1, 2], "at": [0, 0]}], "groceries": [{"kind": "can"}]})");
  return level.substr(0, level.size() - 1) + ", \"unload\": " + unload + "}";
}

// Spots are [row, column] pairs kept in file order. [6, 8] is the last cell of the 7 by 9 tray, so
// the highest row and column are still valid. Without the key, a level is no unload level.
TEST(LevelFile, AnUnloadLevelNamesItsSpots) {
  auto cat = Catalogue();
  auto level = Levels::ParseLevelFile(Unload(R"({"spots": [[0, 0], [6, 8], [3, 4]]})"),
                                      "levels/u.json", cat);
  ASSERT_TRUE(level) << level.Error();
  EXPECT_TRUE(level->unload);
  ASSERT_EQ(level->spots.size(), 3u);
  EXPECT_EQ(level->spots[1].row, 6);
  EXPECT_EQ(level->spots[1].column, 8);
  auto plain = Levels::ParseLevelFile(
      LevelWith(
          R"({"containers": [{"size": [1, 2], "at": [0, 0]}], "groceries": [{"kind": "can"}]})"),
      "levels/p.json", cat);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->unload);
}

// Runs a table of faulty texts through the reader and checks that each is refused with the file,
// the place as a path of keys and indexes, and the expectation. A new rule needs only a new row.
TEST(LevelFile, BrokenRulesNameTheFileThePlaceAndWhatWasExpected) {
  struct Case {
    const char* name;
    std::string text;
    // Matching a part keeps a case independent of the rest of the message, such as the value
    // found.
    const char* message;  // a part of the error
  };
  // A valid two-cell shelf for the cases about groceries, so the container itself raises no error.
  const std::string box = R"({"size": [1, 2], "at": [0, 0]})";
  // The order of the reader's checks matters here. Several container cases have no groceries at
  // all, yet the container's error is the one expected. The numbers sit close to the limits: a 2x4
  // at column 7 would reach column 10 of a tray ending at 8, three cans need 3 cells where the
  // shelf has 2, and 200 nested brackets stay below the limit of 256, so that text parses and
  // fails later as a name.
  const Case cases[] = {
      {"not JSON", "{", "levels/bad.json: expected valid JSON"},
      // Found by fuzzing: a number beyond a double threw out of the reader.
      {"number overflow", R"({"name": 1e400})", "levels/bad.json: expected valid JSON, found"},
      {"deep nesting", R"({"name": )" + std::string(60000, '[') + std::string(60000, ']') + "}",
       "levels/bad.json: expected valid JSON, found it nested deeper than 256 levels"},
      {"deep value", R"({"name": )" + std::string(200, '[') + std::string(200, ']') + "}",
       "/name: expected a level name, found [[[["},
      {"unknown key", R"({"sections": [], "levle": 1})",
       "/levle: expected one of the keys name, sections, unload, found an unknown key"},
      {"three sections", R"({"sections": [1, 2, 3]})", "/sections: expected 4 sections"},
      {"no container", LevelWith(R"({"containers": [], "groceries": [{"kind": "can"}]})"),
       "/sections/0/containers: expected at least one container, found none"},
      {"size of zero",
       LevelWith(R"({"containers": [{"size": [0, 2], "at": [0, 0]}], "groceries": []})"),
       "/sections/0/containers/0/size: expected [rows, columns] of whole numbers, rows from 1 to "
       "7"},
      {"fractional size",
       LevelWith(R"({"containers": [{"size": [1.5, 2], "at": [0, 0]}], "groceries": []})"),
       "/sections/0/containers/0/size: expected [rows, columns]"},
      {"off the tray",
       LevelWith(R"({"containers": [{"size": [2, 4], "at": [0, 7]}], "groceries": []})"),
       "/sections/0/containers/0: expected a container inside the tray of 7 rows and 9 columns, "
       "found 2x4 at [0, 7]"},
      {"overlap",
       LevelWith(
           R"({"containers": [{"size": [2, 2], "at": [0, 0]}, {"size": [1, 1], "at": [1, 1]}], "groceries": []})"),
       "/sections/0/containers/1: expected a container clear of the others, found one overlapping "
       "container 0"},
      {"unknown kind",
       LevelWith("{\"containers\": [" + box + R"(], "groceries": [{"kind": "banana"}]})"),
       "/sections/0/groceries/0/kind: expected a kind of the grocery catalogue (can, butter, "
       "eggs), found \"banana\""},
      {"count of zero",
       LevelWith("{\"containers\": [" + box + R"(], "groceries": [{"kind": "can", "count": 0}]})"),
       "/sections/0/groceries/0/count: expected a whole number from 1 to 64"},
      // Found by fuzzing: numbers beyond an int64 were cast before their range was checked
      // (undefined behaviour; the sanitizer build stops on it).
      {"huge count",
       LevelWith("{\"containers\": [" + box +
                 R"(], "groceries": [{"kind": "can", "count": 2.2e117}]})"),
       "/sections/0/groceries/0/count: expected a whole number from 1 to 64, found 2.2e+117"},
      {"huge size",
       LevelWith(R"({"containers": [{"size": [-1e300, 2], "at": [0, 0]}], "groceries": []})"),
       "/sections/0/containers/0/size: expected [rows, columns] of whole numbers"},
      {"inside a missing container",
       LevelWith("{\"containers\": [" + box +
                 R"(], "groceries": [{"kind": "can", "inside": 1}, {"kind": "can"}]})"),
       "/sections/0/groceries/0/inside: expected a whole number from 0 to 0"},
      {"too big to start inside",
       LevelWith("{\"containers\": [" + box +
                 R"(], "groceries": [{"kind": "eggs", "inside": 0}, {"kind": "can"}]})"),
       "/sections/0/groceries/0: expected room for 1 2x3 eggs inside the 1x2 container 0"},
      {"starting groceries overlap",
       LevelWith(
           "{\"containers\": [" + box +
           R"(], "groceries": [{"kind": "butter", "inside": 0}, {"kind": "can", "inside": 0, "cells": [[0, 1]]}, {"kind": "can"}]})"),
       "/sections/0/groceries/1/cells/0: expected a place where a 1x1 can fits on free cells of "
       "the 1x2 container 0, found [0, 1]"},
      {"cells without inside",
       LevelWith("{\"containers\": [" + box +
                 R"(], "groceries": [{"kind": "can", "cells": [[0, 0]]}]})"),
       "/sections/0/groceries/0/cells: expected \"cells\" only together with \"inside\""},
      {"one cell pair per grocery",
       LevelWith(
           "{\"containers\": [" + box +
           R"(], "groceries": [{"kind": "can", "count": 2, "inside": 0, "cells": [[0, 0]]}, {"kind": "can"}]})"),
       "/sections/0/groceries/0/cells: expected 2 [row, column] pairs, one per grocery, found 1"},
      {"filled with one kind at the start",
       LevelWith(
           "{\"containers\": [" + box +
           R"(], "groceries": [{"kind": "can", "count": 2, "inside": 0}, {"kind": "butter"}]})"),
       "/sections/0/containers/0: expected a container that the groceries starting inside do not "
       "fill with one kind"},
      {"nothing loose",
       LevelWith("{\"containers\": [" + box + R"(], "groceries": [{"kind": "can", "inside": 0}]})"),
       "/sections/0/groceries: expected at least one grocery that starts in the basket"},
      {"too many cells",
       LevelWith("{\"containers\": [" + box + R"(], "groceries": [{"kind": "can", "count": 3}]})"),
       "/sections/0: expected groceries covering at most the 2 cells of the containers, found 3 "
       "cells of groceries"},
      {"unload without spots", Unload(R"({"spots": []})"),
       "/unload/spots: expected 1 to 16 spots, found 0"},
      {"unload spot off the tray", Unload(R"({"spots": [[1, 1], [7, 0]]})"),
       "/unload/spots/1: expected [row, column] of whole numbers, the row from 0 to 6"},
      {"unload spot twice", Unload(R"({"spots": [[1, 1], [1, 1]]})"),
       "/unload/spots/1: expected a tray cell of no other spot"},
      {"unload unknown key", Unload(R"({"spots": [[1, 1]], "box": 1})"),
       "/unload/box: expected one of the keys spots"},
  };
  auto cat = Catalogue();
  for (const auto& c : cases) {
    auto level = Levels::ParseLevelFile(c.text, "levels/bad.json", cat);
    // A text that is wrongly accepted ends the test here, before its error is read. The case name
    // tells which row it was.
    ASSERT_FALSE(level) << c.name;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the message must begin with the file name.
    EXPECT_EQ(level.Error().rfind("levels/bad.json: ", 0), 0u) << c.name << ": " << level.Error();
    EXPECT_NE(level.Error().find(c.message), std::string::npos) << c.name << ": " << level.Error();
  }
}

// The catalogue reader reports in the same form as the level reader. A repeated kind is blamed on
// the later entry, index 1, and not on the first use of the name.
TEST(GroceryCatalogue, BrokenEntriesAreNamed) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"kinds": []})", "groceries.json: /kinds: expected at least one grocery kind"},
      {R"({"kinds": [{"kind": "a", "size": [1, 1]}]})", "/kinds/0: expected a key \"look\""},
      {R"({"kinds": [{"kind": "a", "size": [1, 1], "look": "x"}, {"kind": "a", "size": [1, 1], "look": "x"}]})",
       "/kinds/1/kind: expected a kind name used once"},
      {R"({"kinds": [{"kind": "a", "size": [1, 1], "height": -1, "look": "x"}]})",
       "/kinds/0/height: expected a number above 0"},
  };
  for (const auto& c : cases) {
    auto cat = Levels::ParseCatalogue(c.text, "groceries.json");
    ASSERT_FALSE(cat) << c.text;
    // Only the first row spells out the file name; the others match from the place onwards.
    EXPECT_NE(cat.Error().find(c.message), std::string::npos) << cat.Error();
  }
}

}  // namespace
