#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace meterly {

namespace utf8 {

// The length of the sequence a lead byte starts and the range its second byte must fall in;
// length 0 for a byte that starts no well-formed sequence.
struct Lead {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

constexpr Lead leadOf(unsigned char b) {
  if (b < 0x80) return {1};
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// How many bytes from `i` on belong to the sequence its lead byte starts (at least 1): all of
// them when it is well-formed, else the maximal ill-formed part.
constexpr std::size_t scan(std::string_view text, std::size_t i, const Lead& lead) {
  std::size_t valid = 1;
  while (valid < lead.length && i + valid < text.size()) {
    const auto b = static_cast<unsigned char>(text[i + valid]);
    const unsigned char low = valid == 1 ? lead.low : 0x80;
    const unsigned char high = valid == 1 ? lead.high : 0xBF;
    if (b < low || b > high) break;
    ++valid;
  }
  return valid;
}

}  // namespace utf8

// Length of the well-formed UTF-8 sequence at `text[i]`, with its code point in `codePoint`; 0
// when the bytes there are not well-formed (a stray or cut-short sequence, an overlong form, a
// surrogate, a value above U+10FFFF). `i` must be inside the text. Usable when the code is
// compiled, so that our own literals are checked by the same reading.
constexpr std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  const utf8::Lead lead = utf8::leadOf(b0);
  if (lead.length == 0 || utf8::scan(text, i, lead) != lead.length) return 0;
  char32_t c = lead.length == 1 ? b0 : b0 & (0x7F >> lead.length);
  for (std::size_t k = 1; k < lead.length; ++k) {
    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  codePoint = c;
  return lead.length;
}

constexpr bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The bytes as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD.
std::string repairUtf8(std::string_view bytes);

// The longest start of the text of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence (continuation bytes after the cut are dropped with their lead byte).
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace meterly
