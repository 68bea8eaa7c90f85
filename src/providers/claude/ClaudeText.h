#pragma once

#include <optional>
#include <string>
#include <string_view>

// Small text helpers of the Claude provider.
namespace meterly::ClaudeText {

// The first run of digits followed by "x" or "X" (e.g. "20x" in "default_claude_max_20x"),
// lower-cased; absent when there is none.
std::optional<std::string> tierMultiplier(std::string_view tier);

}  // namespace meterly::ClaudeText
