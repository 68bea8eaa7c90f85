/*
 * Trims Unicode white space from both ends of UTF-8 text. The front is scanned forward one code
 * point at a time, and the back is scanned backward by finding which 1 to 4 bytes before the end
 * form a well-formed sequence. A malformed byte on either side ends the trimming there, so broken
 * input is never cut into.
 */
#include "core/util/Whitespace.h"

#include <cstdint>

namespace meterly {

namespace {

bool isSpaceCodePoint(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the well-formed UTF-8 sequence at `i` and its code point; 0 when malformed.
std::size_t decodeAt(std::string_view s, std::size_t i, std::uint32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4;
  // a continuation byte or any other pattern gives 0.
  std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3
                                   : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size()) return 0;
  // The mask keeps the payload bits of the lead byte: for length 2, 0x7F >> 2 is 0x1F, which keeps
  // 5 bits.
  c = length == 1 ? b0 : b0 & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  return length;
}

// Length of the space at the end of s[0, end), or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
  // For "a" followed by U+00A0 (C2 A0), length 1 at A0 fails because A0 is a continuation byte,
  // and length 2 at C2 decodes to exactly 2 bytes, so 2 is returned.
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    std::uint32_t c = 0;
    // The first length that decodes to exactly `end` decides the result, whether or not the code
    // point is a space.
    if (decodeAt(s, end - length, c) == length) return isSpaceCodePoint(c) ? length : 0;
  }
  return 0;
}

}  // namespace

std::string trimWhitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::uint32_t c = 0;
    const std::size_t length = decodeAt(text, begin, c);
    if (length == 0 || !isSpaceCodePoint(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = spaceBefore(text, end);
    if (length == 0) break;
    end -= length;
  }
  return std::string(text.substr(begin, end - begin));
}

// Text that is only malformed bytes is not blank, because trimming stops at them.
bool isBlank(std::string_view text) { return trimWhitespace(text).empty(); }

}  // namespace meterly
