#pragma once

// The rules for single values of log lines: path components, loose numbers and saturating
// counts (texts are trimmed with trimWhitespaceView of base/Whitespace.h). Not a public header.

#include <cstdint>
#include <optional>
#include <string_view>

namespace meterly::SessionLogParser {

// Last path component (backslashes count as slashes); absent when there is none.
std::optional<std::string_view> lastPathComponent(std::string_view path);
// A text that is a whole finite number, as the loose JSON readers take it.
std::optional<double> textNumber(std::string_view text);
// A count from a loose number: fraction dropped, saturated to 64 bits; absent values are 0.
std::int64_t countOf(std::optional<double> value);
// Saturating arithmetic.
std::int64_t satAdd(std::int64_t a, std::int64_t b);
std::int64_t satSub(std::int64_t a, std::int64_t b);

}  // namespace meterly::SessionLogParser
