#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Graphemes.h"

namespace meterly {
namespace {

TEST(GraphemesTest, CountsAndPrefixesInCharactersPeopleSee) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string firstTwo;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"a", 1, "a"},
      {"abc", 3, "ab"},
      {"答案是", 3, "答案"},
      {"e\u0301x", 2, "e\u0301x"},  // a combining accent belongs to its letter
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467!?", 3,
       "\U0001F468\u200D\U0001F469\u200D\U0001F467!"},
      {"\r\nz", 2, "\r\nz"},
      {"\xff"
       "a",
       2,
       "\xEF\xBF\xBD"
       "a"},  // a stray byte is one replacement character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
    EXPECT_EQ(graphemePrefix(c.text, 2), c.firstTwo) << c.text;
  }
  EXPECT_EQ(graphemePrefix("abc", 0), "");
  EXPECT_EQ(graphemePrefix("abc", 100), "abc");
}

TEST(GraphemesTest, CutsWhereACharacterEndsWithinBothBounds) {
  constexpr std::size_t any = SIZE_MAX;
  struct Case {
    const char* name;
    std::string text;
    std::size_t characters;
    std::size_t codePoints;
    std::string kept;
  };
  std::string zalgo = "x";
  for (int i = 0; i < 40; ++i) zalgo += "\u0301";
  const Case cases[] = {
      {"empty", "", 3, 3, ""},
      {"nothing wanted", "abc", 0, any, ""},
      {"code points bound", "abc", 5, 1, "a"},
      {"characters bound", "abc", 2, any, "ab"},
      {"accent kept with its letter", "e\u0301x", any, 2, "e\u0301"},
      {"accent not left without room", "ae\u0301x", any, 2, "a"},
      {"flags in pairs", "\U0001F1EF\U0001F1F5\U0001F1F0\U0001F1F7", any, 3,
       "\U0001F1EF\U0001F1F5"},
      {"a syllable of jamo", "\u1100\u1161\u11A8\u1100\u1161", any, 4, "\u1100\u1161\u11A8"},
      {"Thai tone mark", "\u0E01\u0E48\u0E01", 1, any, "\u0E01\u0E48"},
      {"Devanagari vowel sign", "\u0915\u093F\u0915", any, 2, "\u0915\u093F"},
      {"a first character beyond the bound is cut inside", zalgo, any, 10,
       zalgo.substr(0, 1 + 9 * 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.substr(0, graphemeCut(c.text, c.characters, c.codePoints)), c.kept) << c.name;
  }
}

}  // namespace
}  // namespace meterly
