#include <gtest/gtest.h>

#include <string>

#include "core/util/Graphemes.h"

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

}  // namespace
}  // namespace meterly
