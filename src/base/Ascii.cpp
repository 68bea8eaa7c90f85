/*
 * Changes case only for the ASCII letters A to Z and a to z, and checks text for ASCII control
 * bytes. Other bytes, including the bytes of UTF-8 sequences, pass through unchanged.
 */
#include "base/Ascii.h"

#include <algorithm>

#include "base/Utf8.h"
#include "base/Whitespace.h"

namespace meterly {

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::string asciiUppercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

std::string capitalizedWords(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  bool wordStart = true;
  // Decodes one code point at a time. Any white space marks the next code point as a word start
  // and is copied unchanged. For example, "héllo wORLD" becomes "Héllo World".
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = decodeUtf8(text, i, c);
    if (length == 0) {
      // A byte that is not UTF-8 is no white space and no letter.
      result += text[i];
      wordStart = false;
      ++i;
      continue;
    }
    if (isWhitespace(c)) {
      wordStart = true;
    } else if (length == 1) {
      result += wordStart ? asciiUpper(text[i]) : asciiLower(text[i]);
      wordStart = false;
      ++i;
      continue;
    } else {
      wordStart = false;
    }
    result.append(text.substr(i, length));
    i += length;
  }
  return result;
}

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // DEL counts as a control byte. Bytes from 0x80 upward do not, so UTF-8 text, including C1
    // controls, passes.
    return c < 0x20 || c == 0x7F;
  });
}

}  // namespace meterly
