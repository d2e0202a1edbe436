#pragma once
// Reading JSON from outside (saves, content, control lines) with bounded work, and describing
// values in messages without writing them out whole.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Deeper than any file we author; far below what overflows the stack in code that walks a value
// recursively (copies, dumps, comparisons).
inline constexpr int MAX_JSON_DEPTH = 256;

// Why `text` nests arrays and objects deeper than maxDepth ("nested deeper than 256 levels at
// line 1, column 257"), or nullopt. Only brackets are counted: anything else is the parser's job.
std::optional<std::string> CheckJsonDepth(std::string_view text, int maxDepth = MAX_JSON_DEPTH);

// Parses `text` after CheckJsonDepth. On failure returns nullopt with `error` set to a message
// without nlohmann's "[json.exception...]" prefix.
std::optional<nlohmann::json> ParseJsonText(std::string_view text, std::string& error,
                                            int maxDepth = MAX_JSON_DEPTH);

// `[1,2] (an array)`, `"a" (a string)`, `null`; `[[[[... (an array of 1)` when cut. The text is
// cut at maxChars while it is written, so a huge or deep value costs no more than a small one.
std::string DescribeJson(const nlohmann::json& value, std::size_t maxChars = 60);
// The text alone: `[1,2]`, `"a"`, `[[[[...`.
std::string JsonPrefix(const nlohmann::json& value, std::size_t maxChars = 60);

}  // namespace engine
