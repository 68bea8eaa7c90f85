#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace meterly {
namespace {

TEST(Utf8, DecodesOnlyWellFormedSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t length;  // 0: not well-formed
    char32_t codePoint;
  };
  const Case cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"two bytes", "\xC3\xA9", 2, U'é'},
      {"three bytes", "\xE3\x80\x80", 3, U'\u3000'},
      {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"largest code point", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"stray continuation byte", "\x80", 0, 0},
      {"overlong space", "\xC0\xA0", 0, 0},
      {"overlong three-byte form", "\xE0\x80\xA0", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"cut short", "\xE3\x80", 0, 0},
      {"lead byte that starts nothing", "\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t decoded = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, 0, decoded), c.length) << c.name;
    if (c.length != 0) {
      EXPECT_EQ(decoded, c.codePoint) << c.name;
    }
    EXPECT_EQ(isValidUtf8("ok " + c.bytes + " ok"), c.length != 0) << c.name;
  }
  EXPECT_TRUE(isValidUtf8(""));
}

TEST(Utf8, RepairReplacesEachMaximalIllFormedPart) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string repaired;
  };
  const Case cases[] = {
      {"plain 文本", "plain 文本"},
      {"a\x80z", "a" + replacement + "z"},
      {"\xE3\x80z", replacement + "z"},  // one replacement for the cut-short sequence
      {"\xF0\x9F\x98", replacement},
      {"\xC0\x80", replacement + replacement},  // C0 starts nothing; 80 stands alone
      {"\xED\xA0\x80", replacement + replacement + replacement},
      {"end\xC3", "end" + replacement},
  };
  for (const Case& c : cases) {
    const std::string repaired = repairUtf8(c.bytes);
    EXPECT_EQ(repaired, c.repaired) << c.bytes;
    EXPECT_TRUE(isValidUtf8(repaired));
  }
}

}  // namespace
}  // namespace meterly
