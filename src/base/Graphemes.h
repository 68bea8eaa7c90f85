#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace meterly {

// Counting in user-perceived characters (grapheme clusters), as people see text, by ICU's break
// rules. Bytes that are not well-formed UTF-8 count as one U+FFFD each. Every cut of text to a
// number of characters or code points goes through graphemeCut, so no cut anywhere separates a
// letter from its marks, a syllable's jamo, the halves of a flag or the parts of a joined emoji.

// Where to cut well-formed UTF-8 text so that the start keeps at most `characters` characters
// and at most `codePoints` code points: the byte length of the longest such start that ends
// where a character ends. When the first character alone has more code points than allowed,
// the cut falls after `codePoints` of them. Without ICU, characters are code points.
std::size_t graphemeCut(std::string_view valid, std::size_t characters,
                        std::size_t codePoints = SIZE_MAX);

// The first `count` characters of the text (all of it when it is shorter).
std::string graphemePrefix(std::string_view text, std::size_t count);

// How many characters the text has.
std::size_t graphemeCount(std::string_view text);

}  // namespace meterly
