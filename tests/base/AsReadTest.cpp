#include "base/AsRead.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace meterly {
namespace {

std::u32string readOf(char32_t c) {
  std::u32string read;
  appendAsRead(c, read);
  return read;
}

// Every character of Unicode's Default_Ignorable_Code_Point reads as nothing, also those no
// list of "zero-width" characters names; controls and bidirectional controls too.
TEST(AsRead, WhatDrawsNothingReadsAsNothing) {
  const struct {
    const char* name;
    char32_t first, last;
  } ranges[] = {
      {"soft hyphen", 0x00AD, 0x00AD},
      {"combining grapheme joiner", 0x034F, 0x034F},
      {"Arabic letter mark", 0x061C, 0x061C},
      {"Hangul choseong and jungseong fillers", 0x115F, 0x1160},
      {"Khmer inherent vowels", 0x17B4, 0x17B5},
      {"Mongolian free variation selectors and vowel separator", 0x180B, 0x180F},
      {"zero-width space, joiners and marks", 0x200B, 0x200F},
      {"bidirectional embeddings", 0x202A, 0x202E},
      {"word joiner, invisible operators, isolates, deprecated format characters", 0x2060, 0x206F},
      {"Hangul filler", 0x3164, 0x3164},
      {"variation selectors", 0xFE00, 0xFE0F},
      {"byte order mark", 0xFEFF, 0xFEFF},
      {"halfwidth Hangul filler", 0xFFA0, 0xFFA0},
      {"musical formatting", 0x1D173, 0x1D17A},
      {"tag characters", 0xE0000, 0xE007F},
      {"variation selectors supplement", 0xE0100, 0xE01EF},
      {"controls", 0x01, 0x08},
      {"C1 controls", 0x80, 0x84},
  };
  for (const auto& r : ranges) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      EXPECT_EQ(readOf(c), U"") << r.name << ": U+" << std::hex << static_cast<unsigned>(c);
    }
  }
}

TEST(AsRead, WidthsAreFoldedAndTheRestReadsAsItIs) {
  const struct {
    const char* name;
    std::string text;
    std::string read;
  } cases[] = {
      {"printable ASCII", "sk-ant-01 ~!", "sk-ant-01 ~!"},
      {"full-width letters, digits and signs", "ｓｋ－ＡＮＴ０１！", "sk-ANT01!"},
      {"halfwidth katakana", "ｶﾀｶﾅ", "カタカナ"},
      {"ideographic and no-break spaces", "a\u3000b\u00A0c", "a b c"},
      {"a ligature", "\uFB01le", "file"},
      {"superscript and circled digits", "x\u00B2 \u2460", "x2 1"},
      {"Chinese, accents and emoji stay", "密钥 é \U0001F600", "密钥 é \U0001F600"},
      {"a keycap loses its variation selector", "1\uFE0F\u20E3", "1\u20E3"},
      {"line breaks and tabs stay", "a\nb\tc", "a\nb\tc"},
      {"a stray byte stays", "a\xFF b", "a\xFF b"},
      {"hidden characters between letters", "s\u200Bk\U000E0020-\u3164a\uFE0Fb", "sk-ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(asRead(c.text), c.read) << c.name;
}

// Each character read comes with the bytes of the text it was read from: a character that
// reads as two points both at it, one that reads as nothing nowhere.
TEST(AsRead, EachCharacterReadKnowsWhereItCameFrom) {
  std::vector<std::tuple<char32_t, std::size_t, std::size_t>> read;
  forEachAsRead("a\u200B\uFF42\uFB01\xFF", [&](char32_t c, std::size_t begin, std::size_t end) {
    read.emplace_back(c, begin, end);
  });
  const std::vector<std::tuple<char32_t, std::size_t, std::size_t>> expected = {
      {U'a', 0, 1}, {U'b', 4, 7}, {U'f', 7, 10}, {U'i', 7, 10}, {kStrayByteBase + 0xFF, 10, 11}};
  EXPECT_EQ(read, expected);
}

}  // namespace
}  // namespace meterly
