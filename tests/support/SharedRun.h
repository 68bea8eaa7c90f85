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
// joiners, word joiner, invisible operators, byte order mark, Mongolian vowel separator,
// combining grapheme joiner) nor the controls and bidirectional controls cleaning drops (line
// breaks and tabs stay: they show as a space): what a reader sees of it. Its own list, so that
// it checks the masking rather than repeat it.
inline std::string withoutInvisible(std::string_view text) {
  static constexpr std::string_view kInvisible[] = {
      "\u00AD", "\u200B", "\u200C", "\u200D", "\u2060", "\u2061", "\u2062", "\u2063",
      "\u2064", "\uFEFF", "\u180E", "\u034F", "\u200E", "\u200F", "\u061C", "\u202A",
      "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};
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
    const auto hidden = std::find_if(std::begin(kInvisible), std::end(kInvisible),
                                     [&](std::string_view c) { return text.substr(i).starts_with(c); });
    if (hidden != std::end(kInvisible)) {
      i += hidden->size();
      continue;
    }
    seen += text[i++];
  }
  return seen;
}

}  // namespace meterly::test
