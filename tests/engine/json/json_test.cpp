/*
 * Checks the JSON helpers on hostile shapes as well as plain ones: a depth check that runs ahead
 * of the parser, and short descriptions of values for messages. Both must cope with nesting far
 * deeper than recursion could follow.
 */
#include "engine/json/json.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(JsonText, DepthBeyondTheLimitIsRefusedWithItsPlace) {
  EXPECT_EQ(CheckJsonDepth("[[[]]]", 3), std::nullopt);
  EXPECT_EQ(CheckJsonDepth(R"({"a":[{"b":1}]})", 3), std::nullopt);
  EXPECT_EQ(CheckJsonDepth("[[[[]]]]", 3), "nested deeper than 3 levels at line 1, column 4");
  EXPECT_EQ(CheckJsonDepth("{\n \"a\": [[[1]]]}", 3),
            "nested deeper than 3 levels at line 2, column 9");
  EXPECT_EQ(CheckJsonDepth(R"(["[[[[\"[[[[", "\\", []])", 2), std::nullopt)
      << "brackets inside strings and escapes do not count";
  EXPECT_EQ(CheckJsonDepth("]]]][[[", 3), std::nullopt) << "unbalanced text is the parser's job";

  std::string error;
  // The default limit is 256, so bracket 257 is the one reported.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(ParseJsonText(deep, error));
  EXPECT_EQ(error, "nested deeper than 256 levels at line 1, column 257");
  // The parser's own error is passed on without the library's bracketed prefix.
  EXPECT_FALSE(ParseJsonText("[1,", error));
  EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
  EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
  auto parsed = ParseJsonText(R"({"a":[1,2]})", error);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["a"][1], 2);
}

TEST(JsonText, DescriptionsAreShortWhateverTheValue) {
  using nlohmann::json;
  EXPECT_EQ(DescribeJson(json(nullptr)), "null");
  EXPECT_EQ(DescribeJson(json::parse("[1,2]")), "[1,2] (an array)");
  EXPECT_EQ(DescribeJson(json::parse(R"({"a":true})")), R"({"a":true} (an object))");
  EXPECT_EQ(DescribeJson(json("x\"y")), R"("x\"y" (a string))");
  EXPECT_EQ(DescribeJson(json(2.5)), "2.5 (a number)");
  EXPECT_EQ(DescribeJson(json(false)), "false (a boolean)");

  // Built from the inside out, as nothing here may recurse over a value this deep.
  json deep = json::array();
  json* inner = &deep;
  // Each step adds one array inside the last and moves inner down to it.
  for (int i = 0; i < 50000; ++i) inner = &inner->emplace_back(json::array());
  // The limit of 10 covers the dots, 7 brackets and 3 dots, but not the kind in parentheses.
  EXPECT_EQ(DescribeJson(deep, 10), "[[[[[[[... (an array of 1)");

  EXPECT_EQ(DescribeJson(json(std::string(1 << 20, 'a')), 10), "\"aaaaaa... (a string)");
  json wide = json::array();
  for (int i = 0; i < 1000; ++i) wide.push_back(i);
  EXPECT_EQ(DescribeJson(wide, 12), "[0,1,2,3,... (an array of 1000)");
  // A cut through a multi-byte character must not make the message unprintable.
  EXPECT_NO_THROW(json(DescribeJson(json("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), 7))
                      .dump(-1, ' ', false, json::error_handler_t::strict));
}

}  // namespace
}  // namespace engine
