#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace meterly::test {

// The most characters in a row `text` has in common with `secret`: a test's plain check that no
// piece of a secret got through, independent of how the code under test masks.
inline std::size_t longestSharedRun(std::string_view text, std::string_view secret) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (std::size_t j = 0; j < secret.size(); ++j) {
      std::size_t n = 0;
      while (i + n < text.size() && j + n < secret.size() && text[i + n] == secret[j + n]) ++n;
      longest = std::max(longest, n);
    }
  }
  return longest;
}

// The text without the characters that draw nothing (soft hyphen, zero-width spaces and
// joiners, word joiner, invisible operators, byte order mark, Mongolian vowel separator and
// free variation selectors, combining grapheme joiner, variation selectors, tag characters,
// Hangul fillers, Khmer inherent vowels, musical formatting characters) nor the controls and
// bidirectional controls cleaning drops (line breaks and tabs stay: they show as a space): what
// a reader sees of it. Its own list, so that it checks the masking rather than repeat it.
inline std::string withoutInvisible(std::string_view text) {
  static constexpr std::string_view kInvisible[] = {
      "\u00AD", "\u200B", "\u200C", "\u200D", "\u2060", "\u2061", "\u2062", "\u2063", "\u2064",
      "\uFEFF", "\u180E", "\u034F", "\u200E", "\u200F", "\u061C", "\u202A", "\u202B", "\u202C",
      "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069", "\u2065", "\u206A", "\u206B",
      "\u206C", "\u206D", "\u206E", "\u206F", "\u180B", "\u180C", "\u180D", "\u180F", "\u115F",
      "\u1160", "\u3164", "\uFFA0", "\u17B4", "\u17B5"};
  std::string seen;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && std::string_view("\t\n\v\f\r").find(text[i]) == std::string_view::npos) ||
        b == 0x7F) {
      ++i;
      continue;
    }
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b == 0xC2 && next >= 0x80 && next <= 0x9F && next != 0x85) {
      i += 2;  // a C1 control
      continue;
    }
    // Variation selectors U+FE00 to U+FE0F: EF B8 80 to EF B8 8F.
    if (text.substr(i).starts_with("\xEF\xB8") && i + 2 < text.size() &&
        (static_cast<unsigned char>(text[i + 2]) & 0xF0) == 0x80) {
      i += 3;
      continue;
    }
    // Musical formatting U+1D173 to U+1D17A: F0 9D 85 B3 to F0 9D 85 BA.
    if (text.substr(i).starts_with("\xF0\x9D\x85") && i + 3 < text.size() &&
        static_cast<unsigned char>(text[i + 3]) >= 0xB3 &&
        static_cast<unsigned char>(text[i + 3]) <= 0xBA) {
      i += 4;
      continue;
    }
    // Tags and the supplementary variation selectors, U+E0000 to U+E0FFF: F3 A0 xx xx.
    if (text.substr(i).starts_with("\xF3\xA0") && i + 3 < text.size()) {
      i += 4;
      continue;
    }
    const auto hidden =
        std::find_if(std::begin(kInvisible), std::end(kInvisible),
                     [&](std::string_view c) { return text.substr(i).starts_with(c); });
    if (hidden != std::end(kInvisible)) {
      i += hidden->size();
      continue;
    }
    seen += text[i++];
  }
  return seen;
}

// What a reader sees of the text (withoutInvisible) with full-width ASCII (U+FF01 to U+FF5E)
// and the ideographic space read as the plain characters they are wide forms of.
inline std::string asAReaderSeesIt(std::string_view text) {
  const std::string seen = withoutInvisible(text);
  std::string folded;
  for (std::size_t i = 0; i < seen.size();) {
    if (seen.substr(i).starts_with("\u3000")) {
      folded += ' ';
      i += 3;
      continue;
    }
    const auto b0 = static_cast<unsigned char>(seen[i]);
    if (b0 == 0xEF && i + 2 < seen.size()) {
      const unsigned code = ((static_cast<unsigned char>(seen[i + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(seen[i + 2]) & 0x3Fu);
      const unsigned codePoint = 0xF000 | code;
      if (codePoint >= 0xFF01 && codePoint <= 0xFF5E) {
        folded += static_cast<char>(codePoint - 0xFEE0);
        i += 3;
        continue;
      }
    }
    folded += seen[i++];
  }
  return folded;
}

}  // namespace meterly::test
