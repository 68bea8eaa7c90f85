#include "providers/claude/ClaudeText.h"

#include <re2/re2.h>

#include <cstdint>

namespace meterly::ClaudeText {

namespace {

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at `text[i]`; gives its code point and length, or length 0 when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF
// included).
std::size_t decodeAt(std::string_view text, std::size_t i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  std::size_t length = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || c > 0x10FFFF ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  out = c;
  return length;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = decodeAt(text, begin, c);
    if (length == 0 || !isWhiteSpace(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    char32_t c = 0;
    if (decodeAt(text, start, c) != end - start || !isWhiteSpace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = decodeAt(text, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool hasControlCharacters(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::string capitalizedWords(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  bool wordStart = true;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = decodeAt(text, i, c);
    if (length == 0) length = 1;
    if (length == 1) {
      const char ch = text[i];
      if (isWhiteSpace(static_cast<std::uint8_t>(ch))) {
        result += ch;
        wordStart = true;
      } else {
        result += wordStart ? asciiUpper(ch) : asciiLower(ch);
        wordStart = false;
      }
    } else {
      result.append(text.substr(i, length));
      wordStart = isWhiteSpace(c);
    }
    i += length;
  }
  return result;
}

std::optional<std::string> tierMultiplier(std::string_view tier) {
  static const RE2 pattern("(?i)(\\p{Nd}+x)");
  std::string match;
  if (!RE2::PartialMatch(tier, pattern, &match)) return std::nullopt;
  for (char& c : match) c = asciiLower(c);
  return match;
}

}  // namespace meterly::ClaudeText
