/*
 * Limits the depth of JSON input and turns values into short text for messages. On the way in,
 * ParseJsonText runs the parser only on text that CheckJsonDepth has passed. On the way out,
 * WriteCut stops soon after the limit, JsonPrefix takes that overrun as the sign to shorten and
 * add dots, and DescribeJson appends the kind of value.
 */
#include "engine/json/json.h"

#include <fmt/format.h>

namespace engine {

std::optional<std::string> CheckJsonDepth(std::string_view text, int maxDepth) {
  int depth = 0;
  int line = 1;
  std::size_t lineStart = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        // The character after a backslash can't close the string: in "a\"[" the bracket is still
        // text and adds no depth.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '\n':
        ++line;
        lineStart = i + 1;
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) {
          return fmt::format("nested deeper than {} levels at line {}, column {}", maxDepth, line,
                             i - lineStart + 1);
        }
        break;
      case ']':
      case '}':
        // Without this test a stray closer would take the depth below zero and let later nesting
        // exceed the limit.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<nlohmann::json> ParseJsonText(std::string_view text, std::string& error,
                                            int maxDepth) {
  if (auto deep = CheckJsonDepth(text, maxDepth)) {
    error = *deep;
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    std::string_view what(e.what());
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; a message without the
    // prefix passes unchanged.
    if (!what.empty() && what.front() == '[') {
      auto close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    error = std::string(what);
    return std::nullopt;
  }
}

namespace {

// Writes `value` compactly into `out` until it holds more than `limit` characters. Each level
// writes at least one character before going deeper, so the recursion is bounded by `limit`.
void WriteCut(const nlohmann::json& value, std::string& out, std::size_t limit) {
  // Running past the limit is what tells JsonPrefix that something was left out; a text of exactly
  // `limit` characters may still be complete, so the test is > and not >=.
  if (out.size() > limit) return;
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (out.size() > limit) return;
      if (!first) out += ',';
      first = false;
      WriteCut(element, out, limit);
    }
    out += ']';
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, element] : value.items()) {
      if (out.size() > limit) return;
      if (!first) out += ',';
      first = false;
      WriteCut(nlohmann::json(key.substr(0, limit)), out, limit);
      out += ':';
      WriteCut(element, out, limit);
    }
    out += '}';
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // A shortened string still gets its two quotes, which takes it over the limit and marks it as
    // cut. The cut may split a UTF-8 sequence, on which dump would throw without the replace
    // handler.
    nlohmann::json cut = text.size() > limit ? nlohmann::json(text.substr(0, limit)) : value;
    out += cut.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    out += value.dump();
  }
}

}  // namespace

std::string JsonPrefix(const nlohmann::json& value, std::size_t maxChars) {
  std::string text;
  WriteCut(value, text, maxChars);
  const bool cut = text.size() > maxChars;
  if (cut) {
    // With maxChars 60 at most 57 bytes stay, leaving room for the dots; at 3 or less only the
    // dots remain.
    std::size_t keep = maxChars > 3 ? maxChars - 3 : 0;
    // Never end inside a UTF-8 sequence: back up over continuation bytes and their lead byte.
    if (keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) {
      while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    }
    text = text.substr(0, keep) + "...";
  }
  return text;
}

std::string DescribeJson(const nlohmann::json& value, std::size_t maxChars) {
  if (value.is_null()) return "null";
  const std::string text = JsonPrefix(value, maxChars);
  // A complete array or object ends in its bracket, so trailing dots can only come from the cut.
  const bool cut = text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0 &&
                   (value.is_array() || value.is_object());
  const char* kind = value.is_string()    ? "a string"
                     : value.is_boolean() ? "a boolean"
                     : value.is_number()  ? "a number"
                     : value.is_array()   ? "an array"
                                          : "an object";
  if (cut && (value.is_array() || value.is_object())) {
    return fmt::format("{} ({} of {})", text, kind, value.size());
  }
  return fmt::format("{} ({})", text, kind);
}

}  // namespace engine
