#pragma once

#include <optional>
#include <string>
#include <string_view>

// Small text helpers of the Claude provider.
namespace meterly::ClaudeText {

// The text without Unicode white space and line ends at both ends.
std::string_view trimmed(std::string_view text);

bool isValidUtf8(std::string_view text);

// Whether the text holds an ASCII control character (below 0x20, or DEL), which no header value
// may carry.
bool hasControlCharacters(std::string_view text);

// Each word (delimited by white space) with its first letter upper-cased and the rest lower-cased.
std::string capitalizedWords(std::string_view text);

// The first run of digits followed by "x" or "X" (e.g. "20x" in "default_claude_max_20x"),
// lower-cased; absent when there is none.
std::optional<std::string> tierMultiplier(std::string_view tier);

}  // namespace meterly::ClaudeText
