#include <gtest/gtest.h>

#include <string>

#include "base/OutsideText.h"

namespace meterly {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(OutsideText, FoldsBreaksAndDropsControls) {
  const Case cases[] = {
      {"plain ASCII", "rate limit exceeded", "rate limit exceeded"},
      {"CJK and emoji", "额度已用尽 ✅ 🚀 👩‍💻", "额度已用尽 ✅ 🚀 👩‍💻"},
      {"clipboard write (OSC 52)", "a\x1b]52;c;ZXZpbA==\x07z", "a]52;c;ZXZpbA==z"},
      {"clear screen", "\x1b[2Jhi", "[2Jhi"},
      {"window title", "\x1b]0;owned\x1b\\x", "]0;owned\\x"},
      {"C1 CSI U+009B", "a\xC2\x9B""2Jb", "a2Jb"},
      {"other C1 and DEL", "a\xC2\x80\xC2\x9F\x7F""b", "ab"},
      {"NUL and BEL", std::string("a\0b\x07", 4), "ab"},
      {"LF", "X\n- ✅ [正常] 伪造条目", "X - ✅ [正常] 伪造条目"},
      {"CR LF", "a\r\nb", "a  b"},
      {"NEL", "a\xC2\x85""b", "a b"},
      {"line and paragraph separators", "a\u2028b\u2029c", "a b c"},
      {"tab, VT, FF", "a\tb\vc\fd", "a b c d"},
      {"bidi embeddings and overrides", "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef", "abcdef"},
      {"bidi isolates", "a\u2066b\u2067c\u2068d\u2069e", "abcde"},
      {"bidi marks", "a\u200Eb\u200Fc\u061Cd", "abcd"},
      {"invalid UTF-8", "a\xFF""b\xE3\x80", "a\uFFFDb\uFFFD"},
      {"overlong NUL", "a\xC0\x80""b", "a\uFFFD\uFFFDb"},
      {"joiners stay", "a\u200Db\u200Cc", "a\u200Db\u200Cc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanOutsideText(c.in), c.out) << c.name;
    EXPECT_EQ(cleanOutsideText(c.out), c.out) << c.name << " (cleaned twice)";
  }
}

TEST(OutsideText, MultiLineTextKeepsItsLineBreaksOnly) {
  const Case cases[] = {
      {"lines", "- 修复\n- 新增", "- 修复\n- 新增"},
      {"CR LF is one break", "a\r\nb\rc", "a\nb\nc"},
      {"Unicode breaks", "a\xC2\x85""b\u2028c\u2029d", "a\nb\nc\nd"},
      {"tab is a space", "a\tb", "a b"},
      {"controls dropped per line", "\x1b[2Ja\n\u202Eb\xC2\x9B", "[2Ja\nb"},
      {"invalid UTF-8", "a\xFF\nb", "a\uFFFD\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanOutsideLines(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace meterly
