#include <gtest/gtest.h>

#include <string>

#include "base/Ascii.h"

namespace meterly {
namespace {

TEST(Ascii, CaseMappingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(asciiLowercased("PRO_Max-20X ÄÖ É"), "pro_max-20x ÄÖ É");
  EXPECT_EQ(asciiUppercased("get ändern"), "GET äNDERN");
  // Bytes of a Latin-1 text pass through, whatever locale the process runs in.
  EXPECT_EQ(asciiLowercased("\xC4\xD6"), "\xC4\xD6");
}

TEST(Ascii, CapitalizedWordsSplitAtUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::string capitalized;
  };
  const Case cases[] = {
      {"", ""},
      {"max", "Max"},
      {"k12 TEAM  plan", "K12 Team  Plan"},
      {"chatgpt_plus", "Chatgpt_plus"},
      {"\tpro\nPLUS", "\tPro\nPlus"},
      {"team\u3000PLAN", "Team\u3000Plan"},   // ideographic space starts a word
      {"élite PLAN", "élite Plan"},           // only ASCII letters change
      {"a\xA0" "b", "A\xA0" "b"},             // a stray byte is no white space
  };
  for (const Case& c : cases) EXPECT_EQ(capitalizedWords(c.text), c.capitalized) << c.text;
}

TEST(Ascii, ControlCharactersAreFound) {
  using namespace std::string_literals;
  for (const std::string& text : {"a\nb"s, "\r"s, "a\0b"s, "tab\there"s, "del\x7F"s}) {
    EXPECT_TRUE(hasControlCharacter(text)) << text;
  }
  for (const std::string& text : {""s, "Bearer sk-ant-1"s, "值 \u0085"s, "\xC2\x80"s}) {
    EXPECT_FALSE(hasControlCharacter(text)) << text;
  }
}

}  // namespace
}  // namespace meterly
