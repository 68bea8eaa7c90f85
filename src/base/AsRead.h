#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Utf8.h"

// Outside text as a reader sees it, the one reading both maskers of secrets match on: without
// the code points that draw nothing (Unicode's Default_Ignorable_Code_Point: soft hyphen,
// zero-width spaces and joiners, variation selectors, tag characters, Hangul fillers, ...) and
// those cleaning drops (controls, bidirectional controls), and with each code point in its
// compatibility form (NFKC: a full-width "ｓｋ－" reads "sk-", a ligature "ﬁ" reads "fi").

namespace meterly {

// A byte that is not part of well-formed UTF-8 reads as this plus its value: it matches only
// the same byte.
inline constexpr char32_t kStrayByteBase = 0x110000;

// Appends to `out` what the code point reads as: nothing, itself, or its compatibility form.
// Reads Unicode's tables through ICU (loaded on first use); without ICU, a fixed list of the
// characters that draw nothing and the folding of full-width ASCII stand in.
void appendAsRead(char32_t c, std::u32string& out);

// Calls `each(read, begin, end)` for each code point of `text` as read, in order, where
// [begin, end) are the bytes of `text` it comes from (several read code points may come from
// one character; a character that reads as nothing calls nothing). Linear in the text's length.
template <typename Each>
void forEachAsRead(std::string_view text, Each&& each) {
  std::u32string read;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {  // printable ASCII reads as itself
      each(static_cast<char32_t>(b), i, i + 1);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text, i, c);
    if (length == 0) {
      each(kStrayByteBase + b, i, i + 1);
      ++i;
      continue;
    }
    read.clear();
    appendAsRead(c, read);
    for (const char32_t r : read) each(r, i, i + length);
    i += length;
  }
}

// Appends a code point as read in UTF-8; a stray byte (kStrayByteBase and more) as that byte.
void appendReadUtf8(char32_t c, std::string& out);

// Whether the text reads exactly as it is written: printable ASCII only.
bool readsAsWritten(std::string_view text);

// The text as read, in UTF-8 (a stray byte stays as it is).
std::string asRead(std::string_view text);

}  // namespace meterly
