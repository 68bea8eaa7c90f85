#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace meterly {

// Counting in user-perceived characters (grapheme clusters), as people see text. Bytes that are
// not well-formed UTF-8 count as one U+FFFD each.

// The first `count` characters of the text (all of it when it is shorter).
std::string graphemePrefix(std::string_view text, std::size_t count);

// How many characters the text has.
std::size_t graphemeCount(std::string_view text);

}  // namespace meterly
