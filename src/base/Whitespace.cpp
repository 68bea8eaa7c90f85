/*
 * Trims Unicode white space from both ends of UTF-8 text. The front is decoded forward; from the
 * back, the code finds the sequence that ends at the current end. Ill-formed bytes stop the trim
 * on either side.
 */
#include "base/Whitespace.h"

#include "base/Utf8.h"

namespace meterly {

namespace {

// Length of the white space at the end of s[0, end), or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
  // Tries lengths 1 to 4 and keeps the first one whose sequence decodes to exactly `end`; a
  // continuation byte at end-1 fails length 1, so the loop backs up until it reaches the lead
  // byte.
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    char32_t c = 0;
    if (decodeUtf8(s, end - length, c) == length) return isWhitespace(c) ? length : 0;
  }
  return 0;
}

}  // namespace

bool isWhitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trimWhitespace(std::string_view text) { return std::string(trimWhitespaceView(text)); }

std::string_view trimWhitespaceView(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text, begin, c);
    if (length == 0 || !isWhitespace(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = spaceBefore(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) {
  return trimWhitespace(text).empty();
}

}  // namespace meterly
