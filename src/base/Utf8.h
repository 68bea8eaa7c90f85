#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace meterly {

// Length of the well-formed UTF-8 sequence at `text[i]`, with its code point in `codePoint`; 0
// when the bytes there are not well-formed (a stray or cut-short sequence, an overlong form, a
// surrogate, a value above U+10FFFF). `i` must be inside the text.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint);

bool isValidUtf8(std::string_view text);

// The bytes as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD.
std::string repairUtf8(std::string_view bytes);

// The longest start of the text of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence (continuation bytes after the cut are dropped with their lead byte).
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace meterly
